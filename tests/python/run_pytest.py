#!/usr/bin/python3
"""Runs pytest with the arguments after NAME, passing its output through, and
writes its summary line, as "NAME: 12 passed in 3.2s", to the output of the
ctest that runs this test too, so that a passing run shows it.

    run_pytest.py NAME PYTEST-ARGS...

The exit status is pytest's."""

import os
import re
import stat
import subprocess
import sys

SUMMARY = re.compile(r"^=* *(\d+ \w+.* in [0-9.]+s.*?) *=*$")


def ctest_output():
    """ctest's own standard output, where it is a terminal or a pipe (a file
    is left alone: writing there would overwrite ctest's lines)."""
    pid = os.getppid()
    while pid > 1:
        try:
            with open(f"/proc/{pid}/comm") as comm:
                if comm.read().strip() == "ctest":
                    path = f"/proc/{pid}/fd/1"
                    mode = os.stat(path).st_mode
                    return path if stat.S_ISFIFO(mode) or stat.S_ISCHR(mode) or stat.S_ISSOCK(mode) else None
            with open(f"/proc/{pid}/stat") as status:
                pid = int(status.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            return None
    return None


def main():
    name, arguments = sys.argv[1], sys.argv[2:]
    pytest = subprocess.Popen([sys.executable, "-m", "pytest", *arguments],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    summary = None
    for line in pytest.stdout:
        sys.stdout.write(line)
        sys.stdout.flush()
        found = SUMMARY.match(line.strip())
        if found:
            summary = found.group(1)
    status = pytest.wait()
    target = ctest_output()
    if target:
        try:
            with open(target, "a") as out:
                out.write(f"{name}: {summary or 'pytest printed no summary'} (exit {status})\n")
        except OSError:
            pass
    return status


if __name__ == "__main__":
    sys.exit(main())
