#!/usr/bin/env python3
"""Writes a copy of netrova_config.h whose every struct that begins with its
size has one more field at its end, as a later minor version's may: a
library built with it stands for that later version.

    grow_header.py HEADER OUT"""
import re
import sys

STRUCT = re.compile(r"typedef struct (\w+) \{\n(.*?)\n\} \1;", re.S)


def main() -> int:
    header, out = sys.argv[1], sys.argv[2]
    grown = []

    def grow(match: re.Match) -> str:
        name, body = match.group(1), match.group(2)
        if not body.lstrip().startswith("size_t size;"):
            return match.group(0)
        grown.append(name)
        return "typedef struct %s {\n%s\n  int grown_in_a_later_version;\n} %s;" % (name, body, name)

    text = STRUCT.sub(grow, open(header).read())
    if not grown:
        print("grow_header: no struct begins with its size", file=sys.stderr)
        return 1
    open(out, "w").write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
