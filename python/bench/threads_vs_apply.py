#!/usr/bin/python3
"""Benchmark: 8 trackers moved by one apply, against the same 8 moved on by
8 threads each calling set_static. Prints the figures; fails on no time.
Run it inside a sandbox LAN (it adds its own simulator of 8 trackers):

    NETROVA_LIBRARY=build/linux/bin/libkestor_netrova.so.5 \\
      scripts/sandbox-lan run --sim-binary build/linux/bin/tracker-sim -- \\
      /usr/bin/python3 python/bench/threads_vs_apply.py"""

import concurrent.futures
import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import netrova  # noqa: E402

if not os.environ.get("NETROVA_LAN"):
    sys.exit("threads_vs_apply: run me inside a sandbox LAN (scripts/sandbox-lan run ... --)")
# Serial, where it starts, where apply moves it, where the threads move it
# (never back: the host's neighbour table still holds the address it left).
TRACKERS = [(81001 + i, f"192.168.0.{201 + i}", f"192.168.0.{61 + i}", f"192.168.0.{71 + i}") for i in range(8)]
MASK = "255.255.255.0"
subprocess.run([os.environ["NETROVA_SANDBOX_LAN"], "tracker", os.environ["NETROVA_LAN"],
                " ".join(f"--address {old}/24" for _, old, _, _ in TRACKERS) + f" --serial {TRACKERS[0][0]}"],
               check=True, stdout=subprocess.DEVNULL, timeout=60)


def one(serial: int, new: str) -> str:
    try:
        return str(netrova.set_static(serial, new, MASK, None).result)
    except netrova.Error as failure:
        return f"{type(failure).__name__}: {failure}"


# One apply moves the 8; then 8 threads move them on, each a set_static.
begun = time.monotonic()
report = netrova.apply([netrova.PlanRow(serial, new, MASK) for serial, _, new, _ in TRACKERS])
apply_seconds = time.monotonic() - begun
begun = time.monotonic()
with concurrent.futures.ThreadPoolExecutor(8) as pool:
    threaded = list(pool.map(lambda t: one(t[0], t[3]), TRACKERS))
threads_seconds = time.monotonic() - begun

confirmed = sum(row.result is netrova.RowResult.CONFIRMED for row in report.rows)
print(f"one apply of 8: {confirmed} of 8 confirmed in {apply_seconds:.1f} s")
print(f"8 threads of set_static, the same 8 on: {threaded.count('confirmed')} of 8 confirmed in {threads_seconds:.1f} s")
for (serial, _, _, _), result in zip(TRACKERS, threaded):
    if result != "confirmed":
        print(f"  tracker {serial}: {result}")
print(f"threads / apply: {threads_seconds / apply_seconds:.2f}")
