#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of its own and prints how many bytes
it wrote there: in its first SETTLE seconds (a live drawing's first one), and
per period of EVERY seconds after them. The command is interrupted (SIGINT,
as Ctrl-C) after SECONDS.

    pty_bytes.py [--seconds S] [--every S] [--settle S] [--columns N] [--rows N] -- COMMAND [ARGS...]

Writes one line on standard output:
    on a terminal of 100 x 40: 4410 bytes in the first 5 s, 620 bytes per 2 s after them
"""

import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--every", type=float, default=2)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--columns", type=int, default=100)
    parser.add_argument("--rows", type=int, default=40)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    master, slave = pty.openpty()
    # The size before the command starts, so that its first drawing has it.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", args.rows, args.columns, 0, 0))
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.close(slave)
        os.execvp(command[0], command)
    os.close(slave)

    first = later = 0
    stopped = False
    while True:
        elapsed = time.monotonic() - start
        if not stopped and elapsed >= args.seconds:
            os.killpg(pid, signal.SIGINT)
            stopped = True
        ready, _, _ = select.select([master], [], [], 0.5)
        if not ready:
            continue
        try:
            data = os.read(master, 65536)
        except OSError:  # the command has ended and closed the terminal
            break
        if not data:
            break
        if stopped:
            continue  # what it writes as it ends
        if elapsed < args.settle:
            first += len(data)
        else:
            later += len(data)
    os.waitpid(pid, 0)
    periods = max(1.0, (args.seconds - args.settle) / args.every)
    print(
        f"on a terminal of {args.columns} x {args.rows}: {first} bytes in the first {args.settle:g} s, "
        f"{later / periods:.0f} bytes per {args.every:g} s after them"
    )


if __name__ == "__main__":
    main()
