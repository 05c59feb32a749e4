#!/usr/bin/env python3
"""Draws the module's icon (group 5) into netrova.ico: images of 16, 32, 48,
64, 128 and 256 pixels square, 32 bits per pixel; the 256-pixel image is
stored as PNG, the others as DIBs. Run it again after changing the drawing;
the build uses the checked-in file."""
import math
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)


def pixel(x, y, n):
    """BGRA of the pixel at (x, y): a blue disc with a white ring and a dot."""
    c = (n - 1) / 2.0
    r = math.hypot(x - c, y - c) / (n / 2.0)
    if r > 0.96:
        return (0, 0, 0, 0)
    if 0.55 < r < 0.72:
        return (255, 255, 255, 255)
    if r < 0.22:
        return (40, 200, 255, 255)
    return (160, 90, 20, 255)


def rows(n):
    return [[pixel(x, y, n) for x in range(n)] for y in range(n)]


def dib(n):
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    image = rows(n)
    colour = b"".join(bytes(p) for row in reversed(image) for p in row)
    mask_stride = ((n + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(image):
        line = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + colour + bytes(mask)


def png(n):
    raw = b"".join(b"\0" + b"".join(bytes((p[2], p[1], p[0], p[3])) for p in row) for row in rows(n))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    images = [png(n) if n == 256 else dib(n) for n in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "netrova.ico")
