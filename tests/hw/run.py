#!/usr/bin/python3
"""The guest runs of the emulated-PC tests.

Each case boots a throw-away PC under QEMU (software emulation) with the
stock Debian kernel, an initramfs of busybox and the statically linked
programs, and two ISA parallel ports whose output goes to host files:
LPT1 at 0x378 -> lpt1.out, LPT2 at 0x278 -> lpt2.out.  The emulated port
appends the data byte to its file on a rising edge of control bit 0 while
control bits 2 and 3 are set.

The guest's init (tests/hw/init) sources the case's run.sh, added to the
initramfs as a second cpio archive, and reports on the serial console in
lines "@@HW ...".  Between "@@HW start NAME" and "@@HW rc NAME N" the serial
line carries the program's terminal: it is fed to an 80x25 terminal emulator
(pyte), and keys go back over the same line.  After the guest has powered
off, the case checks what came out of the ports.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import traceback

import pyte

QEMU = "qemu-system-x86_64"
WAIT = 30.0          # seconds for any one screen or marker to appear
GUEST_LIMIT = 150.0  # seconds for a whole guest run
START = b"@@HW start "
END = b"@@HW rc "
MARKER = re.compile(rb"@@HW ([^\r\n]*)\r?\n")


CURRENT = threading.local()  # the guest of the case this thread runs


class CaseFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CaseFailure(message)


# --- initramfs ----------------------------------------------------------------

def newc(files):
    """A cpio archive (newc format) of {path: (mode, bytes)}."""
    out = bytearray()

    def entry(ino, name, mode, data):
        name_b = name.encode() + b"\0"
        fields = [ino, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name_b), 0]
        out.extend(b"070701" + b"".join(b"%08X" % f for f in fields) + name_b)
        out.extend(b"\0" * (-len(out) % 4))
        out.extend(data)
        out.extend(b"\0" * (-len(out) % 4))

    for ino, (path, (mode, data)) in enumerate(sorted(files.items()), start=1):
        entry(ino, path, mode, data)
    entry(0, "TRAILER!!!", 0, b"")
    return bytes(out)


# --- one guest ---------------------------------------------------------------

class Guest:
    """A QEMU guest whose serial console is a terminal driven from here."""

    def __init__(self, config, name, script, files=None):
        CURRENT.guest = self
        self.name = name
        self.dir = os.path.join(config.work, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.lpt_path = {1: os.path.join(self.dir, "lpt1.out"),
                         2: os.path.join(self.dir, "lpt2.out")}
        for path in self.lpt_path.values():
            open(path, "wb").close()
        case_files = {"case/run.sh": (0o100644, script.encode())}
        for file_name, data in (files or {}).items():
            case_files["case/" + file_name] = (0o100644, data)
        self.initrd = os.path.join(self.dir, "initrd.cpio")
        with open(config.initramfs, "rb") as base, open(self.initrd, "wb") as out:
            shutil.copyfileobj(base, out)
            out.write(newc(case_files))
        self.command = [
            QEMU, "-machine", "pc", "-accel", "tcg", "-m", "256", "-smp", "1",
            "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
            "-serial", "stdio",
            "-chardev", "file,id=p1,path=" + self.lpt_path[1],
            "-device", "isa-parallel,chardev=p1,iobase=0x378,irq=7",
            "-chardev", "file,id=p2,path=" + self.lpt_path[2],
            "-device", "isa-parallel,chardev=p2,iobase=0x278,irq=5",
            "-kernel", config.kernel, "-initrd", self.initrd,
            "-append", "console=ttyS0,115200 panic=-1 quiet rdinit=/init",
        ]
        self.cond = threading.Condition()
        self.buf = bytearray()
        self.pos = 0           # bytes of buf already taken apart
        self.markers = []      # marker texts in order of arrival
        self.taken = 0         # markers already consumed by wait_marker
        self.screen = None     # the running program's terminal, else None
        self.stream = None
        self.program = None
        self.last_screen = []  # rows of the last program's final screen
        self.last_byte = 0.0
        self.started = None
        self.booted = None
        self.finished = None
        self.proc = None
        self.eof = False

    # Serial line ------------------------------------------------------------

    def start(self):
        self.serial_log = open(os.path.join(self.dir, "serial.log"), "wb")
        self.qemu_err = open(os.path.join(self.dir, "qemu.err"), "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(self.command, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.qemu_err)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            with self.cond:
                if not chunk:
                    self.eof = True
                    self.cond.notify_all()
                    return
                self.serial_log.write(chunk)
                self.serial_log.flush()
                self.buf.extend(chunk)
                self.last_byte = time.monotonic()
                self._take_apart()
                self.cond.notify_all()

    def _take_apart(self):
        while True:
            if self.screen is not None:
                end = self.buf.find(END, self.pos)
                if end < 0:
                    # Hold back a tail that may be the start of the end marker.
                    keep = 0
                    for n in range(len(END) - 1, 0, -1):
                        if self.buf.endswith(END[:n]):
                            keep = n
                            break
                    upto = len(self.buf) - keep
                    self.stream.feed(bytes(self.buf[self.pos:upto]))
                    self.pos = upto
                    return
                self.stream.feed(bytes(self.buf[self.pos:end]))
                self.pos = end
                self.last_screen = self.rows()
                self.screen = None
            m = MARKER.search(self.buf, self.pos)
            if not m:
                return
            text = m.group(1).decode("utf-8", "replace")
            self.markers.append(text)
            self.pos = m.end()
            if m.group(0).startswith(START):
                self.program = text.split()[1]
                self.screen = pyte.Screen(80, 25)
                self.stream = pyte.ByteStream(self.screen)
            if text == "done":
                self.finished = time.monotonic()
            if text.startswith("booted"):
                self.booted = time.monotonic()

    def send(self, keys):
        if isinstance(keys, str):
            keys = keys.encode()
        self.proc.stdin.write(keys)
        self.proc.stdin.flush()

    # Waiting ------------------------------------------------------------------

    def _wait(self, predicate, what, timeout=WAIT):
        deadline = min(time.monotonic() + timeout, self.started + GUEST_LIMIT)
        with self.cond:
            while True:
                result = predicate()
                if result:
                    return result
                left = deadline - time.monotonic()
                if left <= 0 or self.eof:
                    raise CaseFailure("no %s within %.0f s%s" % (
                        what, timeout, self.describe_screen()))
                self.cond.wait(min(left, 0.5))

    def rows(self):
        """Rows 1..25 of the running program's screen (index 0 is row 1)."""
        if self.screen is None:
            return list(self.last_screen)
        return [line.rstrip() for line in self.screen.display]

    def describe_screen(self):
        rows = self.rows()
        if not rows:
            return ""
        return "\n  screen:\n" + "\n".join("  %2d|%s" % (i + 1, r) for i, r in enumerate(rows))

    def wait_marker(self, prefix, timeout=WAIT):
        """The next marker (after the ones already taken) that starts with prefix."""
        def find():
            for i in range(self.taken, len(self.markers)):
                if self.markers[i].startswith(prefix):
                    self.taken = i + 1
                    return self.markers[i]
            return None
        return self._wait(find, "'@@HW %s'" % prefix, timeout)

    def markers_with(self, prefix):
        with self.cond:
            return [m[len(prefix):].lstrip() for m in self.markers if m.startswith(prefix)]

    def wait_rows(self, expected, what, timeout=WAIT):
        """Waits until every row r of expected {r: text} reads exactly text."""
        def match():
            if self.screen is None:
                return False
            rows = self.rows()
            return all(rows[r - 1] == text.rstrip() for r, text in expected.items())
        try:
            self._wait(match, what, timeout)
        except CaseFailure as failure:
            want = "".join("\n  want %2d|%s" % (r, t) for r, t in sorted(expected.items()))
            raise CaseFailure(str(failure) + want) from None

    def wait_text(self, row, text, timeout=WAIT):
        """Waits until row shows text somewhere."""
        self._wait(lambda: self.screen is not None and text in self.rows()[row - 1],
                   "'%s' on row %d" % (text, row), timeout)

    def program_end(self, name, timeout=WAIT):
        """Waits for the program's end; gives its exit code and stderr lines."""
        rc = int(self.wait_marker("rc %s " % name, timeout).split()[2])
        self.wait_marker("end %s" % name, timeout)
        return rc, self.markers_with("stderr %s" % name)

    # Ending ---------------------------------------------------------------------

    def finish(self, timeout=WAIT):
        """Waits for the power-off; afterwards the port files are complete."""
        self.wait_marker("done", timeout)
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise CaseFailure("QEMU did not end after the power-off")

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.proc:
            self.reader.join(5)
        for f in ("serial_log", "qemu_err"):
            if hasattr(self, f):
                getattr(self, f).close()
        if os.path.exists(self.initrd):
            os.remove(self.initrd)

    def lpt(self, n):
        with open(self.lpt_path[n], "rb") as f:
            return f.read()

    def seconds(self):
        end = self.finished or time.monotonic()
        return end - self.started


# --- screen texts --------------------------------------------------------------

def line(*pieces):
    """A screen row from (column, text) pieces, columns from 1."""
    cells = [" "] * 80
    for column, text in pieces:
        for i, ch in enumerate(text):
            cells[column - 1 + i] = ch
    return "".join(cells).rstrip()


def bits(value):
    return " " + "  ".join(str((value >> k) & 1) for k in range(7, -1, -1))


LPT = {1: {"data": 888, "control": 890, "dev": "/dev/parport0"},
       2: {"data": 632, "control": 634, "dev": "/dev/parport1"}}


def other(port):
    return 3 - port


# --- the cases -------------------------------------------------------------------

def case_selfcheck(config):
    """The emulated PC without the programs: the registers as they read
    after reset, the modules, both device nodes, and one byte out of each
    port, through ioperm on LPT1 and through ppdev on LPT2."""
    g = Guest(config, "selfcheck", """
report reset1 hwhelper io-read 0x378
report reset2 hwhelper io-read 0x278
load parport_pc
load ppdev
wait_for /dev/parport0
wait_for /dev/parport1
report driver1 hwhelper io-read 0x378
report driver2 hwhelper io-read 0x278
report io1 hwhelper io-strobe 0x378 0xa5
report pp2 hwhelper ppdev-strobe /dev/parport1 0x5a
""")
    try:
        g.start()
        for m in ("parport", "parport_pc", "ppdev"):
            check("loaded " + m in g.wait_marker("loaded " + m), "module " + m)
        g.wait_marker("present /dev/parport0")
        g.wait_marker("present /dev/parport1")
        for tag in ("io1", "pp2"):
            rc = g.wait_marker(tag + " rc")
            check(rc == tag + " rc 0", "%s: %s %s" % (tag, rc, g.markers_with(tag)))
        g.finish()
        regs = {t: g.markers_with(t) for t in ("reset1", "driver1", "io1", "pp2")}
        check(g.lpt(1) == b"\xa5", "LPT1 file holds %r, want a5" % g.lpt(1))
        check(g.lpt(2) == b"\x5a", "LPT2 file holds %r, want 5a" % g.lpt(2))
        # Status bit 3 (sweep inhibit) reads 1 on the emulated port: ROTAKO's
        # detection sweep never writes there.
        io1 = regs["io1"][0]
        status = int(io1.split("status ")[1], 16)
        check(status & 0x08, "status 0x%02x without bit 3" % status)
        return "registers " + "; ".join("%s: %s" % (t, r[0]) for t, r in regs.items())
    finally:
        g.kill()


def latsko_keys_to_sweep(g, port):
    g.wait_text(4, "* LATSKO *")
    g.send(" ")
    g.wait_text(8, "Liitäntä Lpt1 <1> tai Lpt2 <2> ?")
    g.send("%d\r" % port)
    g.wait_text(14, "Suoritetaanko mittausta  k/e ?")
    g.send("k")
    g.wait_text(16, "Paina jotain näppäintä, kun valmista")
    g.send(" ")


def case_latsko(config, backend, port, device_of_other=False):
    """LATSKO in measuring mode: every value 0..255 strobed out of the chosen
    port, in order, and shown with what the data register read back.  With
    device_of_other, HRI_PPDEV_LPTn names the other port's device, and the
    bytes must come out there."""
    name = "latsko-%s-lpt%d" % (backend, port)
    setting = ""
    out_port = port
    if device_of_other:
        out_port = other(port)
        setting = "HRI_PPDEV_LPT%d=%s" % (port, LPT[out_port]["dev"])
        name += "-on-lpt%d" % out_port
    g = Guest(config, name, """
load parport_pc
%s
prog latsko env HRI_PORT=%s %s latsko
""" % ("load ppdev; wait_for /dev/parport%d" % (out_port - 1) if backend == "ppdev" else "",
       backend, setting))
    try:
        g.start()
        g.wait_marker("start latsko")
        latsko_keys_to_sweep(g, port)
        g.wait_rows({3: line((5, "PROSESSORIN SISÄÄNMENO VS PROSESSORIN ULOSTLO RINNAKKAISPORTTIIN")),
                     7: line((5, "Rinnakkaisportti Lpt%d" % port)),
                     15: line((5, "MIITTAUS   Ohjelma etenee painettaessa jotain näppäintä"))},
                    "the measuring screen")
        address = LPT[port]["data"]
        for v in range(256):
            # The emulated data register reads back what was written.
            g.wait_rows({12: line((5, "Data in: "), (30, "%3d" % v), (33, "    --->"),
                                  (41, bits(v))),
                         13: line((5, "Port[%d] data out:" % address), (30, "%3d" % v),
                                  (33, "    --->"), (41, bits(v)))},
                        "value %d on rows 12 and 13" % v, timeout=15)
            g.send(" ")
        g.send(" ")
        g.wait_rows({23: line((5, "Jatkan k/e ?"))}, "the continue question")
        g.send("e")
        rc, err = g.program_end("latsko")
        check(rc == 0, "exit code %d, stderr %s" % (rc, err))
        g.finish()
        out, rest = g.lpt(out_port), g.lpt(other(out_port))
        check(out == bytes(range(256)),
              "LPT%d file: %d bytes %s..., want 00..ff in order"
              % (out_port, len(out), out[:16].hex()))
        check(rest == b"", "LPT%d file not empty: %s" % (other(out_port), rest[:16].hex()))
        return "256 bytes out of LPT%d" % out_port
    finally:
        g.kill()


# Control register before KORVAL: parport_pc leaves 0x0c (bits 2 and 3).
# A raw read gives bits 6 and 7 as 1 as well; ppdev gives the driver's copy
# of bits 0..3.
KORVAL_EXPECT = {"ioport": {"S": 0xCC, "K": 0xC4}, "ppdev": {"S": 0x0C, "K": 0x04}}


def korval_rows(card, value, port):
    control = LPT[port]["control"]
    label12 = ("u Or $08 =  %3d" % (value | 8) if card == "S"
               else "u And $F7 =  %3d" % (value & 0xF7))
    return {
        6: line((5, "Liitin no"), (44, "             17 16 14  1")),
        8: line((5, "Muuttuja u = %3d" % value), (37, "--->"), (45, bits(value))),
        10: line((5, "Port[%d] =  %3d" % (control, value)), (37, "--->"), (45, bits(value))),
        12: line((5, label12), (37, "--->"), (45, bits(value))),
        16: line((5, "NYT ON OLTAVA VALITTUNA " +
                  ("SUUNTAKORTTI" if card == "S" else "KORKEUSKORTTI"))),
        18: line((5, "Datat mikro ---> ohjauskortit. Portti Lpt%d" % port)),
    }


def case_korval(config, backend, port):
    """KORVAL, direction card then elevation card: rows 8, 10 and 12 show
    the control register as the port reads it back; only the control
    register is touched, nothing is strobed out."""
    g = Guest(config, "korval-%s-lpt%d" % (backend, port), """
load parport_pc
%s
prog korval env HRI_PORT=%s HRI_TRACE=/tmp/trace korval
while read -r line; do say "trace $line"; done < /tmp/trace
""" % ("load ppdev; wait_for /dev/parport%d" % (port - 1) if backend == "ppdev" else "",
       backend))
    try:
        g.start()
        g.wait_marker("start korval")
        g.wait_text(5, "* KORVAL *")
        g.send(" ")
        g.wait_text(12, "Liitäntä Lpt1 <1> tai Lpt2 <2> ?")
        g.send("%d\r" % port)
        for card, key, restart in (("S", "s", "k"), ("K", "k", "e")):
            g.wait_text(4, "Suuntakortti <s> tai korkeuskortti <k> ?")
            g.send(key)
            g.wait_rows(korval_rows(card, KORVAL_EXPECT[backend][card], port),
                        "the result rows for card %s" % card)
            g.send(" ")
            g.wait_text(12, "Uudelleen alusta ?")
            g.send(restart)
        rc, err = g.program_end("korval")
        check(rc == 0, "exit code %d, stderr %s" % (rc, err))
        g.finish()
        trace = g.markers_with("trace")
        control = "0x%03x" % LPT[port]["control"]
        check(trace, "no port trace")
        foreign = [t for t in trace if t.split()[2] != control]
        check(not foreign, "accesses beside the control register: %s" % foreign[:4])
        check(g.lpt(1) == b"" and g.lpt(2) == b"",
              "bytes strobed out: LPT1 %s, LPT2 %s" % (g.lpt(1).hex(), g.lpt(2).hex()))
        return "%d control-register accesses" % len(trace)
    finally:
        g.kill()


def station_files(config, name, lpt):
    """ASEMTIED.DTA for the port and a ROTAOPAR.DTA, made with hri-dta."""
    tool = os.path.join(config.bin, "hri-dta")
    work = os.path.join(config.work, name + ".dta")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    subprocess.run([tool, "setup", "--lpt", str(lpt), "-o", "ASEMTIED.DTA"],
                   cwd=work, check=True, stdout=subprocess.DEVNULL, timeout=30)
    subprocess.run([tool, "constants", "--base", "0", "--top", "255",
                    "--per-degree", "0.7083", "--ccw-stop", "0", "--cw-stop", "360",
                    "--guard", "5", "-o", "ROTAOPAR.DTA"],
                   cwd=work, check=True, stdout=subprocess.DEVNULL, timeout=30)
    files = {}
    for name in ("ASEMTIED.DTA", "ROTAOPAR.DTA"):
        with open(os.path.join(work, name), "rb") as f:
            files[name] = f.read()
    return files


def case_rotako(config, backend, port):
    """ROTAKO with station files for the port: sweep inhibit reads 1 on the
    emulated port, so the detection wait asks for the automatic control and
    nothing is strobed out.  Ctrl-C ends it with 255."""
    name = "rotako-%s-lpt%d" % (backend, port)
    g = Guest(config, name, """
load parport_pc
%s
prog rotako env HRI_PORT=%s rotako
""" % ("load ppdev; wait_for /dev/parport%d" % (port - 1) if backend == "ppdev" else "",
       backend), files=station_files(config, name, port))
    try:
        g.start()
        g.wait_marker("start rotako")
        g.wait_text(7, "AZ-SUUNTAVAKIOT ON TALLENNETTU TIEDOSTOON ROTAOPAR.DTA")
        g.send(" ")
        g.wait_text(4, "* ROTAKO *")
        g.wait_rows({14: line((28, "Rinnakkaisportti  Lpt%d" % port))}, "the title screen")
        g.send(" ")
        g.wait_rows({10: "Kytke Az-automaattiohjaus !"}, "the detection request")
        time.sleep(1.0)  # the detection wait goes on round after round
        check(g.rows()[9] == "Kytke Az-automaattiohjaus !", "row 10 changed")
        g.send("\x03")
        rc, err = g.program_end("rotako")
        check(rc == 255, "exit code %d after Ctrl-C, want 255; stderr %s" % (rc, err))
        # The final screen may have scrolled up a row for the prompt below it.
        check("Kytke Az-automaattiohjaus !^C" in g.last_screen,
              "no '^C' after the detection request:%s" % g.describe_screen())
        g.finish()
        check(g.lpt(1) == b"" and g.lpt(2) == b"",
              "bytes strobed out: LPT1 %s, LPT2 %s" % (g.lpt(1)[:16].hex(), g.lpt(2)[:16].hex()))
        return "no byte out"
    finally:
        g.kill()


def case_ppdev_nodev(config):
    """ppdev without the driver loaded: no /dev/parportN.  KORVAL stops at
    its first port access with a message naming the device, exit code 2."""
    g = Guest(config, "ppdev-nodev", """
prog korval1 env HRI_PORT=ppdev korval
prog korval2 env HRI_PORT=ppdev korval
""")
    try:
        g.start()
        results = []
        for port in (1, 2):
            g.wait_marker("start korval%d" % port)
            g.wait_text(5, "* KORVAL *")
            g.send(" ")
            g.wait_text(12, "Liitäntä Lpt1 <1> tai Lpt2 <2> ?")
            g.send("%d\r" % port)
            g.wait_text(4, "Suuntakortti <s> tai korkeuskortti <k> ?")
            g.send("s")
            rc, err = g.program_end("korval%d" % port)
            check(rc == 2, "LPT%d: exit code %d, want 2; stderr %s" % (port, rc, err))
            check(any(LPT[port]["dev"] in e for e in err),
                  "LPT%d: stderr does not name %s: %s" % (port, LPT[port]["dev"], err))
            results.append(err[0] if err else "")
        g.finish()
        check(g.lpt(1) == b"" and g.lpt(2) == b"", "bytes strobed out")
        return " | ".join(results)
    finally:
        g.kill()


def case_ppdev_claimed(config):
    """ppdev with the port held exclusively (PPEXCL) by another process:
    LATSKO stops at its first port access with a message naming the
    device, exit code 2, nothing strobed out."""
    g = Guest(config, "ppdev-claimed", """
load parport_pc
load ppdev
for n in 0 1; do
  wait_for /dev/parport$n
  hwhelper claim /dev/parport$n > /tmp/claim$n 2>&1 &
  i=0; while ! grep -q claimed /tmp/claim$n && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  say "holder$n $(cat /tmp/claim$n)"
done
prog latsko1 env HRI_PORT=ppdev latsko
prog latsko2 env HRI_PORT=ppdev latsko
""")
    try:
        g.start()
        results = []
        for n in (0, 1):
            holder = g.wait_marker("holder%d" % n)
            check("claimed /dev/parport%d" % n in holder, holder)
        for port in (1, 2):
            g.wait_marker("start latsko%d" % port)
            latsko_keys_to_sweep(g, port)
            rc, err = g.program_end("latsko%d" % port)
            check(rc == 2, "LPT%d: exit code %d, want 2; stderr %s" % (port, rc, err))
            check(any(LPT[port]["dev"] in e for e in err),
                  "LPT%d: stderr does not name %s: %s" % (port, LPT[port]["dev"], err))
            check(any("claim" in e for e in err),
                  "LPT%d: stderr does not tell of the claim: %s" % (port, err))
            results.append(err[0] if err else "")
        g.finish()
        check(g.lpt(1) == b"" and g.lpt(2) == b"",
              "bytes strobed out: LPT1 %s, LPT2 %s" % (g.lpt(1).hex(), g.lpt(2).hex()))
        return " | ".join(results)
    finally:
        g.kill()


def all_cases():
    cases = [("selfcheck", case_selfcheck, ())]
    for program, fn in (("latsko", case_latsko), ("korval", case_korval),
                        ("rotako", case_rotako)):
        for backend in ("ioport", "ppdev"):
            for port in (1, 2):
                cases.append(("%s-%s-lpt%d" % (program, backend, port), fn, (backend, port)))
    cases.append(("latsko-ppdev-lpt1-on-lpt2", case_latsko, ("ppdev", 1, True)))
    cases.append(("ppdev-nodev", case_ppdev_nodev, ()))
    cases.append(("ppdev-claimed", case_ppdev_claimed, ()))
    return cases


# --- running ---------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kernel", required=True)
    parser.add_argument("--initramfs", required=True)
    parser.add_argument("--bin", required=True, help="static programs (hri-dta runs here)")
    parser.add_argument("--work", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--cases", nargs="*", help="names or name prefixes")
    config = parser.parse_args()
    os.makedirs(config.work, exist_ok=True)

    cases = all_cases()
    if config.cases:
        cases = [c for c in cases if any(c[0].startswith(p) for p in config.cases)]
    if not cases:
        print("hwtest: no case matches", config.cases)
        return 1

    lock = threading.Lock()
    results = {}

    def run(case):
        name, fn, args = case
        CURRENT.guest = None
        try:
            detail = fn(config, *args)
            ok, text = True, detail or ""
        except CaseFailure as failure:
            ok, text = False, str(failure)
        except Exception:  # a fault of the harness itself counts as a failure
            ok, text = False, traceback.format_exc()
        g = CURRENT.guest
        seconds = g.seconds() if g and g.started else 0.0
        boot = (g.booted - g.started) if g and g.booted else float("nan")
        with lock:
            results[name] = (ok, seconds)
            print("%s %-26s boot %4.1f s, boot-to-result %5.1f s  %s" % (
                "PASS" if ok else "FAIL", name, boot, seconds, text if ok else ""), flush=True)
            if not ok:
                print("  " + text.replace("\n", "\n  "))
                qemu_err = os.path.join(config.work, name, "qemu.err")
                if os.path.exists(qemu_err) and os.path.getsize(qemu_err):
                    with open(qemu_err, errors="replace") as f:
                        print("  qemu: " + f.read()[-2000:].replace("\n", "\n  qemu: "))
                print("  (serial log: %s)" % os.path.join(config.work, name, "serial.log"),
                      flush=True)

    begin = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, config.jobs)) as pool:
        list(pool.map(run, cases))
    total = time.monotonic() - begin

    passed = sum(1 for ok, _ in results.values() if ok)
    failed = len(results) - passed
    times = [s for _, s in results.values()]
    print("hwtest: %d guest runs, %d at a time, boot-to-result %.1f..%.1f s (mean %.1f s), "
          "%.1f s in all" % (len(results), config.jobs, min(times), max(times),
                             sum(times) / len(times), total))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
