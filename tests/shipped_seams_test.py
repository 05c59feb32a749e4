#!/usr/bin/env python3
"""The shared libraries that ship carry no test seam, read from their code:

- no symbol of a test's own (a ForTesting function, anything of the tests'
  namespace netrova::test, such as the fault implementations of
  tests/support) in the symbol table;
- no function of the engine (CSockServer) calls or jumps to such a symbol;
- the engine's takes of a record wait for nothing: a take runs under the
  record lock that the receive thread needs, and a wait there (a hold of the
  take) is what a seam that holds a slow consumer looks like;
- no NETROVA_TEST_ text, the name of an environment setting a host could make.

shipped_seams_test.py NM OBJDUMP DIRECTORY   (the build's bin/: every .so and .dll in it)
"""
import pathlib
import re
import subprocess
import sys

# Names of symbols that belong to tests alone.
TEST_SYMBOL = re.compile(r"ForTesting|netrova::test::|FaultyEngineIo|RefusingThreadStarter")
# Calls that wait: the library's own event wait and the systems' waits and sleeps.
WAITING_CALL = re.compile(
    r"netrova::platform::WaitAny|WaitForSingleObject|WaitForMultipleObjects|\bSleep(Ex)?\b"
    r"|pthread_cond_(timed)?wait|nanosleep|usleep|\bpoll\b|\bselect\b")
ENGINE_FUNCTION = re.compile(r"^CSockServer::")
TAKE_FUNCTION = re.compile(r"^CSockServer::Take")

FUNCTION_START = re.compile(r"^[0-9a-f]+ <(.+)>:$")
# Every symbol an instruction names: "call 1234 <f(int)>", "call *0x0(%rip) # 5678 <__imp_f>".
NAMED_TARGET = re.compile(r"<([^<>]*(?:<[^<>]*>[^<>]*)*)>")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def symbols(nm, library):
    return [line.split(" ", 2)[-1] for line in run(nm, "-C", str(library)).splitlines() if line.strip()]


def functions(objdump, library):
    """{demangled function name: [names its instructions refer to]}"""
    found = {}
    current = None
    for line in run(objdump, "-d", "-C", "--no-show-raw-insn", str(library)).splitlines():
        start = FUNCTION_START.match(line)
        if start:
            current = found.setdefault(start.group(1), [])
            continue
        if current is not None and ("call" in line or "jmp" in line):
            for name in NAMED_TARGET.findall(line):
                current.append(re.sub(r"\+0x[0-9a-f]+$", "", name).removeprefix("__imp_"))
    return found


def findings(nm, objdump, library):
    found = []
    for name in symbols(nm, library):
        if TEST_SYMBOL.search(name):
            found.append(f"a test's symbol: {name}")
    code = functions(objdump, library)
    engine = {name: targets for name, targets in code.items() if ENGINE_FUNCTION.search(name)}
    if not engine:
        found.append("no code of CSockServer found: nothing checked")
    for name, targets in sorted(engine.items()):
        for target in sorted(set(targets)):
            if TEST_SYMBOL.search(target):
                found.append(f"{name} calls a test's symbol: {target}")
            if TAKE_FUNCTION.search(name) and WAITING_CALL.search(target):
                found.append(f"{name} waits under the record lock: {target}")
    if b"NETROVA_TEST_" in library.read_bytes():
        found.append("the text NETROVA_TEST_")
    return found


def main():
    nm, objdump, directory = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    libraries = sorted(p for p in directory.iterdir()
                       if p.is_file() and not p.is_symlink() and (p.suffix == ".dll" or ".so" in p.name))
    if not libraries:
        sys.exit(f"no shared library in {directory}")
    failed = False
    for library in libraries:
        seen = findings(nm, objdump, library)
        print(f"{library.name}: {'no test seam' if not seen else ''}")
        for finding in seen:
            print(f"  {finding}")
        failed = failed or bool(seen)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
