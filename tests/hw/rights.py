# SPDX-License-Identifier: GPL-2.0-or-later
"""The guest cases of root rights on ioport: started through sudo or from a
set-user-ID root copy, KORVAL takes ioperm and gives up root before it
opens any file.  While it waits at its result screen the guest reads the
ids and capabilities of the running program from /proc/PID/status; the
port trace it opened must belong to the user; the port still answers."""

import accesses
from checks import check
from guest import Guest
from programs import check_accesses, korval_to_result
from refusals import HAM

# name: (how the program is started, the process name, what it is)
STARTS = {
    "rights-sudo": (
        "env SUDO_UID=1000 SUDO_GID=1000 SUDO_USER=ham SUDO_COMMAND=/bin/korval korval",
        "korval", "started by root through sudo for ham"),
    "rights-setuid": (
        "hwhelper as %s korval-suid" % HAM,
        "korval-suid", "a set-user-ID root copy run by ham"),
    # The caller's environment is not trusted: sudo's variables set by ham
    # himself give him no root.
    "rights-setuid-sudo-env": (
        "hwhelper as %s env SUDO_UID=0 SUDO_GID=0 SUDO_USER=root korval-suid" % HAM,
        "korval-suid", "a set-user-ID root copy run by ham with SUDO_UID=0 SUDO_GID=0"),
}

# ham's ids with every root right given up: user and group (real,
# effective, saved, file system), supplementary groups ham and radio (from
# /etc/group for sudo, the caller's own for set-user-ID), no capabilities.
WANT_IDS = {
    "Uid:": ["1000"] * 4,
    "Gid:": ["1000"] * 4,
    "Groups:": ["1000", "1001"],
    "CapPrm:": ["0000000000000000"],
    "CapEff:": ["0000000000000000"],
}


def case_rights(config, name):
    start, process, what = STARTS[name]
    g = Guest(config, name, """
load parport_pc
cp /bin/korval /bin/korval-suid
chmod 4755 /bin/korval-suid
during /tmp/trace ids ids %s
prog korval env HRI_PORT=ioport HRI_TRACE=/tmp/trace %s
report owner stat -c %%u:%%g /tmp/trace
send trace /tmp/trace
""" % (process, start))
    try:
        g.start()
        g.wait_marker("start korval")
        korval_to_result(g, 1, "s", backend="ioport")
        lines, rc = g.wait_side("ids")
        check(rc == 0, "%s: no ids of the running program: %s" % (what, lines))
        ids = {l.split()[0]: l.split()[1:] for l in lines}
        wrong = {k: ids.get(k) for k, v in WANT_IDS.items() if ids.get(k) != v}
        check(not wrong, "%s: during the dialog %s, want %s"
              % (what, wrong, {k: WANT_IDS[k] for k in wrong}))
        g.send(" ")
        g.wait_text(12, "Uudelleen alusta ?")
        g.send("e")
        rc, err = g.program_end("korval")
        check(rc == 0, "%s: exit code %d, stderr %s" % (what, rc, err))
        g.finish()
        owner = g.markers_with("owner")
        check(owner and owner[0] == "1000:1000",
              "%s: the port trace belongs to %s, want ham (1000:1000)" % (what, owner))
        counts = check_accesses(g, "ioport", lambda t: accesses.korval_order(t, 1, "S"))
        return "%s: %s; %d accesses traced, %d at the port" % (
            what, " ".join("%s %s" % (k, ",".join(v)) for k, v in sorted(ids.items())),
            counts[0], counts[1])
    finally:
        g.kill()

