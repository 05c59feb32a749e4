"""discover: one round of discovery."""

from __future__ import annotations

import ctypes
import ipaddress
from typing import List, Optional, Tuple

from . import _arguments, _blocking, _cancel
from ._arguments import AddressText
from ._library import library
from ._records import NO_DONE_CALLBACK, DiscoverOptions, ErrorRecord, TrackerCallback, sized, text
from .errors import E_CANCELLED, OK, Cancelled, from_record
from .types import Tracker


def _by_address(tracker: Tracker) -> Tuple[int, int]:
    return (int(ipaddress.IPv4Address(tracker.address)), tracker.serial)


def discover(
    seconds: float = 2.0,
    interface: Optional[AddressText] = None,
    requests: Optional[int] = None,
    *,
    cancel: _cancel.Token = None,
) -> List[Tracker]:
    """Broadcasts a discovery request and listens for ``seconds`` (up to an
    hour): every tracker that answered, once per serial and address, sorted
    by address.

    ``interface`` is an interface name ("eth0") or an address this host
    holds, None for every interface; ``requests`` how many requests go out
    within the round (1 to 100; None: the library's default), doubled when
    the answers to the first ones show loss. Raises PortTaken when another
    program holds the tracker port, NoInterface, SystemFailure, and Cancelled
    when ``cancel`` is set, on Ctrl-C or SIGTERM (see stop_on_sigterm), with
    the trackers the library had reported."""
    options = sized(
        DiscoverOptions,
        seconds=_arguments.seconds(seconds, "seconds", _arguments.LONGEST_DISCOVERY),
        interface_name=_arguments.interface(interface),
        requests=_arguments.count(requests, "requests", _arguments.MOST_REQUESTS),
    )
    api = library()
    heard: List[Tracker] = []
    failures: List[BaseException] = []

    def on_tracker(record: "ctypes._Pointer[ctypes.Structure]", _user: object) -> None:
        # On a thread of the library, which no exception may reach: a
        # failure here is raised once the round has ended.
        try:
            found = record.contents
            heard.append(Tracker(found.serial, text(found.address), found.status, text(found.mac) or None))
        except BaseException as failure:
            failures.append(failure)

    callback = TrackerCallback(on_tracker)  # lives until the round's wait has returned
    with _cancel.Call(cancel) as running:
        if running.why is not None:
            raise Cancelled("discovery cancelled before it began", why=running.why, trackers=[])
        handle = ctypes.c_void_p()
        error = ErrorRecord()
        if api.netrova_discovery_start(ctypes.byref(options), callback, NO_DONE_CALLBACK, None,
                                       ctypes.byref(handle), ctypes.byref(error)) != OK:
            raise from_record(error)
        started = _cancel.Handle()
        try:
            running.on_stop(started.guarded(lambda: api.netrova_discovery_cancel(handle)))
            waited = ErrorRecord()
            finished = _blocking.run(lambda: int(api.netrova_discovery_wait(handle, -1, ctypes.byref(waited))), running)
        finally:
            started.free(lambda: api.netrova_discovery_free(handle))
    if failures:
        raise failures[0]
    trackers = sorted(heard, key=_by_address)
    if running.why is not None:
        _blocking.raise_interrupt(finished.interrupt, Cancelled("discovery cancelled", why=running.why,
                                                                code=E_CANCELLED, trackers=trackers))
    if finished.value != OK:
        if not waited.code:
            waited.code = finished.value
        raise from_record(waited, trackers=trackers)
    return trackers
