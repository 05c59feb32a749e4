#!/usr/bin/env python3
"""Runs every command of the README's quick starts, inside the sandbox LAN
this runs in, against the SDK of a build installed for the run, and fails on
one that no longer works.

    quickstart_commands.py README BUILD_DIR SOURCE_DIR linux
    quickstart_commands.py README BUILD_DIR SOURCE_DIR windows EMULATOR

What it reads: under "## Quick start", each "### " part's fenced blocks.
A block fenced "sh" holds Linux commands, run in a folder where the tree's
examples/ and docs/ are at hand; one fenced "sh windows" holds the commands
of a Windows host, run in the installed SDK's folder (the zip's layout) with
each program ending in .exe run through EMULATOR. One command per line
(a backslash continues it); blank and comment lines are skipped. A trailing
comment may say how it runs:
- "until Ctrl-C": it runs for 3 s, is stopped with SIGINT and must end 0;
- "shows" (a window): it runs with --help instead, and must end 0.
Every other command must end 0 within 120 s.

The commands see the SDK first on PATH, LD_LIBRARY_PATH, PKG_CONFIG_PATH
and MANPATH, and python/ on PYTHONPATH, as an installed package would give
them."""

import os
import pathlib
import re
import shlex
import signal
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(.*)$")


def quick_starts(readme):
    """[(part, info, [command])] of the README's quick starts."""
    blocks, part, in_quick, fence, lines = [], "", False, None, []
    for line in readme.read_text(encoding="utf-8").splitlines():
        if fence is None and line.startswith("## "):
            in_quick = line.strip() == "## Quick start"
            continue
        if fence is None and line.startswith("### "):
            part = line[4:].strip()
            continue
        match = FENCE.match(line)
        if match and fence is None:
            fence, lines = match.group(1).strip(), []
            continue
        if match and fence is not None:
            if in_quick and fence.split()[:1] == ["sh"]:
                blocks.append((part, fence, commands(lines)))
            fence = None
            continue
        if fence is not None:
            lines.append(line)
    return blocks


def commands(lines):
    joined, current = [], ""
    for line in lines:
        if line.rstrip().endswith("\\"):
            current += line.rstrip()[:-1] + " "
            continue
        current += line
        if current.strip() and not current.lstrip().startswith("#"):
            joined.append(current.strip())
        current = ""
    return joined


def split_comment(command):
    """(command, comment): the comment after an unquoted #."""
    quote = None
    for index, char in enumerate(command):
        if quote:
            quote = None if char == quote else quote
        elif char in "'\"":
            quote = char
        elif char == "#" and (index == 0 or command[index - 1].isspace()):
            return command[:index].strip(), command[index + 1 :].strip()
    return command.strip(), ""


def run(command, comment, cwd, env, emulator):
    shown = command
    if "shows" in comment:
        command += " --help"
    if emulator:
        words = command.split(" ", 1)
        if words[0].endswith(".exe"):
            command = f"{shlex.quote(emulator)} {command}"
    if "until Ctrl-C" in comment:
        process = subprocess.Popen(["sh", "-c", "exec " + command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
        try:
            process.wait(timeout=3)
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGINT)
        try:
            out, _ = process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            out, _ = process.communicate()
        return process.returncode, out, shown
    try:
        done = subprocess.run(["sh", "-c", command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=120)
    except subprocess.TimeoutExpired as timeout:
        return "timeout after 120 s", str(timeout.output or ""), shown
    return done.returncode, done.stdout, shown


def main():
    if len(sys.argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    readme, build, source = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
    platform = sys.argv[4]
    emulator = sys.argv[5] if len(sys.argv) > 5 else ""
    if not os.environ.get("NETROVA_LAN"):
        print("quickstart_commands: run me inside a sandbox LAN", file=sys.stderr)
        return 2
    work = pathlib.Path(tempfile.mkdtemp(prefix="quickstart-", dir=os.environ.get("NETROVA_LAN_DIR")))
    sdk = work / "sdk"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(sdk)], check=True, stdout=subprocess.DEVNULL)
    env = dict(os.environ)
    env["PATH"] = f"{sdk / 'bin'}:{env.get('PATH', '')}"
    env["LD_LIBRARY_PATH"] = str(sdk / "lib")
    env["PKG_CONFIG_PATH"] = str(sdk / "lib" / "pkgconfig")
    env["MANPATH"] = str(sdk / "share" / "man")
    env["MANPAGER"] = env["PAGER"] = "cat"
    env["PYTHONPATH"] = str(source / "python")
    if platform == "windows":
        cwd = sdk
    else:
        cwd = work / "run"
        cwd.mkdir()
    for name in ("examples", "docs"):
        (cwd / name).symlink_to(source / name)

    wanted = [b for b in quick_starts(readme) if ("windows" in b[1].split()) == (platform == "windows")]
    if not wanted:
        print(f"quickstart_commands: {readme.name} has no quick start for {platform}", file=sys.stderr)
        return 1
    failed = 0
    count = 0
    for part, _, block in wanted:
        for line in block:
            command, comment = split_comment(line)
            status, out, shown = run(command, comment, cwd, env, emulator if platform == "windows" else "")
            count += 1
            if status != 0:
                failed += 1
                print(f"FAIL {part}: {shown}: exit {status}\n{out}", file=sys.stderr)
            else:
                print(f"ok   {part}: {shown}")
    if failed:
        print(f"quickstart_commands: {failed} of {count} commands of the quick starts failed", file=sys.stderr)
        return 1
    print(f"quickstart_commands: every command of the {platform} quick starts works ({count})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
