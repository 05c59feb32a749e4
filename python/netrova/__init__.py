"""netrova: find trackers on the local network, probe addresses and set a
tracker's network address, through the Kestor_Netrova configuration API.

    import netrova
    for tracker in netrova.discover():
        print(tracker.serial, tracker.address)
    outcome = netrova.set_static(70001, "192.168.0.60", "255.255.255.0", "192.168.0.1")
    print(outcome.result.value)             # "confirmed", "in-use", ...

What a call finds is a value (an Outcome's result, a Reach); a call that
cannot run raises a netrova.Error. Ctrl-C during discover, set_static or
watch cancels the library's call and raises netrova.Cancelled, which is a
KeyboardInterrupt too. Every call may be made from several threads at once,
and in a child process after fork.

The library is looked for at the path given to netrova.load() or in
NETROVA_LIBRARY, else as the installed libkestor_netrova.so.5, else in a
build of the source tree (on Windows: Kestor_Netrova_Config.dll, by name)."""

from ._library import load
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
from .types import Check, Event, EventKind, Outcome, Reach, Result, Tracker
from .watching import watch

__version__ = "5.0.0.1"


def version() -> str:
    """The library's version, "5.0.0.1"."""
    from ._library import library

    return library().netrova_version().decode("ascii", errors="replace")


__all__ = [
    "ArgumentError",
    "Cancelled",
    "Check",
    "Datagram",
    "DatagramKind",
    "Error",
    "Event",
    "EventKind",
    "LibraryError",
    "NoInterface",
    "Outcome",
    "PortTaken",
    "Reach",
    "Result",
    "SystemFailure",
    "Tracker",
    "discover",
    "load",
    "probe",
    "set_dhcp",
    "set_static",
    "tracing",
    "version",
    "watch",
]
