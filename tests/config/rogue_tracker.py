#!/usr/bin/env python3
"""A rogue on the tracker port, for the tests of what netrova and the
library believe.  Runs in a namespace of its own in a sandbox LAN; answers
every discovery request it hears as tracker SERIAL.

    rogue_tracker.py spoof SERIAL SOURCE
        answers from SOURCE (any address: a raw socket writes the IPv4
        header), besides nothing else.
    rogue_tracker.py deaf SERIAL SPOOF
        answers from its own address and ignores every command; once it has
        heard a command it also answers from SPOOF, as a device that says it
        moved while it stays where it was.
    rogue_tracker.py handover SERIAL FLAG
        answers from its own address until it hears a command, then writes
        FLAG and falls silent: another rogue (mode "taker") takes over.
    rogue_tracker.py stubborn SERIAL FLAG
        answers from its own address and ignores every command, writing
        FLAG each time it hears one.
    rogue_tracker.py taker SERIAL FLAG ADDRESS
        waits for FLAG, then puts ADDRESS on eth0 and answers from there: the
        same serial, another device.
Writes "ready" to standard output once its socket is open.
"""
import os
import socket
import struct
import subprocess
import sys
import time

PORT = 40975
REQUEST = bytes.fromhex("808080809AF085505F02000081818181")


def reply(serial: int, status: int = 1) -> bytes:
    body = struct.pack("<III", 0x0086019A, status, 1) + struct.pack("<I", serial)
    head = struct.pack("<I", 0x80808080)
    return head + body + struct.pack("<I", sum(body)) + struct.pack("<I", 0x81818181)


def checksum(data: bytes) -> int:
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def spoofed(source: str, destination: str, payload: bytes) -> bytes:
    """An IPv4 datagram of UDP from SOURCE:PORT to DESTINATION:PORT."""
    udp = struct.pack("!HHHH", PORT, PORT, 8 + len(payload), 0) + payload
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, socket.IPPROTO_UDP, 0,
                         socket.inet_aton(source), socket.inet_aton(destination))
    header = header[:10] + struct.pack("!H", checksum(header)) + header[12:]
    return header + udp


def listener() -> socket.socket:
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind(("0.0.0.0", PORT))
    return s


def main() -> None:
    mode, serial = sys.argv[1], int(sys.argv[2])
    if mode == "taker":
        flag, address = sys.argv[3], sys.argv[4]
        print("ready", flush=True)
        for _ in range(6000):  # a hard cap: ten minutes
            if os.path.exists(flag):
                break
            time.sleep(0.1)
        subprocess.run(["ip", "addr", "add", address + "/24", "dev", "eth0"], check=True)
        s = listener()
        # Its answers leave from ADDRESS, not from the interface's first address.
        out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        out.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        out.bind((address, PORT))
        while True:
            data, (asker, _) = s.recvfrom(2048)
            if data == REQUEST:
                out.sendto(reply(serial), (asker, PORT))
    s = listener()
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    print("ready", flush=True)
    commanded = False
    while True:
        data, (asker, _) = s.recvfrom(2048)
        if len(data) == 32:
            commanded = True
            if mode in ("handover", "stubborn"):
                open(sys.argv[3], "w").close()
            continue
        if data != REQUEST:
            continue
        if mode == "spoof":
            raw.sendto(spoofed(sys.argv[3], asker, reply(serial)), (asker, 0))
        elif mode == "deaf":
            s.sendto(reply(serial), (asker, PORT))
            if commanded:
                raw.sendto(spoofed(sys.argv[3], asker, reply(serial)), (asker, 0))
        elif mode == "stubborn" or (mode == "handover" and not commanded):
            s.sendto(reply(serial), (asker, PORT))


if __name__ == "__main__":
    main()
