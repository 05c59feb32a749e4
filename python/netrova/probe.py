"""probe: does an address answer an ICMP echo request."""

from __future__ import annotations

import ctypes

from . import _arguments, _blocking
from ._arguments import AddressText
from ._library import library
from ._records import DoneCallback, ErrorRecord, ProbeOptions, ProbeReport, sized
from .errors import E_CANCELLED, OK, Cancelled, LibraryError, from_record
from .types import REACH_CODES, REACH_FIRST, Reach


def probe(address: AddressText, seconds: float = 5.0) -> Reach:
    """Sends one echo request to ``address`` and waits up to ``seconds`` for
    the reply. Reach.ANSWERED or Reach.SILENT, or why no request could be
    sent (no route, refused by the system, no means to send ICMP). Ctrl-C
    ends the wait at once and raises netrova.Cancelled: a probe cut short is
    no evidence either way."""
    target = _arguments.address(address, "address")
    options = sized(ProbeOptions, seconds=_arguments.seconds(seconds, "seconds"))
    report = sized(ProbeReport)
    error = ErrorRecord()
    api = library()
    handle = ctypes.c_void_p()
    if api.netrova_probe_start(target, ctypes.byref(options), DoneCallback(), None, ctypes.byref(handle),
                               ctypes.byref(error)) != OK:
        raise from_record(error)
    try:
        finished = _blocking.run(
            lambda: api.netrova_probe_wait(handle, -1, ctypes.byref(report), ctypes.byref(error)),
            lambda: api.netrova_probe_cancel(handle))
    finally:
        api.netrova_probe_free(handle)
    if finished.interrupt is not None:
        _blocking.raise_interrupt(finished.interrupt, Cancelled("probe cancelled", code=E_CANCELLED))
    if finished.value != OK:
        raise from_record(error)
    index = report.reach - REACH_FIRST
    if not 0 <= index < len(REACH_CODES):
        raise LibraryError(f"the library answered the probe with an unknown reach {report.reach}")
    return REACH_CODES[index]
