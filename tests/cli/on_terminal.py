#!/usr/bin/env python3
"""Runs a command with its standard error on a pseudo-terminal, as a person
at a terminal would see it, and copies what it writes there to a file as it
comes (carriage returns and all). SIGINT and SIGTERM given to this process
go to the command. Exits with the command's code (128 + N for signal N).

    on_terminal.py FILE COMMAND [ARGS...]"""
import os
import pty
import select
import signal
import subprocess
import sys


def main():
    path, command = sys.argv[1], sys.argv[2:]
    master, slave = pty.openpty()
    child = subprocess.Popen(command, stderr=slave)
    os.close(slave)
    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, lambda n, _: child.send_signal(n))
    with open(path, "wb") as out:
        # Until the command has ended and nothing more is waiting: a helper
        # it started (a Wine server) may keep the terminal open long after.
        while True:
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:  # every writer has let it go
                    break
                if not data:
                    break
                out.write(data)
                out.flush()
            elif child.poll() is not None:
                break
    code = child.wait()
    sys.exit(128 - code if code < 0 else code)


if __name__ == "__main__":
    main()
