"""set_static and set_dhcp: what `netrova set-ip` and `set-dhcp` do, with the
same refusals, checks and confirmation."""

from __future__ import annotations

import ctypes
from typing import Callable, Optional

from . import _arguments, _blocking
from ._arguments import AddressText
from ._library import library
from ._records import DoneCallback, ErrorRecord, OutcomeRecord, SetOptions, sized, text
from .errors import E_ARGUMENT, E_CANCELLED, OK, Cancelled, LibraryError, SystemFailure, from_record
from .types import CHECK_CODES, RESULT_CODES, RESULT_FIRST, Check, Outcome, Result


def set_static(
    serial: int,
    address: AddressText,
    mask: AddressText,
    gateway: AddressText,
    *,
    timeout: float = 20.0,
    at: Optional[AddressText] = None,
    check: bool = True,
    dry_run: bool = False,
    off_link: bool = False,
) -> Outcome:
    """Gives the tracker ``serial`` a static address: checks the setting,
    finds the tracker, checks that ``address`` is free (unless ``check`` is
    False), sends the command and looks for the tracker at ``address`` for
    ``timeout`` seconds. ``at`` picks the tracker's current address when its
    serial answers from several; ``dry_run`` judges and fills the datagram
    without sending. Every finding is an Outcome (in-use, refused, ...); a
    failure to run raises (PortTaken, SystemFailure, ...), and Ctrl-C raises
    Cancelled, each with the outcome so far in ``outcome``. A setting whose address
    and gateway are both on no network of this host is refused (the
    tracker would be out of reach) unless ``off_link``; one to the address
    the tracker has is sent again and confirmed with the reason that the
    mask and gateway were sent, not seen."""
    number = _arguments.serial(serial)
    new = _arguments.address(address, "address")
    netmask = _arguments.address(mask, "mask")
    router = _arguments.address(gateway, "gateway")
    return _run(lambda api, options, handle, error: api.netrova_set_static_start(
        number, new, netmask, router, options, DoneCallback(), None, handle, error),
        lambda api, options, record: api.netrova_set_static(number, new, netmask, router, options, record),
        timeout, at, check, dry_run, off_link)


def set_dhcp(
    serial: int,
    *,
    timeout: float = 20.0,
    at: Optional[AddressText] = None,
    dry_run: bool = False,
) -> Outcome:
    """Tells the tracker ``serial`` to take its address by DHCP and looks for
    it for ``timeout`` seconds; otherwise as set_static."""
    number = _arguments.serial(serial)
    return _run(lambda api, options, handle, error: api.netrova_set_dhcp_start(
        number, options, DoneCallback(), None, handle, error),
        lambda api, options, record: api.netrova_set_dhcp(number, options, record),
        timeout, at, True, dry_run, False)


def _run(start: Callable, refusal: Callable, timeout: float, at: Optional[AddressText], check: bool,
         dry_run: bool, off_link: bool) -> Outcome:
    """Runs a started set call to its end, Ctrl-C cancelling it. Arguments
    that the start refuses are refused by the blocking call too, at once and
    with nothing sent, in words: that refusal is the outcome."""
    at_text = _arguments.optional_address(at, "at")  # kept alive for the call
    options = sized(
        SetOptions,
        timeout=_arguments.seconds(timeout, "timeout"),
        at=at_text,
        no_check=0 if check else 1,
        dry_run=1 if dry_run else 0,
        off_link=1 if off_link else 0,
    )
    api = library()
    record = sized(OutcomeRecord)
    handle = ctypes.c_void_p()
    error = ErrorRecord()
    status = start(api, ctypes.byref(options), ctypes.byref(handle), ctypes.byref(error))
    if status == E_ARGUMENT:
        refusal(api, ctypes.byref(options), ctypes.byref(record))
        return _outcome(record)
    if status != OK:
        raise from_record(error)
    try:
        finished = _blocking.run(lambda: api.netrova_set_wait(handle, -1, ctypes.byref(record)),
                                 lambda: api.netrova_set_cancel(handle))
    finally:
        api.netrova_set_free(handle)
    outcome = _outcome(record)
    failure = record.error
    if finished.interrupt is not None or outcome.result is Result.INTERRUPTED:
        cancelled = Cancelled(_sent_words("cancelled", outcome), code=E_CANCELLED, step=text(failure.step),
                              system_code=failure.system_code, outcome=outcome)
        if finished.interrupt is not None:
            _blocking.raise_interrupt(finished.interrupt, cancelled)
        raise cancelled
    if outcome.result is Result.NETWORK_ERROR:
        if failure.code:
            raise from_record(failure, outcome=outcome, message=outcome.reason or None)
        raise SystemFailure(outcome.reason or "the network could not be used", outcome=outcome)
    return outcome


def _sent_words(what: str, outcome: Outcome) -> str:
    if outcome.sends:
        return f"{what} after the command went out ({outcome.sends}x)"
    return f"{what}; nothing was sent"


def _outcome(record: OutcomeRecord) -> Outcome:
    index = record.result - RESULT_FIRST
    if not 0 <= index < len(RESULT_CODES):
        raise LibraryError(f"the library gave an unknown result {record.result}")
    size = min(record.datagram_size, len(record.datagram))
    count = max(0, min(record.address_count, len(record.addresses)))
    return Outcome(
        result=RESULT_CODES[index],
        serial=record.serial,
        address=text(record.address),
        sends=record.sends,
        datagram=bytes(record.datagram[:size]),
        reason=text(record.reason),
        from_address=text(getattr(record, "from")) or None,
        check=CHECK_CODES[record.check] if 0 <= record.check < len(CHECK_CODES) else Check.NONE,
        hardware=text(record.hardware) or None,
        addresses=tuple(text(record.addresses[i].value) for i in range(count)),
    )
