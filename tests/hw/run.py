#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The guest runs of the emulated-PC tests.

Each case boots a throw-away PC under QEMU (guest.py) and drives the
programs on its emulated parallel ports: programs.py runs LATSKO, KORVAL
and ROTAKO on both back ends and both ports and checks their port accesses
against QEMU's record (accesses.py); refusals.py and rights.py cover the
ways the port can't be had and the giving up of root rights.
"""

import argparse
import concurrent.futures
import os
import sys
import threading
import time
import traceback

from checks import CaseFailure
from guest import CURRENT
from programs import case_korval, case_latsko, case_rotako, case_selfcheck
from refusals import case_ioport_refused, case_ppdev_denied, case_ppdev_held, case_ppdev_nodev
from rights import STARTS, case_rights


def all_cases():
    cases = [("selfcheck", case_selfcheck, ())]
    for program, fn in (("latsko", case_latsko), ("korval", case_korval),
                        ("rotako", case_rotako)):
        for backend in ("ioport", "ppdev"):
            for port in (1, 2):
                cases.append(("%s-%s-lpt%d" % (program, backend, port), fn, (backend, port)))
    cases.append(("latsko-ppdev-lpt1-on-lpt2", case_latsko, ("ppdev", 1, True)))
    cases.append(("ppdev-nodev", case_ppdev_nodev, ()))
    cases.append(("ppdev-claimed", case_ppdev_held, ("claim",)))
    cases.append(("ppdev-shared", case_ppdev_held, ("share",)))
    cases.append(("ppdev-denied", case_ppdev_denied, ()))
    cases.append(("ioport-refused", case_ioport_refused, ()))
    for name in STARTS:
        cases.append((name, case_rights, (name,)))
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
