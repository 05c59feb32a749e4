"""probe: does an address answer an ICMP echo request."""

from __future__ import annotations

import ctypes

from . import _arguments, _blocking, _cancel, _words
from ._arguments import AddressText
from ._library import library
from ._log import log
from ._records import ErrorRecord, ProbeOptions, ProbeReport as ProbeReportRecord, text
from .errors import E_CANCELLED, OK, Cancelled, LibraryError, from_record
from .types import REACH_CODES, ProbeReport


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
    flag = ctypes.c_int(0)
    options = ProbeOptions(seconds=_arguments.seconds(seconds, "seconds", _arguments.LONGEST_PROBE),
                           no_raw=1 if no_raw else 0, cancel=ctypes.pointer(flag))
    record = ProbeReportRecord()
    error = ErrorRecord()
    api = library()
    with _cancel.Call(cancel) as running:
        if running.why is not None:
            raise Cancelled("probe cancelled; nothing was sent", why=running.why)
        running.on_stop(_cancel.flag_stopper(flag))
        finished = _blocking.run(
            lambda: int(api.netrova_probe_report(target, ctypes.byref(options), ctypes.byref(record),
                                                 ctypes.byref(error))),
            running)
    if running.why is not None or finished.value == E_CANCELLED:
        _blocking.raise_interrupt(finished.interrupt, Cancelled("probe cancelled", why=running.why or _cancel.CANCEL,
                                                                code=E_CANCELLED))
    if finished.value != OK:
        raise from_record(error)
    if not 0 <= record.reach < len(REACH_CODES):
        raise LibraryError(f"the library answered the probe with an unknown reach {record.reach}")
    report = ProbeReport(
        address=target.decode("ascii"),
        reach=REACH_CODES[record.reach],
        rtt_ms=float(record.rtt_ms),
        reason=_words.reason(text(record.reason)),
        system_code=int(record.system_code),
    )
    log.info("probe %s: %s%s", report.address, report.reach.value, f" ({report.reason})" if report.reason else "")
    return report
