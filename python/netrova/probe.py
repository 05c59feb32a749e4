"""probe: does an address answer an ICMP echo request."""

from __future__ import annotations

import ctypes

from . import _arguments, _blocking
from ._arguments import AddressText
from ._library import library
from ._records import ErrorRecord, ProbeOptions, ProbeReport
from .errors import E_CANCELLED, OK, Cancelled, LibraryError, from_record
from .types import REACH_CODES, Reach


def probe(address: AddressText, seconds: float = 5.0) -> Reach:
    """Sends one echo request to ``address`` and waits up to ``seconds`` for
    the reply. Reach.ANSWERED or Reach.SILENT, or why no request could be
    sent (no route, refused by the system, no means to send ICMP). Ctrl-C
    ends the wait at once and raises netrova.Cancelled: a probe cut short is
    no evidence either way."""
    target = _arguments.address(address, "address")
    cancel = ctypes.c_int(0)
    options = ProbeOptions(seconds=_arguments.seconds(seconds, "seconds"), cancel=ctypes.pointer(cancel))
    report = ProbeReport()
    error = ErrorRecord()
    api = library()

    def stop() -> None:
        cancel.value = 1

    finished = _blocking.run(
        lambda: api.netrova_probe_report(target, ctypes.byref(options), ctypes.byref(report), ctypes.byref(error)),
        stop)
    if finished.interrupt is not None:
        _blocking.raise_interrupt(finished.interrupt, Cancelled("probe cancelled", code=E_CANCELLED))
    if finished.value != OK:
        raise from_record(error)
    if not 0 <= report.reach < len(REACH_CODES):
        raise LibraryError(f"the library answered the probe with an unknown reach {report.reach}")
    return REACH_CODES[report.reach]
