# SPDX-License-Identifier: GPL-2.0-or-later
"""One guest of the emulated-PC tests: a throw-away PC under QEMU (software
emulation) with the stock Debian kernel, an initramfs of busybox and the
statically linked programs, and two ISA parallel ports whose output goes to
host files: LPT1 at 0x378 -> lpt1.out, LPT2 at 0x278 -> lpt2.out.  The
emulated port appends the data byte to its file on a rising edge of control
bit 0 while control bits 2 and 3 are set.

The guest's init (tests/hw/init) sources the case's run.sh, added to the
initramfs as a second cpio archive, and reports on the serial console in
lines "@@HW ...".  Between "@@HW start NAME" and "@@HW rc NAME N" the serial
line carries the program's terminal: it is fed to an 80x25 terminal emulator
(pyte), and keys go back over the same line.  A second serial line (the
side line, side.log) carries the reports the guest makes while a program
has the first one.  QEMU records every access to the parallel ports in
qemu-trace.log (see accesses.py).  After the guest has powered off, the case
checks what came out of the ports.
"""

import os
import re
import shutil
import subprocess
import threading
import time

import pyte

import accesses
from checks import CaseFailure

QEMU = "qemu-system-x86_64"
WAIT = 30.0          # seconds for any one screen or marker to appear
GUEST_LIMIT = 150.0  # seconds for a whole guest run
START = b"@@HW start "
END = b"@@HW rc "
MARKER = re.compile(rb"@@HW ([^\r\n]*)\r?\n")


CURRENT = threading.local()  # the guest of the case this thread runs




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
        self.side_path = os.path.join(self.dir, "side.log")
        self.qemu_trace = os.path.join(self.dir, "qemu-trace.log")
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
            "-chardev", "file,id=side,path=" + self.side_path, "-serial", "chardev:side",
            "-chardev", "file,id=p1,path=" + self.lpt_path[1],
            "-device", "isa-parallel,chardev=p1,iobase=0x378,irq=7",
            "-chardev", "file,id=p2,path=" + self.lpt_path[2],
            "-device", "isa-parallel,chardev=p2,iobase=0x278,irq=5",
            "-kernel", config.kernel, "-initrd", self.initrd,
            "-append", "console=ttyS0,115200 panic=-1 quiet rdinit=/init",
            # Every parallel-port access as the port saw it (register
            # offset), and as the CPU made it (the I/O address, which tells
            # LPT1 from LPT2).
            "-trace", "parallel_ioport_*", "-trace", "memory_region_ops_*",
            "-D", self.qemu_trace,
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
                self.cond.wait(min(left, 0.1))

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

    def side_markers(self, prefix):
        """The reports on the side line that start with prefix, prefix cut off."""
        try:
            with open(self.side_path, "rb") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        found = [m.group(1).decode("utf-8", "replace") for m in MARKER.finditer(text)]
        return [m[len(prefix):].lstrip() for m in found if m.startswith(prefix)]

    def wait_side(self, tag, timeout=WAIT):
        """The lines of a side-line report "TAG ...", once "TAG rc N" has come,
        and N."""
        def done():
            lines = self.side_markers(tag + " ")
            ends = [l for l in lines if l.startswith("rc ")]
            return (lines[:lines.index(ends[0])], int(ends[0].split()[1])) if ends else None
        return self._wait(done, "side-line report '%s'" % tag, timeout)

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
        self._keep_port_trace()

    def _keep_port_trace(self):
        """Keeps the parallel-port lines of QEMU's trace in ports.log and
        drops the rest (the other devices' accesses: megabytes)."""
        if os.path.exists(self.qemu_trace):
            accesses.keep_port_lines(self.qemu_trace, os.path.join(self.dir, "ports.log"))
            os.remove(self.qemu_trace)

    def port_runs(self):
        """What each program run did to the ports, as QEMU recorded it: one
        list of Access per run, in the order of the runs (see accesses.py)."""
        record = accesses.read_port_log(os.path.join(self.dir, "ports.log"))
        if not record:
            raise CaseFailure("QEMU recorded no port access at all: it needs its trace "
                              "backend 'log' (qemu-system-x86_64 -trace help)")
        return accesses.runs(record)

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
        self._keep_port_trace()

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
