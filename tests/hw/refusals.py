# SPDX-License-Identifier: GPL-2.0-or-later
"""The guest cases where the port can't be had: no driver, the port held by
another process, the device or the raw ports not open to the user.  Each
program ends with a message naming what stood in its way, exit code 2, and
touches no register (its run in QEMU's record is empty)."""

import accesses
from checks import check
from guest import LPT, Guest
from programs import check_accesses, korval_to_result, latsko_keys_to_sweep

HAM = "1000 1000,1001"  # the plain user of the guest: ham, groups ham and radio


def check_refused(g, name, device, *words):
    """The end of a refused program: exit code 2, stderr naming device and
    holding the words; gives the message."""
    rc, err = g.program_end(name)
    check(rc == 2, "%s: exit code %d, want 2; stderr %s" % (name, rc, err))
    check(any(device in e for e in err), "%s: stderr does not name %s: %s" % (name, device, err))
    for word in words:
        check(any(word in e for e in err), "%s: stderr says nothing of %r: %s" % (name, word, err))
    return err[0] if err else ""


def check_untouched(g, runs, refused=None):
    """QEMU's record holds runs program runs, the first refused of them (all
    when not given) without a single access."""
    record = g.port_runs()
    check(len(record) == runs, "QEMU's trace holds %d program runs, want %d" % (len(record), runs))
    touched = [(i + 1, [str(a) for a in r[:4]])
               for i, r in enumerate(record[:refused or runs]) if r]
    check(not touched, "registers touched by the refused programs (run, accesses): %s" % touched)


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
            korval_to_result(g, port, "s")
            results.append(check_refused(g, "korval%d" % port, LPT[port]["dev"]))
        g.finish()
        check(g.lpt(1) == b"" and g.lpt(2) == b"", "bytes strobed out")
        check_untouched(g, 2)
        return " | ".join(results)
    finally:
        g.kill()


# How another process holds the port: "claim" takes it exclusively (PPEXCL)
# and holds it until killed; "share" claims it without PPEXCL and, when told
# on its FIFO, strobes a byte of its own out through its claim (0x41 on
# LPT1, 0x42 on LPT2), proving the claim intact.
HOLDERS = {
    "claim": ("hwhelper claim /dev/parport$n > /tmp/claim$n 2>&1 & eval holder$n=\\$!",
              "kill $holder0 $holder1; wait"),
    "share": ("mkfifo /tmp/go$n; hwhelper share /dev/parport$n 0x4$((n + 1)) <> /tmp/go$n "
              "> /tmp/claim$n 2>&1 &",
              "echo go > /tmp/go0; echo go > /tmp/go1; wait\n"
              "send after0 /tmp/claim0\nsend after1 /tmp/claim1"),
}


def case_ppdev_held(config, how):
    """ppdev with the port held by another process, exclusively or not:
    LATSKO stops at its first port access with a message naming the device
    and the claim, exit code 2.  The holder keeps the port: nothing but its
    own byte comes out; once it has gone, the port can be claimed again."""
    hold, release = HOLDERS[how]
    g = Guest(config, "ppdev-claimed" if how == "claim" else "ppdev-shared", """
load parport_pc
load ppdev
for n in 0 1; do
  wait_for /dev/parport$n
  %s
  i=0; while ! grep -q claimed /tmp/claim$n && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  say "holder$n $(cat /tmp/claim$n)"
done
prog latsko1 env HRI_PORT=ppdev latsko
prog latsko2 env HRI_PORT=ppdev latsko
%s
report free0 hwhelper try-claim /dev/parport0
report free1 hwhelper try-claim /dev/parport1
""" % (hold, release))
    try:
        g.start()
        results = []
        for n in (0, 1):
            holder = g.wait_marker("holder%d" % n)
            check("claimed /dev/parport%d" % n in holder, holder)
        for port in (1, 2):
            g.wait_marker("start latsko%d" % port)
            latsko_keys_to_sweep(g, port)
            results.append(check_refused(g, "latsko%d" % port, LPT[port]["dev"], "claim"))
        g.finish()
        want = {"claim": (b"", b""), "share": (b"\x41", b"\x42")}[how]
        check((g.lpt(1), g.lpt(2)) == want,
              "port files: LPT1 %s, LPT2 %s, want %s and %s"
              % (g.lpt(1).hex(), g.lpt(2).hex(), want[0].hex(), want[1].hex()))
        if how == "share":
            for n in (0, 1):
                after = g.markers_with("after%d" % n)
                check(any(l.startswith("data 0x4%d" % (n + 1)) for l in after),
                      "holder of /dev/parport%d after the refusals: %s" % (n, after))
        check_untouched(g, 2)
        for n in (0, 1):
            free = g.markers_with("free%d" % n)
            check(free and free[-1] == "rc 0",
                  "/dev/parport%d not free after the holder ended: %s" % (n, free))
        return " | ".join(results)
    finally:
        g.kill()


def case_ppdev_denied(config):
    """The device open to root and group lp only (0660): KORVAL run by ham,
    who is not in lp, ends with a message naming the device and the way to
    get at it, also from a set-user-ID root copy (its rights are given up
    before the device is opened); ham in group lp gets the port."""
    g = Guest(config, "ppdev-denied", """
load parport_pc
load ppdev
wait_for /dev/parport0
chgrp lp /dev/parport0 /dev/parport1
chmod 0660 /dev/parport0 /dev/parport1
cp /bin/korval /bin/korval-suid
chmod 4755 /bin/korval-suid
prog plain hwhelper as %s env HRI_PORT=ppdev korval
prog setuid hwhelper as %s env HRI_PORT=ppdev korval-suid
prog member hwhelper as %s,7 env HRI_PORT=ppdev HRI_TRACE=/tmp/trace korval
send trace /tmp/trace
""" % (HAM, HAM, HAM))
    try:
        g.start()
        results = []
        for name in ("plain", "setuid"):
            g.wait_marker("start " + name)
            korval_to_result(g, 1, "s")
            results.append(check_refused(g, name, "/dev/parport0", "Permission denied",
                                         "group lp"))
        g.wait_marker("start member")
        korval_to_result(g, 1, "s", backend="ppdev")
        g.send(" ")
        g.wait_text(12, "Uudelleen alusta ?")
        g.send("e")
        rc, err = g.program_end("member")
        check(rc == 0, "member of lp: exit code %d, stderr %s" % (rc, err))
        g.finish()
        check_untouched(g, 3, refused=2)
        counts = check_accesses(g, "ppdev", lambda t: accesses.korval_order(t, 1, "S"), run=2)
        return " | ".join(results) + "; in group lp: %d accesses traced, %d at the port" % counts
    finally:
        g.kill()


def case_ioport_refused(config):
    """ioport run by a plain user: ioperm is refused; the program ends at
    once with a message that tells what raw port access needs, exit code 2,
    and draws nothing."""
    g = Guest(config, "ioport-refused", """
load parport_pc
prog korval hwhelper as %s env HRI_PORT=ioport korval
""" % HAM)
    try:
        g.start()
        g.wait_marker("start korval")
        message = check_refused(g, "korval", "0x378-0x37a", "refused", "Operation not permitted",
                                "root")
        check(not any(g.last_screen), "the screen was drawn on:%s" % g.describe_screen())
        g.finish()
        check_untouched(g, 1)
        return message
    finally:
        g.kill()
