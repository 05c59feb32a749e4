"""netrova: find trackers on the local network, probe addresses and set
trackers' network addresses, one or a whole plan, through the Kestor_Netrova
configuration API.

    import netrova
    for tracker in netrova.discover():
        print(tracker.serial, tracker.address)
    outcome = netrova.set_static(70001, "192.168.0.60", "255.255.255.0", "192.168.0.1")
    print(outcome.result)                   # "confirmed", "already", "in-use", ...
    report = netrova.apply("site.csv")      # a RowReport per row

What a call finds is a value (an Outcome, a ProbeReport, an ApplyReport),
each with to_dict() for JSON; a call that cannot run raises a netrova.Error.
Every call takes ``cancel=`` (a netrova.CancelToken or any threading.Event);
that, Ctrl-C on any thread's call, and SIGTERM once stop_on_sigterm() is
installed end the call and raise netrova.Cancelled (a BaseException, as
KeyboardInterrupt is) with the outcome so far. Calls may be made from several
threads at once, in a child process after fork, and from asyncio
(netrova.aio). The logger "netrova" logs each command sent and each outcome
at INFO, and datagrams at DEBUG within tracing().

The library is looked for at the path given to netrova.load() or in
NETROVA_LIBRARY, else as the installed libkestor_netrova.so.5, else in a
build of the source tree (on Windows: Kestor_Netrova_Config.dll, by name)."""

from . import _cancel
from ._cancel import CancelToken, stop_on_sigterm
from ._library import load
from .applying import apply, read_plan
from .discovery import discover
from .errors import (
    ArgumentError,
    Cancelled,
    Error,
    LibraryError,
    NoInterface,
    PortTaken,
    SystemFailure,
)
from .probe import probe
from .setting import set_dhcp, set_static
from .tracing import Datagram, DatagramKind, tracing
from .types import (
    ApplyEnd,
    ApplyReport,
    Check,
    Event,
    EventKind,
    Field,
    Idle,
    Outcome,
    PlanRow,
    ProbeReport,
    Reach,
    Result,
    RowReport,
    RowResult,
    Stage,
    Step,
    Tracker,
)
from .watching import watch

__version__ = "5.0.0.1"

# Ctrl-C stops the calls of every thread, not only the main thread's.
_cancel.chain_sigint()


def version() -> str:
    """The library's version, "5.0.0.1"."""
    from ._library import library

    return str(library().netrova_version().decode("ascii", errors="replace"))


__all__ = [
    "ApplyEnd",
    "ApplyReport",
    "ArgumentError",
    "CancelToken",
    "Cancelled",
    "Check",
    "Datagram",
    "DatagramKind",
    "Error",
    "Event",
    "EventKind",
    "Field",
    "Idle",
    "LibraryError",
    "NoInterface",
    "Outcome",
    "PlanRow",
    "PortTaken",
    "ProbeReport",
    "Reach",
    "Result",
    "RowReport",
    "RowResult",
    "Stage",
    "Step",
    "SystemFailure",
    "Tracker",
    "apply",
    "discover",
    "load",
    "probe",
    "read_plan",
    "set_dhcp",
    "set_static",
    "stop_on_sigterm",
    "tracing",
    "version",
    "watch",
]
