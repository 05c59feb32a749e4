#!/usr/bin/python3
"""Test-rig step: give the trackers on the bench their planned addresses in
one run, and append one line per tracker to the rig's CSV log. Run it again
and the trackers already in place are logged as "already", with nothing sent.

    test_rig.py SERIAL [--address A --mask M --gateway G] [--log rig-log.csv]
    test_rig.py --plan bench.csv [--log rig-log.csv]

A plan is netrova apply's CSV (serial,address,mask,gateway). Exits 0 when
every tracker is where the plan has it, 1 otherwise, 130 when stopped
(Ctrl-C, or SIGTERM from a test executive) with what was sent logged."""
import argparse
import csv
import datetime
import logging
import sys

import netrova

parser = argparse.ArgumentParser(description="give the trackers on the bench their planned addresses")
parser.add_argument("serial", type=int, nargs="?")
parser.add_argument("--address", default="192.168.0.60")
parser.add_argument("--mask", default="255.255.255.0")
parser.add_argument("--gateway", default="192.168.0.1")
parser.add_argument("--plan", help="a plan file instead of SERIAL")
parser.add_argument("--log", default="rig-log.csv")
rig = parser.parse_args()
if (rig.serial is None) == (rig.plan is None):
    parser.error("give SERIAL or --plan")

logging.basicConfig(level=logging.INFO, format="%(asctime)s %(name)s %(message)s")
netrova.stop_on_sigterm()
plan = rig.plan or [netrova.PlanRow(rig.serial, rig.address, rig.mask, rig.gateway)]
# The hardware addresses, for the log: discovery sends no command.
macs = {tracker.serial: tracker.mac for tracker in netrova.discover(1.0)}
status = 0
try:
    report = netrova.apply(plan)
except netrova.Cancelled as stopped:
    report = stopped.report if stopped.report is not None else netrova.ApplyReport(netrova.ApplyEnd.CANCELLED, (), ())
    status = 130
now = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
with open(rig.log, "a", newline="") as log:
    for row in report.rows:
        csv.writer(log).writerow([now, row.serial, macs.get(row.serial) or "", row.from_address or "", row.result,
                                  row.to or "", row.reason])
        print(row.result, row.serial, row.to or "", row.reason)
if report.reason:
    print(report.reason, file=sys.stderr)
sys.exit(status or (0 if report.ok else 1))
