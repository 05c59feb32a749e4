#!/usr/bin/env python3
"""Test-rig step: find the tracker on the bench by its serial, give it this
station's address, and append one line to the rig's CSV log.

    test_rig.py SERIAL [--address A --mask M --gateway G] [--log rig-log.csv]"""
import argparse
import csv
import datetime
import sys

import netrova

parser = argparse.ArgumentParser(description="give the tracker on the bench this station's address")
parser.add_argument("serial", type=int)
parser.add_argument("--address", default="192.168.0.60")
parser.add_argument("--mask", default="255.255.255.0")
parser.add_argument("--gateway", default="192.168.0.1")
parser.add_argument("--log", default="rig-log.csv")
rig = parser.parse_args()

bench = [tracker for tracker in netrova.discover() if tracker.serial == rig.serial]
at = bench[0].address if len(bench) == 1 else None  # several: set_static refuses and lists them
outcome = netrova.set_static(rig.serial, rig.address, rig.mask, rig.gateway, at=at)
with open(rig.log, "a", newline="") as log:
    csv.writer(log).writerow([datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
                              rig.serial, bench[0].mac if bench else "", at or "", outcome.result.value,
                              outcome.address, outcome.reason])
print(outcome.result.value, rig.serial, outcome.address, outcome.reason)
sys.exit(0 if outcome.ok else 1)
