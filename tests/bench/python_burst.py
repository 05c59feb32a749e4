#!/usr/bin/env python3
"""A plain receive loop to hold the engine against: broadcasts the discovery
request from the tracker port, receives with recvfrom in a loop, checks each
datagram with the reply rules, and prints the time from the request to the
last of N distinct replies. Runs inside a sandbox LAN (scripts/bench)."""
import os
import socket
import struct
import sys
import time

REQUEST = bytes.fromhex("808080809AF085505F02000081818181")
SO_RCVBUFFORCE = 33  # Linux; the socket module does not name it
PORT = 40975


def accepted(data, sender, own):
    """The reply rules: length, sender, markers, command, checksum."""
    if len(data) < 28 or len(data) > 1024 or sender == own:
        return False
    if data[0:4] != b"\x80\x80\x80\x80" or data[-4:] != b"\x81\x81\x81\x81":
        return False
    if data[4] != 0x9A or data[6] != 0x86:
        return False
    return struct.unpack_from("<I", data, 20)[0] == sum(data[4:20])


def main():
    if not os.environ.get("NETROVA_LAN"):
        sys.exit("python_burst: runs only inside a sandbox LAN (scripts/sandbox-lan)")
    expected = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    own = os.environ.get("NETROVA_LAN_HOST", "")
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    # As the engine asks: past the system's maximum where privileged.
    try:
        s.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 8 << 20)
    except PermissionError:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    s.bind(("0.0.0.0", PORT))
    s.settimeout(3.0)
    seen = set()
    sent = time.monotonic()
    last = sent
    s.sendto(REQUEST, ("255.255.255.255", PORT))
    try:
        while len(seen) < expected:
            data, (address, _) = s.recvfrom(2048)
            if accepted(data, address, own):
                seen.add(address)
                last = time.monotonic()
    except socket.timeout:
        pass
    print("request to last delivery %.2f ms, %d of %d trackers" % ((last - sent) * 1000, len(seen), expected))
    return 0 if len(seen) == expected else 1


if __name__ == "__main__":
    sys.exit(main())
