#!/usr/bin/env python3
"""Copies what a terminal is sent from standard input to standard output as
its text: a cursor move to the right becomes that many blanks, and every
other control sequence is left out. A console that writes a drawing a cell
at a time between sequences (hiding and showing the cursor, stepping over a
blank) then reads as the words it shows."""
import os
import re

SEQUENCE = re.compile(rb"\x1b\[([0-9;?]*)([@-~])")
UNFINISHED = re.compile(rb"\x1b(\[[0-9;?]*)?$")


def text(match):
    if match.group(2) == b"C":
        count = match.group(1)
        return b" " * (int(count) if count.isdigit() else 1)
    return b""


def main():
    pending = b""
    while True:
        data = os.read(0, 65536)
        if not data:
            break
        data = pending + data
        # A sequence cut in two by the read waits for its end.
        unfinished = UNFINISHED.search(data)
        if unfinished:
            data, pending = data[: unfinished.start()], data[unfinished.start():]
        else:
            pending = b""
        os.write(1, SEQUENCE.sub(text, data))


if __name__ == "__main__":
    main()
