# SPDX-License-Identifier: GPL-2.0-or-later
"""Port accesses: what QEMU recorded at the emulated parallel ports, what a
program's HRI_TRACE says it did, and the order each program must keep.

QEMU (-trace parallel_ioport_* -trace memory_region_ops_*) writes two lines
per access to a parallel port: the port's own event, "parallel_ioport_write
write [SW] addr 0x02 val 0x0c", which gives the register offset and the
value as the port took or gave it, and the memory core's event,
"memory_region_ops_write ... addr 0x37a value 0xc size 1 name 'parallel'",
which gives the I/O address and so tells LPT1 from LPT2.  The write's core
line comes before the port's, the read's after it.

The guest's init writes a mark to 0x37b (a register the emulated port
records but ignores) before each program run (0x5b) and after it (0x5d);
what lies between two marks is that run's.
"""

import collections
import re

from checks import CaseFailure, check

Access = collections.namedtuple("Access", "direction address value")
Access.__str__ = lambda a: "%s 0x%03x 0x%02x" % a

MARK = 0x37B
RUN_BEGIN, RUN_END = 0x5B, 0x5D
LPT = {1: {"data": 0x378, "status": 0x379, "control": 0x37A},
       2: {"data": 0x278, "status": 0x279, "control": 0x27A}}

CORE = re.compile(r"memory_region_ops_(read|write) .* addr (0x[0-9a-f]+) value (0x[0-9a-f]+) "
                  r"size 1 name 'parallel'")
PORT = re.compile(r"parallel_ioport_(read|write) \w+ \[\w+\] addr (0x[0-9a-f]+) "
                  r"val (0x[0-9a-f]+)")
HRI_TRACE = re.compile(r"^\d+\.\d{6} (in|out) 0x([0-9a-f]{3}) 0x([0-9a-f]{2})$")


def keep_port_lines(src, dst):
    with open(src, errors="replace") as f, open(dst, "w") as out:
        for text in f:
            if "parallel_ioport_" in text or "name 'parallel'" in text:
                out.write(text)


def read_port_log(path):
    """The accesses of the kept QEMU trace, each seen by both events."""
    with open(path) as f:
        lines = [l.rstrip("\n") for l in f]
    record = []
    for i in range(0, len(lines), 2):
        first, second = lines[i], lines[i + 1] if i + 1 < len(lines) else ""
        # A write: the core's line, then the port's; a read: the port's, then the core's.
        core, port = CORE.search(first), PORT.search(second)
        if not core:
            port, core = PORT.search(first), CORE.search(second)
        check(core and port and core.group(1) == port.group(1) and
              (core.group(1) == "write") == bool(CORE.search(first)) and
              int(core.group(2), 16) & 7 == int(port.group(2), 16) and
              int(core.group(3), 16) == int(port.group(3), 16),
              "QEMU trace lines %d-%d do not tell of one access: %s | %s"
              % (i + 1, i + 2, first, second))
        record.append(Access("out" if core.group(1) == "write" else "in",
                             int(core.group(2), 16), int(core.group(3), 16)))
    return record


def runs(record):
    """The accesses between each begin mark and the end mark after it."""
    result, current = [], None
    for a in record:
        if a == Access("out", MARK, RUN_BEGIN):
            check(current is None, "QEMU trace: a program run begins inside another")
            current = []
        elif a == Access("out", MARK, RUN_END):
            check(current is not None, "QEMU trace: a run's end mark without its begin")
            result.append(current)
            current = None
        elif current is not None:
            current.append(a)
    return result


def read_program_trace(lines):
    """HRI_TRACE lines as Access; every line must have the trace's form."""
    trace = []
    for n, text in enumerate(lines, start=1):
        m = HRI_TRACE.match(text)
        check(m, "HRI_TRACE line %d has not the trace's form: %r" % (n, text))
        trace.append(Access(m.group(1), int(m.group(2), 16), int(m.group(3), 16)))
    return trace


# --- what the port must have seen ----------------------------------------------

ANY = None  # a value read: whatever the port gave

# The driver's claim of a port for a new claimant (parport_pc): it writes
# the control value the claimant starts with (bits 2 and 3), then sets the
# interrupt enable, a bit it keeps clear on a port without an interrupt.
CLAIM = (0x0C, 0x0C)


def first_difference(got, want, what):
    """Fails at the first access of got that is not the one in want (value
    ANY: any value; a callable: a test of the value)."""
    for i, (g, w) in enumerate(zip(got, want)):
        value_ok = (w.value is ANY or (w.value(g.value) if callable(w.value)
                                       else g.value == w.value))
        if g.direction != w.direction or g.address != w.address or not value_ok:
            shown = w.value if isinstance(w.value, int) else None
            want_text = "%s 0x%03x %s" % (w.direction, w.address,
                                         "0x%02x" % shown if shown is not None else "(read)")
            raise CaseFailure("%s: access %d is %s, want %s; accesses %d..%d: %s" % (
                what, i + 1, g, want_text, max(1, i - 3), i + 1,
                ", ".join(str(a) for a in got[max(0, i - 4):i + 1])))
    check(len(got) == len(want), "%s: %d accesses, want %d; the last ones: %s" % (
        what, len(got), len(want), ", ".join(str(a) for a in got[-5:])))


def on_the_port(trace, backend, moved_to=None):
    """What QEMU must have recorded for the accesses of trace.

    ioport: the same accesses, one for one.
    ppdev: at the first access to a port the driver's claim (CLAIM: its
    control writes); then each data and status access as it is; a control
    write as bits 0..3 of the program's value with the driver's bits 4..7
    (bit 4, the interrupt enable, kept clear without an interrupt); a
    control read never reaches the port: the driver gives its copy of bits
    0..3 of the last control write, which the trace's value must be.
    moved_to: the port whose device stands for the program's (HRI_PPDEV_LPTn
    naming the other port's device)."""
    if backend == "ioport":
        return list(trace)
    want, copy = [], {}
    for a in trace:
        port = 1 if a.address in LPT[1].values() else 2
        regs = LPT[moved_to or port]
        offset = a.address - LPT[port]["data"]
        address = regs["data"] + offset
        control = regs["control"]
        if control not in copy:
            want += [Access("out", control, v) for v in CLAIM]
            copy[control] = CLAIM[-1]
        if address == control and a.direction == "in":
            check(a.value == copy[control] & 0x0F,
                  "ppdev control read gave 0x%02x, the driver's copy is 0x%02x"
                  % (a.value, copy[control] & 0x0F))
        elif address == control:
            copy[control] = (copy[control] & 0xE0) | (a.value & 0x0F)
            want.append(Access("out", control, copy[control]))
        else:
            want.append(Access(a.direction, address, a.value))
    return want


# --- the order each program keeps ------------------------------------------------

def _value(trace, i):
    """The value of access i of trace (0 past its end: the length check tells)."""
    return trace[i].value if i < len(trace) else 0


def latsko_order(trace, port):
    """LATSKO's sweep: for v = 0..255 the strobed data write (data v, control
    read, control | 1, control & ~1), then the data register's read-back."""
    d, c = LPT[port]["data"], LPT[port]["control"]
    want = []
    for v in range(256):
        ctl = _value(trace, len(want) + 1)
        want += [Access("out", d, v), Access("in", c, ANY), Access("out", c, ctl | 0x01),
                 Access("out", c, ctl & 0xFE), Access("in", d, ANY)]
    return want


def korval_order(trace, port, cards):
    """KORVAL's accesses per test screen, for each card of cards ("S" the
    direction card, "K" the elevation card): its own read of control into
    u, select card twice (control read, control | 8 or control & ~8 of what
    was read), then the two reads of row 10."""
    c = LPT[port]["control"]
    want = []
    for card in cards:
        def select(u):
            return u | 0x08 if card == "S" else u & 0xF7
        b = len(want)
        want += [Access("in", c, ANY),
                 Access("in", c, ANY), Access("out", c, select(_value(trace, b + 1))),
                 Access("in", c, ANY), Access("out", c, select(_value(trace, b + 3))),
                 Access("in", c, ANY), Access("in", c, ANY)]
    return want


def rotako_order(trace, port):
    """ROTAKO's detection wait while sweep inhibit reads 1, two rounds at
    least: select the direction card (control read, control | 8), read the
    status with bit 3 set, and write nothing more."""
    c, s = LPT[port]["control"], LPT[port]["status"]
    want = []
    for _ in range(max(2, (len(trace) + 2) // 3)):
        b = len(want)
        want += [Access("in", c, ANY), Access("out", c, _value(trace, b) | 0x08),
                 Access("in", s, lambda v: v & 0x08)]
    return want
