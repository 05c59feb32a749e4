#!/usr/bin/env python3
"""The shared libraries that ship carry no test seam: no NETROVA_TEST_ text
(an environment setting a host could make) and no ForTesting symbol, in any
table or string of the file.

shipped_seams_test.py DIRECTORY   (the build's bin/: every .so and .dll in it)
"""
import pathlib
import re
import sys

SEAMS = (b"NETROVA_TEST_", b"ForTesting")


def findings(path):
    data = path.read_bytes()
    found = set()
    for seam in SEAMS:
        for match in re.finditer(re.escape(seam), data):
            # the printable run around it: the whole string or symbol name
            start, end = match.start(), match.end()
            while start > 0 and 0x21 <= data[start - 1] < 0x7F:
                start -= 1
            while end < len(data) and 0x21 <= data[end] < 0x7F:
                end += 1
            found.add(data[start:end].decode("ascii"))
    return sorted(found)


def main():
    directory = pathlib.Path(sys.argv[1])
    libraries = sorted(p for p in directory.iterdir()
                       if p.is_file() and not p.is_symlink() and (p.suffix == ".dll" or ".so" in p.name))
    if not libraries:
        sys.exit(f"no shared library in {directory}")
    failed = False
    for library in libraries:
        seen = findings(library)
        print(f"{library.name}: {'no test seam' if not seen else ', '.join(seen)}")
        failed = failed or bool(seen)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
