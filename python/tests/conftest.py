"""What the tests share: the library under test, the sandbox LAN they run in,
trackers added to it, and a program holding the tracker port.

Everything that sends runs inside a sandbox LAN (scripts/sandbox-lan run ...
-- python3 -m pytest ...); NETROVA_LIBRARY names the built library."""

from __future__ import annotations

import contextlib
import ctypes
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

import netrova  # noqa: E402

TRACKER_PORT = 40975


def pytest_configure(config):
    if not os.environ.get("NETROVA_LAN"):
        pytest.exit("these tests send: run them inside a sandbox LAN (scripts/sandbox-lan run ... -- python3 -m pytest)",
                    returncode=2)


def _exported(name: str) -> bool:
    path = os.environ.get("NETROVA_LIBRARY")
    try:
        return hasattr(ctypes.CDLL(path) if path else netrova._library.library()._handle, name)
    except (OSError, netrova.Error):
        return True  # not a missing function: let the test fail on the load


def requires(*names: str):
    """Skips a test only when the library lacks one of the API's functions."""
    missing = [name for name in names if not _exported(name)]
    return pytest.mark.skipif(bool(missing), reason="the library has no " + ", ".join(missing) + " yet")


def lan_address() -> str:
    return os.environ.get("NETROVA_LAN_HOST", "192.168.0.20")


class Sandbox:
    """The LAN this run is in: trackers added to it, and their logs."""

    def __init__(self) -> None:
        self.script = os.environ["NETROVA_SANDBOX_LAN"]
        self.prefix = os.environ["NETROVA_LAN"]

    def add_tracker(self, arguments: str) -> Path:
        """Starts one more tracker-sim; its log once it is ready."""
        done = subprocess.run([self.script, "tracker", self.prefix, arguments], check=True,
                              stdout=subprocess.PIPE, text=True, timeout=60)
        return Path(done.stdout.strip().splitlines()[-1])


@pytest.fixture(scope="session")
def sandbox() -> Sandbox:
    return Sandbox()


def wait_for_line(log: Path, pattern: str, seconds: float = 10.0) -> str:
    """The first line of a simulator's log that matches, waited for up to
    ``seconds``; fails the test when none comes."""
    deadline = time.monotonic() + seconds
    matcher = re.compile(pattern)
    while True:
        if log.exists():
            for line in log.read_text(errors="replace").splitlines():
                if matcher.search(line):
                    return line
        if time.monotonic() > deadline:
            pytest.fail(f"no line matching {pattern!r} in {log} within {seconds} s")
        time.sleep(0.02)


@contextlib.contextmanager
def port_held():
    """Another program's socket on the tracker port, for as long as the block runs."""
    holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        holder.bind(("0.0.0.0", TRACKER_PORT))
        yield
    finally:
        holder.close()


def port_free() -> bool:
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        probe.bind(("0.0.0.0", TRACKER_PORT))
        return True
    except OSError:
        return False
    finally:
        probe.close()


@contextlib.contextmanager
def interrupt_after(seconds: float):
    """Ctrl-C, as SIGINT to this process, ``seconds`` into the block; never
    once the block has ended."""
    timer = threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        yield
    finally:
        timer.cancel()
