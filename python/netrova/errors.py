"""The exceptions of netrova: one family, netrova.Error, for a call that could
not run. What a call found (in-use, refused, ...) is an Outcome, not an
exception."""

from __future__ import annotations

import ctypes
import os
import sys
from typing import TYPE_CHECKING, List, Optional

from ._records import ErrorRecord, text

if TYPE_CHECKING:
    from .types import Outcome, Tracker

# The library's statuses (NetrovaStatus): whether a call could run.
OK = 0
E_ARGUMENT = 1
E_PORT_TAKEN = 2
E_NO_INTERFACE = 3
E_SYSTEM = 4
E_CANCELLED = 5
E_TIMEOUT = 6
E_IN_CALLBACK = 7


class Error(Exception):
    """A netrova call could not run.

    ``code`` is the library's code (None where the library was not reached),
    ``step`` the step that failed ("bind", "send", ...; "" where none),
    ``system_code`` the system's error code of that step (errno on Linux,
    Winsock's on Windows; 0 where none), also as ``errno`` and its words as
    ``strerror``, as an OSError has them (None where there is no code), and
    ``outcome`` what a set_static or set_dhcp that failed had done, None for
    other calls."""

    def __init__(
        self,
        message: str,
        *,
        code: Optional[int] = None,
        step: str = "",
        system_code: int = 0,
        outcome: Optional[Outcome] = None,
    ) -> None:
        super().__init__(message)
        self.code = code
        self.step = step
        self.system_code = system_code
        self.errno: Optional[int] = system_code or None
        self.strerror: Optional[str] = _strerror(system_code)
        self.outcome = outcome


class LibraryError(Error):
    """The library cannot be loaded, or lacks a function of the API."""


class ArgumentError(Error, ValueError):
    """The library refused an argument (out of range, not dotted decimal)."""


class PortTaken(Error):
    """Another program holds the tracker port, UDP 40975."""


class NoInterface(Error):
    """No interface of this host has the name or address asked for."""


class SystemFailure(Error):
    """The system refused a step: ``step`` and ``system_code`` say which."""


class Cancelled(Error, KeyboardInterrupt):
    """The call was cancelled, by Ctrl-C (so this is a KeyboardInterrupt too).

    For set_static and set_dhcp ``outcome`` says what had gone out (its
    ``sends``); for discover ``trackers`` holds those heard before the cancel."""

    def __init__(self, message: str, *, trackers: Optional[List[Tracker]] = None, **kwargs) -> None:
        super().__init__(message, **kwargs)
        self.trackers = trackers


def _strerror(system_code: int) -> Optional[str]:
    if not system_code:
        return None
    if sys.platform == "win32":
        return None  # a Winsock code: Python's strerror knows only the C runtime's
    return os.strerror(system_code)


def _system_words(system_code: int) -> str:
    if not system_code:
        return ""
    if sys.platform == "win32":
        return f" (system error {system_code})"
    return f" (system error {system_code}: {os.strerror(system_code)})"


def _library_words(record: ErrorRecord) -> str:
    """The library's own words for a failed step of its engine, "" where it
    has none."""
    from ._library import library

    api = library()
    if not api.has("netrova_error_text"):
        return ""
    text = ctypes.create_string_buffer(256)
    api.netrova_error_text(ctypes.byref(record), text, len(text))
    return text.value.decode("utf-8", errors="replace")


def from_record(
    record: ErrorRecord,
    *,
    outcome: Optional[Outcome] = None,
    trackers: Optional[List[Tracker]] = None,
    message: Optional[str] = None,
) -> Error:
    """The exception for a failure the library reported, in ``message`` or in
    words of its own."""
    code, step, system_code = record.code, text(record.step), record.system_code
    where = f" at the step {step!r}" if step else ""
    fields = dict(code=code, step=step, system_code=system_code, outcome=outcome)
    if code == E_PORT_TAKEN:
        return PortTaken(message or "UDP port 40975 is already in use by another program", **fields)
    if code == E_NO_INTERFACE:
        return NoInterface(message or "no interface of this host has the name or address asked for", **fields)
    if code == E_CANCELLED:
        return Cancelled(message or "cancelled", trackers=trackers, **fields)
    if code == E_ARGUMENT:
        return ArgumentError(message or f"the library refused an argument{where}", **fields)
    words = message or _library_words(record) or f"the system refused the call{where}{_system_words(system_code)}"
    return SystemFailure(words, **fields)
