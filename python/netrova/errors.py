"""The exceptions of netrova: one family, netrova.Error, for a call that could
not run, and netrova.Cancelled for a call that was stopped. What a call found
(in-use, refused, ...) is an Outcome, not an exception."""

from __future__ import annotations

import ctypes
import os
import sys
from typing import TYPE_CHECKING, Any, Dict, List, Optional

from ._records import ErrorRecord, text

if TYPE_CHECKING:
    from .types import ApplyReport, Outcome, Tracker

# The library's statuses (NetrovaStatus): whether a call could run.
OK = 0
E_ARGUMENT = 1
E_PORT_TAKEN = 2
E_NO_INTERFACE = 3
E_SYSTEM = 4
E_CANCELLED = 5
E_TIMEOUT = 6
E_IN_CALLBACK = 7


def _details(code: Optional[int], step: str, system_code: int) -> str:
    """" (code 2, step 'bind', system code 98)": what a rig's log needs
    beside the words."""
    parts = []
    if code is not None:
        parts.append(f"code {code}")
    if step:
        parts.append(f"step {step!r}")
    if system_code:
        parts.append(f"system code {system_code}")
    return f" ({', '.join(parts)})" if parts else ""


class Error(Exception):
    """A netrova call could not run.

    ``message`` is the words, ``code`` the library's code (None where the
    library was not reached), ``step`` the step that failed ("bind", "send",
    ...; "" where none), ``system_code`` the system's error code of that step
    (errno on Linux, Winsock's on Windows; 0 where none), also as ``errno``
    and its words as ``strerror``, as an OSError has them (None where there
    is no code), and ``outcome`` what a set_static or set_dhcp that failed had
    done, None for other calls. str() gives the words with code, step and
    system code."""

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
        self.message = message
        self.code = code
        self.step = step
        self.system_code = system_code
        self.errno: Optional[int] = system_code or None
        self.strerror: Optional[str] = _strerror(system_code)
        self.outcome = outcome

    def __str__(self) -> str:
        return self.message + _details(self.code, self.step, self.system_code)

    def __repr__(self) -> str:
        return (f"{type(self).__name__}({self.message!r}, code={self.code!r}, step={self.step!r}, "
                f"system_code={self.system_code!r})")

    def to_dict(self) -> Dict[str, Any]:
        """The failure for a JSON log: its kind, words, code, step, system code
        and the outcome so far (None where none)."""
        return {
            "error": type(self).__name__,
            "message": self.message,
            "code": self.code,
            "step": self.step,
            "system_code": self.system_code,
            "outcome": self.outcome.to_dict() if self.outcome is not None else None,
        }


class LibraryError(Error):
    """The library cannot be loaded, or lacks a function of the API."""


class ArgumentError(Error, ValueError):
    """An argument is refused: ``argument`` names it ("serial", "gateway",
    "requests", ...), and the words say what it must be."""

    def __init__(self, message: str, *, argument: str = "", **kwargs: Any) -> None:
        super().__init__(message, **kwargs)
        self.argument = argument

    def __repr__(self) -> str:
        return f"{type(self).__name__}({self.message!r}, argument={self.argument!r})"


class ArgumentTypeError(ArgumentError, TypeError):
    """An argument of the wrong type (a str where a serial's int belongs)."""


class PortTaken(Error):
    """Another program holds the tracker port, UDP 40975."""


class NoInterface(Error):
    """No interface of this host has the name or address asked for."""


class SystemFailure(Error):
    """The system refused a step: ``step`` and ``system_code`` say which."""


class Cancelled(KeyboardInterrupt):
    """The call was stopped: by its ``cancel`` token, by Ctrl-C or by SIGTERM
    (see stop_on_sigterm). A BaseException, as KeyboardInterrupt is (and a
    KeyboardInterrupt too), so that ``except Exception`` does not swallow it.

    ``why`` says what stopped it ("cancel", "interrupt", "SIGTERM"). For
    set_static and set_dhcp ``outcome`` says what had gone out (its ``sends``,
    ``from_address``); for discover ``trackers`` holds those heard before the
    stop; for apply ``report`` the rows as far as they came."""

    def __init__(
        self,
        message: str,
        *,
        why: str = "interrupt",
        code: Optional[int] = E_CANCELLED,
        step: str = "",
        system_code: int = 0,
        outcome: Optional[Outcome] = None,
        trackers: Optional[List[Tracker]] = None,
        report: Optional[ApplyReport] = None,
    ) -> None:
        super().__init__(message)
        self.message = message
        self.why = why
        self.code = code
        self.errno: Optional[int] = system_code or None
        self.step = step
        self.system_code = system_code
        self.outcome = outcome
        self.trackers = trackers
        self.report = report

    @property
    def sends(self) -> int:
        """How often the command of the stopped call had gone out (0: never)."""
        if self.outcome is not None:
            return self.outcome.sends
        if self.report is not None:
            return sum(row.sends for row in self.report.rows)
        return 0

    @property
    def from_address(self) -> Optional[str]:
        """Where the tracker of a stopped set_static or set_dhcp answered before."""
        return self.outcome.from_address if self.outcome is not None else None

    def __str__(self) -> str:
        return f"{self.message} (by {self.why})" + _details(self.code, self.step, self.system_code)

    def __repr__(self) -> str:
        return f"Cancelled({self.message!r}, why={self.why!r}, sends={self.sends})"

    def to_dict(self) -> Dict[str, Any]:
        return {
            "error": "Cancelled",
            "message": self.message,
            "why": self.why,
            "code": self.code,
            "step": self.step,
            "system_code": self.system_code,
            "sends": self.sends,
            "outcome": self.outcome.to_dict() if self.outcome is not None else None,
            "trackers": [t.to_dict() for t in self.trackers] if self.trackers is not None else None,
            "report": self.report.to_dict() if self.report is not None else None,
        }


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
    words = ctypes.create_string_buffer(256)
    api.netrova_error_text(ctypes.byref(record), words, len(words))
    return words.value.decode("utf-8", errors="replace")


def from_record(
    record: ErrorRecord,
    *,
    outcome: Optional[Outcome] = None,
    trackers: Optional[List[Tracker]] = None,
    message: Optional[str] = None,
) -> BaseException:
    """The exception for a failure the library reported, in ``message`` or in
    words of its own."""
    code, step, system_code = record.code, text(record.step), record.system_code
    where = f" at the step {step!r}" if step else ""
    if code == E_CANCELLED:
        return Cancelled(message or "cancelled", code=code, step=step, system_code=system_code, outcome=outcome,
                         trackers=trackers)
    fields: Dict[str, Any] = dict(code=code, step=step, system_code=system_code, outcome=outcome)
    if code == E_PORT_TAKEN:
        return PortTaken(message or "UDP port 40975 is already in use by another program", **fields)
    if code == E_NO_INTERFACE:
        return NoInterface(message or "no interface of this host has the name or address asked for", **fields)
    if code == E_ARGUMENT:
        return ArgumentError(message or f"the library refused an argument{where}", **fields)
    words = message or _library_words(record) or f"the system refused the call{where}{_system_words(system_code)}"
    return SystemFailure(words, **fields)
