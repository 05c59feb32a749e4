#!/usr/bin/env python3
"""Runs a command and prints, on standard error, what its process used:
wall time, peak resident memory (VmHWM) and the most file descriptors it had
open at once, sampled every 10 ms from /proc; with --sample SECONDS also its
resident memory and CPU time (user + system) at each such mark, so that a
long run (a watch) shows whether they grow. The command's own output passes
through; the exit code is the command's.

    process_figures.py [--label TEXT] [--sample S]... [--stop-after S] -- COMMAND [ARGS...]

--stop-after S interrupts the command (SIGINT, as Ctrl-C) after S seconds.

Lines written (one each, prefixed by the label):
    LABEL wall 12.345 s, peak rss 9432 kB, most descriptors 11
    LABEL at 60 s: rss 8120 kB, cpu 1.23 s
"""

import argparse
import os
import signal
import subprocess
import sys
import time


def read_status(pid):
    fields = {}
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
    except OSError:
        pass
    return fields


def kilobytes(fields, key):
    value = fields.get(key, "0 kB").split()
    return int(value[0]) if value else 0


def descriptors(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            after_name = stat.read().rsplit(")", 1)[1].split()
        return (int(after_name[11]) + int(after_name[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--label", default="process")
    parser.add_argument("--sample", type=float, action="append", default=[])
    parser.add_argument("--stop-after", type=float)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    start = time.monotonic()
    child = subprocess.Popen(command)
    peak_rss = 0
    most_fds = 0
    marks = sorted(args.sample)
    while child.poll() is None:
        fields = read_status(child.pid)
        peak_rss = max(peak_rss, kilobytes(fields, "VmHWM"))
        most_fds = max(most_fds, descriptors(child.pid))
        elapsed = time.monotonic() - start
        if args.stop_after is not None and elapsed >= args.stop_after:
            child.send_signal(signal.SIGINT)
            args.stop_after = None
        while marks and elapsed >= marks[0]:
            cpu = cpu_seconds(child.pid)
            print(f"{args.label} at {marks[0]:g} s: rss {kilobytes(fields, 'VmRSS')} kB, "
                  f"cpu {cpu:.2f} s" if cpu is not None else f"{args.label} at {marks[0]:g} s: gone",
                  file=sys.stderr, flush=True)
            marks.pop(0)
        time.sleep(0.01)
    wall = time.monotonic() - start
    print(f"{args.label} wall {wall:.3f} s, peak rss {peak_rss} kB, most descriptors {most_fds}",
          file=sys.stderr, flush=True)
    return child.returncode


if __name__ == "__main__":
    sys.exit(main())
