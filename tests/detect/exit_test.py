#!/usr/bin/env python3
"""Ends hosts of the library while it is busy and checks that the process ends
as soon as a host that only loaded the library, with no callback and no hang.

exit_test.py MODE... -- RUNNER...   (RUNNER: the exit_host program, with its emulator)
Each mode runs three times; a line per mode gives the median time from the
host's "returning" to the end of its process.

exit_test.py --untimed MODE... -- RUNNER...
For hosts whose own exit takes its time (an exit handler that outlives the
run's delay): each mode runs once, and only the callback, a hang and the exit
code are judged.
"""
import os
import statistics
import subprocess
import sys
import time

HANG_BOUND_S = 20.0  # a host that has not ended by then hangs
STALL_MARGIN_S = 1.0  # what ending may cost over a host that only loaded the library


# ThreadSanitizer pauses a second at exit while other threads live, to hear
# their last reports; that pause is the sanitizer's, not the library's.
ENV = dict(os.environ, TSAN_OPTIONS=(os.environ.get("TSAN_OPTIONS", "") + " atexit_sleep_ms=0").strip())


def time_to_end(runner, mode):
    proc = subprocess.Popen(runner + [mode], stdout=subprocess.PIPE, text=True, env=ENV)
    returned = None
    lines = []
    for line in proc.stdout:
        lines.append(line.strip())
        if line.strip() == "returning":
            returned = time.monotonic()
            break
    if returned is None:
        proc.kill()
        sys.exit(f"{mode}: the host never returned from main ({lines})")
    try:
        proc.wait(timeout=HANG_BOUND_S)
    except subprocess.TimeoutExpired:
        proc.kill()
        sys.exit(f"{mode}: the process hangs at exit (still running {HANG_BOUND_S:.0f} s after main returned)")
    ended = time.monotonic()
    rest = proc.stdout.read()
    if "callback" in lines or "callback" in rest:
        sys.exit(f"{mode}: a callback reached a host that had returned from main")
    if proc.returncode != 0:
        sys.exit(f"{mode}: exit code {proc.returncode}")
    return ended - returned


def main():
    split = sys.argv.index("--")
    modes, runner = sys.argv[1:split], sys.argv[split + 1:]
    if modes and modes[0] == "--untimed":
        for mode in modes[1:]:
            print(f"{mode}: ended {time_to_end(runner, mode):.3f} s after main's return, with no callback")
        return
    baseline = statistics.median(time_to_end(runner, "load") for _ in range(3))
    print(f"load: {baseline:.3f} s from main's return to the end of the process")
    failed = False
    for mode in modes:
        median = statistics.median(time_to_end(runner, mode) for _ in range(3))
        print(f"{mode}: {median:.3f} s ({median - baseline:+.3f} s)")
        if median > baseline + STALL_MARGIN_S:
            print(f"{mode}: the exit stalls on the library's threads", file=sys.stderr)
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
