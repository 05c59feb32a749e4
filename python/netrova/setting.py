"""set_static and set_dhcp: what `netrova set-ip` and `set-dhcp` do, with the
same refusals, checks and confirmation."""

from __future__ import annotations

import ctypes
import dataclasses
import time
from typing import Any, Callable, List, Optional, Tuple

from . import _arguments, _blocking, _cancel, _words
from ._arguments import AddressText
from ._library import Library, library
from ._log import log
from ._records import NO_DONE_CALLBACK, ErrorRecord, OutcomeRecord, ProgressCallback, SetOptions, sized, text
from .errors import E_ARGUMENT, E_CANCELLED, OK, ArgumentError, Cancelled, LibraryError, SystemFailure, from_record
from .types import CHECK_CODES, RESULT_CODES, RESULT_FIRST, STAGE_CODES, Check, Outcome, Result, Stage

Progress = Optional[Callable[[Stage], None]]

# The parts of a set call, as the library runs them: the survey that finds the
# tracker (discovery requests 0.2 s apart, 8 at the least, 4 s at the most),
# the probe of a new static address (0.5 to 5 s), and after the command the
# tracker's time to act and the look for it where it should be.
SURVEY_SHORTEST = 1.6
SURVEY_LONGEST = 4.0
PROBE_SHORTEST = 0.5
PROBE_LONGEST = 5.0
ACT_SECONDS = 2.0
LOOK_SHORTEST = 1.0
_Call = Callable[[Library, Any, Any], int]
_Start = Callable[[Library, Any, Any, Any], int]


def set_static(
    serial: int,
    address: AddressText,
    mask: AddressText,
    gateway: Optional[AddressText],
    *,
    timeout: float = 20.0,
    at: Optional[AddressText] = None,
    check: bool = True,
    dry_run: bool = False,
    cancel: _cancel.Token = None,
    progress: Progress = None,
    off_link: bool = False,
) -> Outcome:
    """Gives the tracker ``serial`` a static address: checks the setting,
    finds the tracker, checks that ``address`` is free (unless ``check`` is
    False), sends the command and looks for the tracker at ``address``, all
    of it within ``timeout`` seconds from the call (see budget()).
    ``gateway`` None (or "", "0.0.0.0") means none.
    ``at`` picks the tracker's current address when its serial answers from
    several; ``dry_run`` judges and fills the datagram without sending;
    ``progress`` gets each Stage, on a thread of netrova's.

    Every finding is an Outcome (in-use, refused, ...). A tracker that
    answers at ``address`` already gets the whole setting again (its mask
    and gateway cannot be read back) and is ``confirmed`` once it answers
    there, the reason saying that the mask and gateway were sent, not seen.
    A setting whose address and gateway are both on no network of this host
    is refused (the tracker would be out of reach) unless ``off_link``. A
    failure to run raises (PortTaken, SystemFailure, ...); ``cancel`` (a
    CancelToken or any threading.Event), Ctrl-C and SIGTERM (see
    stop_on_sigterm) raise Cancelled, each with the outcome so far in
    ``outcome``."""
    number = _arguments.serial(serial)
    new = _arguments.address(address, "address")
    netmask = _arguments.address(mask, "mask")
    router = _arguments.gateway(gateway)
    what = f"static {new.decode()} {netmask.decode()} {router.decode()}"
    return _run(lambda api, options, handle, error: int(api.netrova_set_static_start(
        number, new, netmask, router, options, NO_DONE_CALLBACK, None, handle, error)),
        lambda api, options, record: int(api.netrova_set_static(number, new, netmask, router, options, record)),
        number, what, new.decode(), timeout, at, check, dry_run, cancel, progress, off_link)


def set_dhcp(
    serial: int,
    *,
    timeout: float = 20.0,
    at: Optional[AddressText] = None,
    dry_run: bool = False,
    cancel: _cancel.Token = None,
    progress: Progress = None,
) -> Outcome:
    """Tells the tracker ``serial`` to take its address by DHCP and looks for
    it, all of it within ``timeout`` seconds from the call; otherwise as
    set_static. A tracker that keeps its lease is ``same-address``."""
    number = _arguments.serial(serial)
    return _run(lambda api, options, handle, error: int(api.netrova_set_dhcp_start(
        number, options, NO_DONE_CALLBACK, None, handle, error)),
        lambda api, options, record: int(api.netrova_set_dhcp(number, options, record)),
        number, "dhcp", None, timeout, at, True, dry_run, cancel, progress, False)


def _run(start: _Start, refusal: _Call, serial: int, what: str, new: Optional[str], timeout: float,
         at: Optional[AddressText], check: bool, dry_run: bool, cancel: _cancel.Token, progress: Progress,
         off_link: bool) -> Outcome:
    """Runs a started set call to its end, a stop cancelling it. Arguments
    that the start refuses are refused by the blocking call too, at once and
    with nothing sent, in words: that refusal is the outcome."""
    began = time.monotonic()
    at_text = _arguments.optional_address(at, "at")  # kept alive for the call
    seconds = _arguments.seconds(timeout, "timeout", _arguments.LONGEST_TIMEOUT)
    probing = check and new is not None and not dry_run
    look, probe_seconds = budget(seconds, probing)
    failures: list[BaseException] = []
    reached: List[Stage] = []

    def on_stage(stage: int, _user: object) -> None:
        # On the library's calling thread, which no exception may reach.
        try:
            known = STAGE_CODES[stage] if 0 <= stage < len(STAGE_CODES) else None
            if known is not None:
                reached.append(known)
            if known is Stage.SENT:
                log.info("tracker %d: command sent (%s)", serial, what)
            if known is not None and progress is not None:
                progress(known)
        except BaseException as failure:
            failures.append(failure)

    stages = ProgressCallback(on_stage)  # lives until the call has returned
    options = sized(SetOptions, timeout=look, at=at_text, no_check=0 if check else 1,
                    dry_run=1 if dry_run else 0, progress=stages, off_link=1 if off_link else 0,
                    probe_seconds=probe_seconds)
    api = library()
    record = sized(OutcomeRecord)
    with _cancel.Call(cancel, deadline=began + seconds) as running:
        if running.why is not None:  # the library would look for the tracker first
            nothing = Outcome(Result.INTERRUPTED, serial, new or "", 0, b"", "cancelled before anything was sent")
            raise Cancelled("cancelled; nothing was sent", why=running.why, outcome=nothing)
        handle = ctypes.c_void_p()
        error = ErrorRecord()
        status = start(api, ctypes.byref(options), ctypes.byref(handle), ctypes.byref(error))
        if status == E_ARGUMENT:
            refusal(api, ctypes.byref(options), ctypes.byref(record))
            refused = _outcome(record, new)
            log.info("tracker %d: %s (%s)", serial, refused.result.value, refused.reason)
            return refused
        if status != OK:
            raise from_record(error)
        started = _cancel.Handle()
        try:
            running.on_stop(started.guarded(lambda: api.netrova_set_cancel(handle)))
            finished = _blocking.run(lambda: int(api.netrova_set_wait(handle, -1, ctypes.byref(record))), running)
        finally:
            started.free(lambda: api.netrova_set_free(handle))
    outcome = _outcome(record, new)
    if running.timed_out and running.why is None and outcome.result is Result.INTERRUPTED:
        outcome = _timed_out(outcome, seconds, reached[-1] if reached else Stage.LOOKING, dhcp=new is None)
    log.info("tracker %d: %s%s", serial, outcome.result.value, f" ({outcome.reason})" if outcome.reason else "")
    failure = record.error
    if running.why is not None or outcome.result is Result.INTERRUPTED:
        cancelled = Cancelled(_sent_words("cancelled", outcome), why=running.why or _cancel.INTERRUPT,
                              code=E_CANCELLED, step=text(failure.step), system_code=failure.system_code,
                              outcome=outcome)
        _blocking.raise_interrupt(finished.interrupt, cancelled)
    if failures:
        raise failures[0]
    if outcome.result is Result.NETWORK_ERROR:
        if failure.code:
            raise from_record(failure, outcome=outcome, message=outcome.reason or None)
        raise SystemFailure(outcome.reason or "the network could not be used", outcome=outcome)
    return outcome


def budget(timeout: float, probing: bool) -> Tuple[float, float]:
    """How a set call's ``timeout``, counted from the call, is shared: the
    seconds to look for the tracker after the command, and the probe's wait
    for an answer from the new address (when ``probing``). The probe gets
    what is left once the longest survey, the tracker's time to act and the
    shortest look are taken off, within its 0.5 to 5 s; the look gets what
    the shortest survey and that probe leave. The call is cancelled when the
    timeout runs out, whatever it is doing. A timeout shorter than the
    shortest survey, probe and look is refused: no check could run in it."""
    probe = PROBE_SHORTEST if probing else 0.0
    shortest = SURVEY_SHORTEST + probe + LOOK_SHORTEST
    if timeout < shortest:
        steps = "finding the tracker, probing the address" if probing else "finding the tracker"
        raise ArgumentError(f"timeout is at least {shortest:g} s ({steps} and looking for it after the command), "
                            f"not {timeout:g}", argument="timeout")
    if probing:
        probe = min(PROBE_LONGEST, max(PROBE_SHORTEST, timeout - SURVEY_LONGEST - ACT_SECONDS - LOOK_SHORTEST))
    return min(_arguments.LONGEST_TIMEOUT, timeout - SURVEY_SHORTEST - probe), probe


def _timed_out(outcome: Outcome, timeout: float, stage: Stage, *, dhcp: bool) -> Outcome:
    """The outcome of a call that its timeout cancelled: a command that went
    out is unconfirmed (it may yet act, but was not seen to; after a DHCP
    command where it is now is not known); before that, nothing was sent,
    and the result says how far the call had come."""
    if outcome.sends:
        return dataclasses.replace(outcome, result=Result.UNCONFIRMED, address="" if dhcp else outcome.address, reason=(
            f"the command went out ({outcome.sends}x); the tracker was not seen where it should be "
            f"within the timeout of {timeout:g} s"))
    if stage in (Stage.PROBING, Stage.OFF_LINK):
        return dataclasses.replace(outcome, result=Result.UNCHECKED, reason=(
            f"the timeout of {timeout:g} s ran out while the new address was checked; nothing was sent"))
    return dataclasses.replace(outcome, result=Result.NOT_FOUND, reason=(
        f"tracker {outcome.serial} was not found within the timeout of {timeout:g} s; nothing was sent"))


def _sent_words(what: str, outcome: Outcome) -> str:
    if outcome.sends:
        return f"{what} after the command went out ({outcome.sends}x)"
    return f"{what}; nothing was sent"


def _outcome(record: OutcomeRecord, new: Optional[str]) -> Outcome:
    index = record.result - RESULT_FIRST
    if not 0 <= index < len(RESULT_CODES):
        raise LibraryError(f"the library gave an unknown result {record.result}")
    size = min(record.datagram_size, len(record.datagram))
    count = max(0, min(record.address_count, len(record.addresses)))
    result = RESULT_CODES[index]
    from_address = text(getattr(record, "from")) or None
    reason = _words.reason(text(record.reason))
    # The library refuses a static address the tracker answers at already,
    # before anything is sent: the tracker is where it was asked to be.
    if result is Result.REFUSED and new is not None and from_address == new and record.sends == 0 and count == 0:
        result, reason = Result.ALREADY, ""
    return Outcome(
        result=result,
        serial=record.serial,
        address=text(record.address),
        sends=record.sends,
        datagram=bytes(record.datagram[:size]),
        reason=reason,
        from_address=from_address,
        check=CHECK_CODES[record.check] if 0 <= record.check < len(CHECK_CODES) else Check.NONE,
        hardware=text(record.hardware) or None,
        addresses=tuple(text(record.addresses[i].value) for i in range(count)),
    )
