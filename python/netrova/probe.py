"""probe: does an address answer an ICMP echo request."""

from __future__ import annotations

import ctypes

from . import _arguments, _blocking, _cancel, _words
from ._arguments import AddressText
from ._library import library
from ._log import log
from ._records import NO_DONE_CALLBACK, ErrorRecord, ProbeOptions, ProbeReport as ProbeReportRecord, sized, text
from .errors import E_CANCELLED, OK, Cancelled, LibraryError, from_record
from .types import REACH_CODES, REACH_FIRST, ProbeReport


def probe(address: AddressText, seconds: float = 5.0, *, no_raw: bool = False,
          cancel: _cancel.Token = None) -> ProbeReport:
    """Sends one echo request to ``address``, a host address (not in
    0.0.0.0/8, not 224.0.0.0 or above: ArgumentError, as `netrova probe`
    refuses them), and waits up to ``seconds`` (at most 60) for the reply.

    The report's ``reach`` is Reach.ANSWERED (with ``rtt_ms``) or
    Reach.SILENT, or why no request could be sent (no route, refused by the
    system, no means to send ICMP), with ``reason`` and ``system_code``.
    ``no_raw`` uses the system's unprivileged echo even where a raw socket
    would open. ``cancel``, Ctrl-C and SIGTERM end the wait at once and raise
    netrova.Cancelled: a probe cut short is no evidence either way."""
    target = _arguments.host_address(address, "address")
    options = sized(ProbeOptions, seconds=_arguments.seconds(seconds, "seconds", _arguments.LONGEST_PROBE),
                    no_raw=1 if no_raw else 0)
    record = sized(ProbeReportRecord)
    error = ErrorRecord()
    api = library()
    with _cancel.Call(cancel) as running:
        if running.why is not None:
            raise Cancelled("probe cancelled; nothing was sent", why=running.why)
        handle = ctypes.c_void_p()
        if api.netrova_probe_start(target, ctypes.byref(options), NO_DONE_CALLBACK, None,
                                   ctypes.byref(handle), ctypes.byref(error)) != OK:
            raise from_record(error)
        started = _cancel.Handle()
        try:
            running.on_stop(started.guarded(lambda: api.netrova_probe_cancel(handle)))
            finished = _blocking.run(
                lambda: int(api.netrova_probe_wait(handle, -1, ctypes.byref(record), ctypes.byref(error))), running)
        finally:
            started.free(lambda: api.netrova_probe_free(handle))
    if running.why is not None or finished.value == E_CANCELLED:
        _blocking.raise_interrupt(finished.interrupt, Cancelled("probe cancelled", why=running.why or _cancel.CANCEL,
                                                                code=E_CANCELLED))
    if finished.value != OK:
        raise from_record(error)
    index = record.reach - REACH_FIRST
    if not 0 <= index < len(REACH_CODES):
        raise LibraryError(f"the library answered the probe with an unknown reach {record.reach}")
    report = ProbeReport(
        address=target.decode("ascii"),
        reach=REACH_CODES[index],
        rtt_ms=float(record.rtt_ms),
        reason=_words.reason(text(record.reason)),
        system_code=int(record.system_code),
    )
    log.info("probe %s: %s%s", report.address, report.reach.value, f" ({report.reason})" if report.reason else "")
    return report
