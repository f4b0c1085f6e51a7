#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs the README's demo command in an 80x25 pseudo-terminal, as a new user
would type it, and walks ROTAKO through its first screens to a Ctrl-C.

    fresh_demo.py LOG COMMAND...

Everything the command prints goes to LOG.  The screens are read with pyte:
the constants screen and the title screen each get a key, the start-direction
question gets Ctrl-C, which must show "^C" and end the command with exit
code 0.  Exit code 0 when all of that happened, 1 otherwise.
"""
import os
import pty
import select
import signal
import sys
import time
import fcntl
import struct
import termios

import pyte

COLUMNS, ROWS = 80, 25
# Installing the packages and building come before the first screen.
FIRST_SCREEN_TIMEOUT = 40 * 60
SCREEN_TIMEOUT = 60


class Session:
    def __init__(self, log_path, command):
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.log = open(log_path, "wb")
        self.status = None
        pid, fd = pty.fork()
        if pid == 0:
            try:
                # As at a terminal: Ctrl-C and Ctrl-\ reach the command even when
                # this driver was started with them ignored (in the background).
                for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE):
                    signal.signal(sig, signal.SIG_DFL)
                os.execvp(command[0], command)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))

    def text(self):
        return "\n".join(self.screen.display)

    def pump(self, seconds):
        """Reads output for up to `seconds`; False once the command has ended."""
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            _, status = os.waitpid(self.pid, 0)
            self.status = os.waitstatus_to_exitcode(status)
            return False
        self.log.write(data)
        self.log.flush()
        self.stream.feed(data)
        return True

    def wait_for(self, text, timeout):
        deadline = time.monotonic() + timeout
        while text not in self.text():
            left = deadline - time.monotonic()
            if left <= 0 or not self.pump(min(left, 1.0)):
                return text in self.text()
        return True

    def settle(self, quiet=0.5, timeout=10):
        """Reads until the program has printed nothing for `quiet` seconds:
        it waits for a key then, as a person sees it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], quiet)
            if not ready or not self.pump(0):
                return

    def wait_for_end(self, timeout):
        deadline = time.monotonic() + timeout
        while self.status is None and time.monotonic() < deadline:
            self.pump(1.0)
        return self.status is not None

    def send(self, data):
        os.write(self.fd, data)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    s = Session(sys.argv[1], sys.argv[2:])
    steps = [
        ("AZ-SUUNTAVAKIOT ON TALLENNETTU TIEDOSTOON", FIRST_SCREEN_TIMEOUT, b" "),
        (" * ROTAKO * ", SCREEN_TIMEOUT, b" "),
        ("Ohjauksen aloitussuunta (0...360 astetta) ? ", SCREEN_TIMEOUT, b"\x03"),
    ]
    for text, timeout, key in steps:
        if not s.wait_for(text, timeout):
            print(f"fresh demo: no '{text}' on the screen (exit code {s.status}):")
            print(s.text())
            return 1
        print(f"fresh demo: screen '{text.strip()}'")
        s.settle()
        s.send(key)
    if not s.wait_for_end(SCREEN_TIMEOUT):
        print("fresh demo: the demo did not end after Ctrl-C:")
        print(s.text())
        os.kill(s.pid, 9)
        return 1
    screen = s.text()
    fail = False
    if "^C" not in screen:
        print("fresh demo: no ^C on the screen after Ctrl-C")
        fail = True
    if s.status != 0:
        print(f"fresh demo: the demo command ended with exit code {s.status}, want 0")
        fail = True
    if fail:
        print(screen)
        return 1
    print("fresh demo: ended cleanly with Ctrl-C")
    return 0


if __name__ == "__main__":
    sys.exit(main())
