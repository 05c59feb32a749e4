"""apply: a site plan of many trackers set in one run, as `netrova apply`
does: the whole plan judged before anything is sent, then the commands
in flight side by side, each confirmed."""

from __future__ import annotations

import csv
import ctypes
import dataclasses
import ipaddress
import math
import os
import time
from typing import Any, Callable, Iterable, List, Mapping, Optional, Sequence, Tuple, Union

from . import _arguments, _blocking, _cancel, _words
from ._library import library
from ._log import log
from ._records import (
    ApplyOptions,
    ApplyProgressCallback,
    ApplyStepRecord,
    ApplySummaryRecord,
    NO_DONE_CALLBACK,
    ErrorRecord,
    PlanRowRecord,
    RowOutcomeRecord,
    sized,
    sized_array,
    text,
)
from .errors import E_ARGUMENT, E_CANCELLED, OK, ArgumentError, Cancelled, LibraryError, from_record
from .types import (
    APPLY_END_CODES,
    APPLY_END_FIRST,
    ROW_RESULT_FIRST,
    CHECK_CODES,
    FIELD_CODES,
    ROW_RESULT_CODES,
    ApplyEnd,
    ApplyReport,
    Check,
    Field,
    PlanRow,
    RowReport,
    Step,
)

PlanSource = Union[str, "os.PathLike[str]", Iterable[Union[PlanRow, Mapping[str, Any], Any]]]
MOST_ROWS = 10000
_NO_STEP = ctypes.c_size_t(-1).value
DEFAULT_PARALLEL = 8

# The parts of a run, as the library runs them: the survey (1 s), the probes
# of the planned addresses (0.5 to 5 s each, `parallel` at a time), and after
# each command the tracker's time to act and the look for it.
SURVEY_SECONDS = 1.0
PROBE_SHORTEST = 0.5
PROBE_LONGEST = 5.0
ACT_SECONDS = 2.0
LOOK_SHORTEST = 1.0


def read_plan(path: Union[str, "os.PathLike[str]"]) -> List[PlanRow]:
    """The rows of a plan file as `netrova apply` reads it: CSV with a header
    naming serial, address, mask and gateway in any order (a dhcp_at column
    too, and others that are kept out of the way); "dhcp" as the address of a
    DHCP row; the mask dotted or as "/N"; an empty gateway or 0.0.0.0 for
    none; blank lines and lines that begin with '#' skipped."""
    with open(path, newline="", encoding="utf-8-sig") as plan:
        lines = [line for line in plan if line.strip() and not line.lstrip().startswith("#")]
    reader = csv.DictReader(lines)
    if reader.fieldnames is None:
        raise ArgumentError(f"the plan {os.fspath(path)!r} is empty: it needs a header naming serial, address, mask "
                            "and gateway", argument="plan")
    names = {name.strip().lower(): name for name in reader.fieldnames}
    if len(names) != len(reader.fieldnames):
        raise ArgumentError("the plan's header names a column twice", argument="plan")
    missing = [name for name in ("serial", "address", "mask", "gateway") if name not in names]
    if missing:
        raise ArgumentError(f"the plan's header has no column {missing[0]!r}", argument="plan")
    rows = []
    for number, record in enumerate(reader, start=2):
        cells = {key: (record.get(name) or "").strip() for key, name in names.items()}
        rows.append(_row(cells, f"plan line {number}"))
    return rows


def _decimal_serial(value: Any, what: str) -> int:
    if isinstance(value, str):
        if not value.isascii() or not value.isdigit():
            raise ArgumentError(f"{what} is a decimal serial, not {value!r}", argument=what)
        value = int(value)
    return _arguments.serial(value, what)


def _mask(value: Any, what: str) -> Any:
    if isinstance(value, str) and value.startswith("/"):
        bits = value[1:]
        if not bits.isascii() or not bits.isdigit() or not 0 <= int(bits) <= 32:
            raise ArgumentError(f"{what} is dotted or /0 to /32, not {value!r}", argument=what)
        return str(ipaddress.IPv4Network(f"0.0.0.0/{bits}").netmask)
    return value


def _row(given: Any, what: str) -> PlanRow:
    """A PlanRow from a PlanRow, another dataclass or a mapping with the same
    names (address "dhcp" meaning dhcp=True)."""
    if isinstance(given, PlanRow):
        fields: Mapping[str, Any] = dataclasses.asdict(given)
    elif dataclasses.is_dataclass(given) and not isinstance(given, type):
        fields = dataclasses.asdict(given)
    elif isinstance(given, Mapping):
        fields = given
    else:
        raise ArgumentError(f"{what} is a dict or a dataclass of serial, address, mask and gateway, not "
                            f"{type(given).__name__}", argument=what)
    if "serial" not in fields:
        raise ArgumentError(f"{what}.serial is missing", argument=f"{what}.serial")
    serial = _decimal_serial(fields["serial"], f"{what}.serial")
    address = fields.get("address")
    dhcp = bool(fields.get("dhcp")) or (isinstance(address, str) and address.strip().lower() == "dhcp")
    dhcp_at = fields.get("dhcp_at") or None
    if dhcp_at is not None:
        _arguments.address(dhcp_at, f"{what}.dhcp_at")
        dhcp_at = str(dhcp_at)
    if dhcp:
        return PlanRow(serial, dhcp=True, dhcp_at=dhcp_at)
    for name in ("address", "mask"):
        if fields.get(name) in (None, ""):
            raise ArgumentError(f"{what}.{name} is missing", argument=f"{what}.{name}")
    _arguments.address(address, f"{what}.address")
    mask = _mask(fields["mask"], f"{what}.mask")
    _arguments.address(mask, f"{what}.mask")
    gateway = fields.get("gateway") or None
    if gateway is not None:
        _arguments.address(gateway, f"{what}.gateway")
        gateway = str(gateway)
    return PlanRow(serial, str(address), str(mask), gateway)


def plan_rows(plan: PlanSource) -> List[PlanRow]:
    """The plan as PlanRows: read from a CSV path, or each row checked."""
    if isinstance(plan, (str, os.PathLike)):
        return read_plan(plan)
    rows = [_row(given, f"plan[{i}]") for i, given in enumerate(plan)]
    if len(rows) > MOST_ROWS:
        raise ArgumentError(f"a plan has at most {MOST_ROWS} rows, not {len(rows)}", argument="plan")
    return rows


def apply(
    plan: PlanSource,
    *,
    parallel: Optional[int] = None,
    scratch: Optional[str] = None,
    timeout: Optional[float] = None,
    dry_run: bool = False,
    cancel: _cancel.Token = None,
    progress: Optional[Callable[[int, int], None]] = None,
) -> ApplyReport:
    """Judges and applies ``plan`` (a CSV path, see read_plan, or rows: PlanRow,
    dicts or dataclasses with serial, address, mask, gateway, or dhcp=True):
    the whole plan is judged before anything is sent, and a plan with an
    error is refused whole (ApplyEnd.PLAN_REFUSED, the rows at fault with
    ``plan_error``). A row whose tracker answers at its address already is
    ``already``, with nothing sent, so a plan may be applied again. The
    commands go out at most ``parallel`` (1 to 1024; None: 256) at a time, each
    with 20 s to be confirmed; with ``timeout`` the whole run, from the call,
    within that many seconds (see budget()): the run is cut short when they
    have passed, a row whose command went out then unconfirmed, one whose
    command had not gone not-attempted. A ring of moves goes through
    ``scratch`` (None: a free address is searched). ``dry_run`` judges and
    orders without sending. ``progress(done, total)`` is called once the plan
    is judged (done 0) and as each row has its end, on a thread of netrova's.

    A stop (``cancel``, Ctrl-C, SIGTERM) sends no new command and watches the
    sent ones to their outcome (at most 30 s; a second stop cuts that short),
    then raises Cancelled with the report so far in ``report``. PortTaken and
    the like are raised as by the other calls."""
    began = time.monotonic()
    rows = plan_rows(plan)
    most = _arguments.count(parallel, "parallel", _arguments.MOST_PARALLEL)
    look, probe_seconds, deadline = 0.0, 0.0, None
    if timeout is not None:
        seconds = _arguments.seconds(timeout, "timeout", _arguments.LONGEST_TIMEOUT)
        look, probe_seconds = budget(seconds, sum(not row.dhcp for row in rows), most or DEFAULT_PARALLEL)
        deadline = began + seconds
    texts: List[Optional[bytes]] = []  # kept alive for the call

    def keep(value: Optional[str]) -> Optional[bytes]:
        encoded = None if value is None else value.encode("ascii")
        texts.append(encoded)
        return encoded

    records = sized_array(PlanRowRecord, len(rows))
    for record, row in zip(records, rows):
        record.serial = row.serial
        record.dhcp = 1 if row.dhcp else 0
        record.address = keep(row.address)
        record.mask = keep(row.mask)
        record.gateway = keep(row.gateway)
        record.dhcp_at = keep(row.dhcp_at)
    failures: List[BaseException] = []

    def on_progress(done: int, total: int, _user: object) -> None:
        try:
            if progress is not None:
                progress(int(done), int(total))
        except BaseException as failure:  # on the library's thread, which no exception may reach
            failures.append(failure)

    progressed = ApplyProgressCallback(on_progress)
    options = sized(
        ApplyOptions,
        parallel=most,
        scratch=keep(None if scratch is None else _arguments.address(scratch, "scratch").decode("ascii")),
        timeout=look,
        dry_run=1 if dry_run else 0,
        progress=progressed,
        probe_seconds=probe_seconds,
    )
    outcomes = sized_array(RowOutcomeRecord, len(rows))
    capacity = 2 * len(rows)  # a row moves twice at most: through the scratch address of its ring
    steps = sized_array(ApplyStepRecord, capacity)
    summary = sized(ApplySummaryRecord)
    api = library()
    with _cancel.Call(cancel, deadline=deadline) as running:
        if running.why is not None:  # the library would look for the trackers first
            raise Cancelled("apply cancelled; nothing was sent", why=running.why,
                            report=ApplyReport(ApplyEnd.CANCELLED, (), ()))
        handle = ctypes.c_void_p()
        error = ErrorRecord()
        status = int(api.netrova_apply_start(records, len(rows), ctypes.byref(options),
                                             NO_DONE_CALLBACK, None, ctypes.byref(handle), ctypes.byref(error)))
        if status == E_ARGUMENT:  # the blocking call says which argument, in words, with nothing sent
            api.netrova_apply(records, len(rows), ctypes.byref(options), outcomes, steps, capacity,
                              ctypes.byref(summary))
            raise ArgumentError(text(summary.reason) or "the library refused an argument", code=status)
        if status != OK:
            raise from_record(error)
        started = _cancel.Handle()
        try:
            running.on_stop(started.guarded(lambda: api.netrova_apply_stop(handle)),
                            again=started.guarded(lambda: api.netrova_apply_cancel(handle)),
                            at_deadline=started.guarded(lambda: api.netrova_apply_cancel(handle)))
            finished = _blocking.run(
                lambda: int(api.netrova_apply_wait(handle, -1, outcomes, steps, capacity, ctypes.byref(summary))),
                running)
        finally:
            started.free(lambda: api.netrova_apply_free(handle))
    if not 0 <= summary.end - APPLY_END_FIRST < len(APPLY_END_CODES):
        raise LibraryError(f"the library ended apply with an unknown end {summary.end}")
    report = _report(rows, outcomes, steps, summary, capacity)
    for ended in report.rows:
        if ended.sends:
            log.info("tracker %d: command sent (%s to %s, %dx)", ended.serial, ended.from_address,
                     ended.to or "dhcp", ended.sends)
        log.info("tracker %d: %s%s", ended.serial, ended.result.value, f" ({ended.reason})" if ended.reason else "")
    if running.why is not None or (report.end is ApplyEnd.CANCELLED and not running.timed_out):
        sent = sum(row.sends for row in report.rows)
        words = f"apply cancelled after {sent} commands went out" if sent else "apply cancelled; nothing was sent"
        _blocking.raise_interrupt(finished.interrupt, Cancelled(words, why=running.why or _cancel.CANCEL,
                                                                code=E_CANCELLED, report=report))
    if failures:
        raise failures[0]
    if report.end is ApplyEnd.NETWORK_ERROR:
        raise from_record(summary.error)
    return report


def budget(timeout: float, probed: int, parallel: int) -> Tuple[float, float]:
    """How a run's ``timeout``, counted from the call, is shared: the seconds
    each command has at the most to be confirmed, and each probe's wait for an answer
    from a planned address (``probed`` of them, ``parallel`` at a time). The
    probes share what is left once the survey, the tracker's time to act and
    the shortest look are taken off, each within 0.5 to 5 s. A timeout
    shorter than the survey, the shortest probes and look is refused."""
    rounds = math.ceil(probed / parallel)
    shortest = SURVEY_SECONDS + rounds * PROBE_SHORTEST + LOOK_SHORTEST
    if timeout < shortest:
        raise ArgumentError(f"timeout is at least {shortest:g} s for this plan (the survey, the probes of its "
                            f"addresses and a look for each tracker), not {timeout:g}", argument="timeout")
    probe = PROBE_SHORTEST
    if rounds:
        spare = (timeout - SURVEY_SECONDS - ACT_SECONDS - LOOK_SHORTEST) / rounds
        probe = min(PROBE_LONGEST, max(PROBE_SHORTEST, spare))
    # The deadline ends the run; the library's own look per command only
    # backs it up, so it is never the shorter.
    return min(_arguments.LONGEST_TIMEOUT, timeout - SURVEY_SECONDS), probe


def _report(rows: Sequence[PlanRow], outcomes: Any, steps: Any, summary: ApplySummaryRecord,
            capacity: int) -> ApplyReport:
    reports = []
    for row, o in zip(rows, outcomes):
        if not 0 <= o.result - ROW_RESULT_FIRST < len(ROW_RESULT_CODES):
            raise LibraryError(f"the library gave a row an unknown result {o.result}")
        reports.append(RowReport(
            serial=row.serial,
            result=ROW_RESULT_CODES[o.result - ROW_RESULT_FIRST],
            plan_error=bool(o.plan_error),
            field=FIELD_CODES[o.field] if 0 <= o.field < len(FIELD_CODES) else Field.NONE,
            from_address=text(getattr(o, "from")) or None,
            to=text(o.to) or None,
            sends=int(o.sends),
            scratch=text(o.scratch) or None if o.via_scratch else None,
            check=CHECK_CODES[o.check] if 0 <= o.check < len(CHECK_CODES) else Check.NONE,
            hardware=text(o.hardware) or None,
            other_serial=int(o.other_serial),
            reason=_words.reason(text(o.reason)),
        ))
    ordered = []
    for s in steps[:min(summary.step_count, capacity)]:
        size = min(s.datagram_size, len(s.datagram))
        ordered.append(Step(
            row=int(s.row),
            from_address=text(getattr(s, "from")),
            to=text(s.to) or None,
            to_scratch=bool(s.to_scratch),
            after=None if s.after == _NO_STEP else int(s.after),
            datagram=bytes(s.datagram[:size]),
        ))
    return ApplyReport(
        end=APPLY_END_CODES[summary.end - APPLY_END_FIRST],
        rows=tuple(reports),
        steps=tuple(ordered),
        rings=int(summary.rings),
        scratch=text(summary.scratch) or None,
        reason=_words.reason(text(summary.reason)),
    )
