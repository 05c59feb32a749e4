#!/usr/bin/env python3
"""Answers every discovery request it hears with COUNT replies of serials
never heard before, from its own address: a device whose serials churn, for
the bench of watch's memory (tests/bench/watch-churn). Runs in a namespace
of a sandbox LAN; writes "ready" once its socket is open.

    churn_responder.py COUNT
"""
import random
import socket
import struct
import sys

PORT = 40975
REQUEST = bytes.fromhex("808080809AF085505F02000081818181")


def reply(serial: int) -> bytes:
    body = struct.pack("<III", 0x0086019A, 1, 1) + struct.pack("<I", serial)
    return struct.pack("<I", 0x80808080) + body + struct.pack("<I", sum(body)) + struct.pack("<I", 0x81818181)


def main() -> None:
    count = int(sys.argv[1])
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", PORT))
    print("ready", flush=True)
    serial = random.randrange(1_000_000, 2_000_000_000)
    while True:
        data, peer = s.recvfrom(2048)
        if data != REQUEST:
            continue
        for _ in range(count):
            serial += 1
            s.sendto(reply(serial), peer)


if __name__ == "__main__":
    main()
