#!/usr/bin/env python3
"""Answers echo requests to TARGET, but first sends the asker an echo reply
of someone else's (another identifier) from NOISE, on the same link, so that
it always arrives first.  Writes "ready" to READY (a FIFO) once its sockets
are open.  Runs in a namespace of its own whose kernel does not answer echo
requests itself.

    ping_responder.py TARGET NOISE READY
"""
import socket
import struct
import sys


def checksum(data: bytes) -> int:
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def message(kind: int, rest: bytes) -> bytes:
    """An ICMP message of type `kind`, code 0, with identifier, sequence and data in `rest`."""
    body = bytes([kind, 0, 0, 0]) + rest
    return body[:2] + struct.pack("!H", checksum(body)) + body[4:]


def main() -> None:
    target, noise, ready = sys.argv[1:4]
    listen = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    answer = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    answer.bind((target, 0))
    other = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    other.bind((noise, 0))
    with open(ready, "w") as f:
        f.write("ready\n")
    for _ in range(10000):  # a hard cap; the LAN is torn down long before
        packet, (asker, _) = listen.recvfrom(2048)
        header = (packet[0] & 0x0F) * 4
        if len(packet) < header + 8 or socket.inet_ntoa(packet[16:20]) != target:
            continue
        icmp = packet[header:]
        if icmp[0] != 8:  # only echo requests
            continue
        # An echo reply to some other program's request: identifier 0x4E4E.
        other.sendto(message(0, struct.pack("<HH", 0x4E4E, 1) + b"someone else's"), (asker, 0))
        answer.sendto(message(0, icmp[4:]), (asker, 0))


if __name__ == "__main__":
    main()
