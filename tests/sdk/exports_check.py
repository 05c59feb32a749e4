#!/usr/bin/env python3
"""Compares what an installed library exports with the functions its public
headers declare: nothing more, nothing less.

    exports_check.py elf LIBRARY CC INCLUDE_DIR HEADER...
        LIBRARY is a shared object; its names from `nm -D --defined-only`,
        each of which must sit on the version node VERSION_NODE (the
        node itself is the one absolute symbol).
    exports_check.py pe DLL OBJDUMP CC INCLUDE_DIR HEADER...
        DLL's export table from `OBJDUMP -p`.
The headers are read through CC's preprocessor, as a host of that platform
sees them."""
import os
import re
import subprocess
import sys


def declared(cc: str, include: str, headers: list) -> set:
    source = "".join('#include "%s"\n' % h for h in headers)
    expanded = subprocess.run(cc.split() + ["-E", "-I", include, "-x", "c", "-"], input=source,
                              capture_output=True, text=True, check=True).stdout
    # Only what the headers themselves declare, not the system headers they include.
    ours = {os.path.realpath(os.path.join(include, h)) for h in headers}
    kept, inside = [], False
    for line in expanded.splitlines():
        marker = re.match(r'#\s*\d+\s+"([^"]+)"', line)
        if marker:
            inside = os.path.realpath(marker.group(1)) in ours
        elif inside:
            kept.append(line)
    text = "\n".join(kept)
    names = set()
    for statement in text.split(";"):
        statement = " ".join(statement.split())
        # The contents of a struct or a block end at its brace.
        statement = statement.rsplit("}", 1)[-1].rsplit("{", 1)[-1].strip()
        if statement.startswith(("typedef", "extern \"C\"")) or "_Static_assert" in statement:
            continue
        # A function declaration: a name followed by its parameter list, not a
        # pointer in parentheses.
        statement = re.sub(r"__declspec\s*\(\s*\w+\s*\)|__attribute__\s*\(\(.*?\)\)", "", statement)
        match = re.search(r"\b([A-Za-z_]\w*)\s*\((?!\s*\*)", statement)
        if match and not statement.lstrip().startswith(("static", "#")):
            names.add(match.group(1))
    return names


VERSION_NODE = "NETROVA_5"


def exported_elf(library: str) -> set:
    """The names the library exports; a name off the version node is kept
    with its version (or without one), so that it matches no declaration."""
    out = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        if not line.strip():
            continue
        kind, symbol = line.split()[-2], line.split()[-1]
        if kind == "A" and symbol == VERSION_NODE:
            continue  # the node itself
        name, _, version = symbol.partition("@@")
        if version != VERSION_NODE:
            print("not on the version node %s: %s" % (VERSION_NODE, symbol))
            names.add(symbol + " (off the node)")
        else:
            names.add(name)
    return names


def exported_pe(dll: str, objdump: str) -> set:
    out = subprocess.run([objdump, "-p", dll], capture_output=True, text=True, check=True).stdout
    table = out.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        return set()
    names = set()
    for line in table[1].splitlines()[1:]:
        match = re.match(r"\s*\[\s*\d+\]\s+(\S+)$", line)
        if not match:
            break
        names.add(match.group(1))
    return names


def main() -> int:
    kind = sys.argv[1]
    if kind == "elf":
        library, cc, include, headers = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
        exported = exported_elf(library)
    else:
        library, objdump, cc, include, headers = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:]
        exported = exported_pe(library, objdump)
    wanted = declared(cc, include, headers)
    extra, missing = sorted(exported - wanted), sorted(wanted - exported)
    for name in extra:
        print("exported but declared in no header:", name)
    for name in missing:
        print("declared but not exported:", name)
    print("%s: %d exports, %d declared" % (library, len(exported), len(wanted)))
    return 1 if extra or missing or not wanted else 0


if __name__ == "__main__":
    sys.exit(main())
