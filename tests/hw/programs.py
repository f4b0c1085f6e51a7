# SPDX-License-Identifier: GPL-2.0-or-later
"""The guest cases that run LATSKO, KORVAL and ROTAKO on the emulated ports.

Each program run writes HRI_TRACE; the case checks it against the access
order the program must keep and against QEMU's own record of the run
(accesses.py).  After a run on ppdev the port must be free again: another
process claims it at once."""

import os
import shutil
import subprocess
import time

import accesses
from checks import check
from guest import LPT, Guest, bits, line, other


def drivers(backend, port):
    """The run.sh lines that load the drivers a back end needs on a port."""
    if backend == "ppdev":
        return "load parport_pc\nload ppdev\nwait_for /dev/parport%d\n" % (port - 1)
    return "load parport_pc\n"


def traced_run(program, backend, port, setting="", beside=""):
    """run.sh for one program run with HRI_TRACE on the device of port: the
    drivers, beside (lines that set up what goes on beside the program),
    the program, its trace sent back, and on ppdev a claim of the device
    after the program ("free" lines)."""
    script = drivers(backend, port) + beside + (
        "prog %s env HRI_PORT=%s HRI_TRACE=/tmp/trace %s %s\n"
        "send trace /tmp/trace\n" % (program, backend, setting, program))
    if backend == "ppdev":
        script += "report free hwhelper try-claim %s\n" % LPT[port]["dev"]
    return script


def check_free_again(g, port):
    out = g.markers_with("free")
    check(out and out[-1] == "rc 0",
          "%s not free after the program: %s" % (LPT[port]["dev"], out))


def check_accesses(g, backend, order, run=0, moved_to=None):
    """The program's HRI_TRACE (sent as "trace" lines) in the order the
    program must keep (order(trace) gives it), and QEMU's record of the
    run index run against it.  moved_to: the port whose device stood for
    the other (HRI_PPDEV_LPTn)."""
    trace = accesses.read_program_trace(g.markers_with("trace"))
    check(trace, "empty HRI_TRACE")
    accesses.first_difference(trace, order(trace), "HRI_TRACE against the program's order")
    record = g.port_runs()
    check(len(record) > run, "QEMU's trace holds %d program runs" % len(record))
    accesses.first_difference(record[run], accesses.on_the_port(trace, backend, moved_to),
                              "QEMU's record against HRI_TRACE")
    return len(trace), len(record[run])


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
    g = Guest(config, name, traced_run("latsko", backend, out_port, setting))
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
        counts = check_accesses(g, backend, lambda t: accesses.latsko_order(t, port),
                                moved_to=out_port if device_of_other else None)
        if backend == "ppdev":
            check_free_again(g, out_port)
        return "256 bytes out of LPT%d; %d accesses traced, %d at the port" % ((out_port,) + counts)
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


def korval_to_result(g, port, key, backend=None):
    """KORVAL from its title screen to the card question's answer key; with
    backend, until the result rows as they read on that back end."""
    g.wait_text(5, "* KORVAL *")
    g.send(" ")
    g.wait_text(12, "Liitäntä Lpt1 <1> tai Lpt2 <2> ?")
    g.send("%d\r" % port)
    g.wait_text(4, "Suuntakortti <s> tai korkeuskortti <k> ?")
    g.send(key)
    if backend:
        card = key.upper()
        g.wait_rows(korval_rows(card, KORVAL_EXPECT[backend][card], port),
                    "the result rows for card %s" % card)


def case_korval(config, backend, port):
    """KORVAL, direction card then elevation card: rows 8, 10 and 12 show
    the control register as the port reads it back; only the control
    register is touched, nothing is strobed out.  On ppdev the port is
    KORVAL's alone while it runs: another claim is refused."""
    dev = LPT[port]["dev"]
    busy = "during /tmp/trace busy hwhelper try-claim %s\n" % dev if backend == "ppdev" else ""
    g = Guest(config, "korval-%s-lpt%d" % (backend, port),
              traced_run("korval", backend, port, beside=busy))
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
            if backend == "ppdev" and card == "S":
                # KORVAL holds the port, waiting for a key.
                out, rc = g.wait_side("busy")
                check(rc == 1 and any(dev in l and "PPCLAIM" in l for l in out),
                      "another claim of %s while KORVAL runs: rc %d %s" % (dev, rc, out))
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
        counts = check_accesses(g, backend, lambda t: accesses.korval_order(t, port, "SK"))
        if backend == "ppdev":
            check_free_again(g, port)
        return "%d control-register accesses traced, %d at the port" % counts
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
    g = Guest(config, name, traced_run("rotako", backend, port),
              files=station_files(config, name, port))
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
        counts = check_accesses(g, backend, lambda t: accesses.rotako_order(t, port))
        if backend == "ppdev":
            check_free_again(g, port)
        return "no byte out; %d accesses traced, %d at the port" % counts
    finally:
        g.kill()
