#!/usr/bin/env python3
"""Reads the JSON of `netrova discover --json` on stdin and prints how many
trackers it lists, how many distinct addresses, and how many carry the status
of a malformed flood datagram (0xBAD000KK), which the library must never list."""
import json
import sys

rows = json.load(sys.stdin)
malformed = sum(1 for r in rows if r["status"] >> 12 == 0xBAD00)
print("  netrova discover --json: %d listed, %d distinct, %d malformed"
      % (len(rows), len({r["address"] for r in rows}), malformed))
