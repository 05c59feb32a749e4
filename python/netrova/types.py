"""What netrova's calls return: records that serialise (to_dict gives plain
JSON values) and enums whose values are the command line's words."""

from __future__ import annotations

import dataclasses
import datetime
import enum
import sys
from dataclasses import dataclass, field
from typing import Any, Dict, Optional, Tuple

if sys.version_info >= (3, 11):
    from enum import StrEnum as StrEnum
else:  # the same behaviour before 3.11: a str whose str() is its value

    class StrEnum(str, enum.Enum):
        def __str__(self) -> str:
            return str(self.value)


def _plain(value: Any) -> Any:
    """One field as JSON has it: enums as their words, bytes as hex, times in
    ISO 8601, records as dicts, tuples as lists."""
    if isinstance(value, enum.Enum):
        return value.value
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).hex()
    if isinstance(value, datetime.datetime):
        return value.isoformat()
    if dataclasses.is_dataclass(value) and not isinstance(value, type):
        return {f.name: _plain(getattr(value, f.name)) for f in dataclasses.fields(value)}
    if isinstance(value, (list, tuple)):
        return [_plain(item) for item in value]
    return value


class Record:
    """The base of every record: to_dict() for json.dumps, a CSV row or a log."""

    def to_dict(self) -> Dict[str, Any]:
        """Every field by name, JSON-ready: enums as the command line's words,
        bytes as hex text, times in ISO 8601."""
        plain = _plain(self)
        assert isinstance(plain, dict)
        return plain


@dataclass(frozen=True)
class Tracker(Record):
    """A tracker that answered a discovery: its serial, the address it
    answered from, its status word, and its hardware (MAC) address where this
    host's neighbour table knows it (None otherwise)."""

    serial: int
    address: str
    status: int
    mac: Optional[str] = None


class Reach(StrEnum):
    """What a probe found; the value is the word the command line prints."""

    ANSWERED = "answered"  # an echo reply came from the address
    SILENT = "silent"  # the request went out; no reply came in time
    NO_ROUTE = "no-route"  # this host has no route to the address: nothing was sent
    CANNOT_SEND = "cannot-send"  # the system refused to send the request (a broadcast address, say)
    NO_MEANS = "no-means"  # no way to send ICMP from this process at all

    @property
    def can_probe(self) -> bool:
        """False where no request could be sent, so nothing is known."""
        return self in (Reach.ANSWERED, Reach.SILENT)


# The library's codes (NetrovaReach), in the order of its header, from
# REACH_FIRST; its last, cancelled, is raised as Cancelled.
REACH_FIRST = 200
REACH_CODES = (Reach.ANSWERED, Reach.SILENT, Reach.NO_ROUTE, Reach.CANNOT_SEND, Reach.NO_MEANS)
REACH_CANCELLED = REACH_FIRST + 5


@dataclass(frozen=True)
class ProbeReport(Record):
    """What probe found at ``address``: ``reach``, the round trip in
    milliseconds when it answered (0.0 otherwise), and for a probe that could
    not be sent why in words and the system's code (0 where none)."""

    address: str
    reach: Reach
    rtt_ms: float = 0.0
    reason: str = ""
    system_code: int = 0

    @property
    def answered(self) -> bool:
        return self.reach is Reach.ANSWERED


class Result(StrEnum):
    """The result of set_static and set_dhcp; the value is the command line's word."""

    CONFIRMED = "confirmed"  # the tracker answers at its new address, and no longer at its old one
    SAME_ADDRESS = "same-address"  # (DHCP) after its commands it answers, from 5 s after the last on, where it was
    UNCONFIRMED = "unconfirmed"  # the command went out; the tracker was not seen where it should be in time
    NOT_FOUND = "not-found"  # the tracker does not answer; nothing sent
    IN_USE = "in-use"  # the new address answers already; nothing sent
    REFUSED = "refused"  # the setting or the arguments are refused; nothing sent
    NETWORK_ERROR = "network-error"  # the tracker port or the network could not be used (raised)
    UNCHECKED = "unchecked"  # the check of the new address cannot run; nothing sent
    DRY_RUN = "dry-run"  # dry_run: the datagram is what would be sent; nothing sent
    INTERRUPTED = "interrupted"  # cancelled (raised as Cancelled); sends says whether the command went out
    ALREADY = "already"  # (static) the tracker answered at the new address before: nothing sent


# The library's codes (NetrovaSetResult), in the order of its header, from
# RESULT_FIRST; ALREADY has none (the package reads it from the library's
# refusal of a tracker's own address).
RESULT_FIRST = 100
RESULT_CODES = (
    Result.CONFIRMED,
    Result.SAME_ADDRESS,
    Result.UNCONFIRMED,
    Result.NOT_FOUND,
    Result.IN_USE,
    Result.REFUSED,
    Result.NETWORK_ERROR,
    Result.UNCHECKED,
    Result.DRY_RUN,
    Result.INTERRUPTED,
)


class Check(StrEnum):
    """Which check found the new address taken (with Result.IN_USE)."""

    NONE = "none"
    TRACKER = "tracker"  # another tracker answers a discovery from it
    PROBE = "probe"  # it answered the echo request
    ARP = "arp"  # a host answered ARP for it
    NEIGHBOUR = "neighbour"  # this host's neighbour table held a hardware address for it
    OWN = "own"  # it is an address of this host


CHECK_CODES = (Check.NONE, Check.TRACKER, Check.PROBE, Check.ARP, Check.NEIGHBOUR, Check.OWN)


class Stage(StrEnum):
    """How far a set_static or set_dhcp has come, for a progress callback."""

    LOOKING = "looking"  # looking for the tracker
    PROBING = "probing"  # checking the new address
    OFF_LINK = "off-link"  # the new address is on no network of this host: only the probe checks it
    SENT = "sent"  # a command went out
    WAITING = "waiting"  # looking for the tracker where it should be


STAGE_CODES = (Stage.LOOKING, Stage.PROBING, Stage.OFF_LINK, Stage.SENT, Stage.WAITING)


@dataclass(frozen=True)
class Outcome(Record):
    """What set_static or set_dhcp did.

    ``address`` is where the tracker is now, or was asked to be; ``sends`` how
    often the command went out; ``datagram`` the command (sent, or for a dry
    run) as bytes, which to_dict() gives as hex text; ``reason`` why, in words,
    for every result but confirmed, same-address, already and dry-run;
    ``from_address`` where the tracker answered before the command (None when
    unknown); ``check`` and ``hardware`` which check found the address taken
    and the hardware address it saw; ``addresses`` every address the serial
    answered from, when there were several."""

    result: Result
    serial: int
    address: str
    sends: int
    datagram: bytes
    reason: str
    from_address: Optional[str] = None
    check: Check = Check.NONE
    hardware: Optional[str] = None
    addresses: Tuple[str, ...] = field(default_factory=tuple)

    @property
    def ok(self) -> bool:
        """True where the tracker is where it was asked to be: confirmed,
        same-address and already."""
        return self.result in (Result.CONFIRMED, Result.SAME_ADDRESS, Result.ALREADY)


class EventKind(StrEnum):
    """A change that watch reports; the value is the command line's word."""

    APPEARED = "appeared"  # a serial at an address not seen before
    MOVED = "moved"  # a serial seen before, now at a new address instead of an old one
    STATUS = "status"  # a new status word
    GONE = "gone"  # no answer in gone_after rounds in a row
    IDLE = "idle"  # (an Idle) nothing changed for idle seconds


@dataclass(frozen=True)
class Event(Record):
    """One change seen by watch: the tracker as it is after the change (for
    gone, as it was last seen), the address it moved from, and when (UTC)."""

    kind: EventKind
    tracker: Tracker
    time: datetime.datetime
    moved_from: Optional[str] = None


@dataclass(frozen=True)
class Idle(Record):
    """What watch yields when nothing changed for its ``idle`` seconds: when
    (UTC), and the trackers it holds, in the order they appeared."""

    time: datetime.datetime
    trackers: Tuple[Tracker, ...] = ()
    kind: EventKind = EventKind.IDLE


class RowResult(StrEnum):
    """The end of one row of apply; the value is `netrova apply`'s word."""

    CONFIRMED = "confirmed"  # it answers at its planned address (DHCP: a new one), no longer where it was
    ALREADY = "already"  # it answered there before: nothing sent
    SAME_ADDRESS = "same-address"  # (DHCP) after its commands it answers, from 5 s on, where it was
    UNCONFIRMED = "unconfirmed"  # its command went out; it was not seen where it should be in time
    NOT_FOUND = "not-found"  # the serial does not answer (a plan error)
    IN_USE = "in-use"  # the planned address is taken: nothing sent
    REFUSED = "refused"  # the setting is refused, or the serial answers from several addresses (plan errors)
    FAILED = "failed"  # the command could not be sent, or a check could not run
    NOT_ATTEMPTED = "not-attempted"  # not sent: the run stopped first, or the tracker it waits for did not move


# The library's codes (NetrovaRowResult), in the order of its header, from ROW_RESULT_FIRST.
ROW_RESULT_FIRST = 300
ROW_RESULT_CODES = tuple(RowResult)


class Field(StrEnum):
    """The field of a row that a plan error is about."""

    NONE = "none"
    SERIAL = "serial"
    ADDRESS = "address"
    MASK = "mask"
    GATEWAY = "gateway"


FIELD_CODES = tuple(Field)


class ApplyEnd(StrEnum):
    """How a run of apply ended."""

    DONE = "done"  # every row has its end
    PLAN_REFUSED = "plan-refused"  # a plan error (rows with plan_error, or the report's reason): nothing sent
    NETWORK_ERROR = "network-error"  # the tracker port could not be had: nothing sent (raised)
    CANCELLED = "cancelled"  # cancelled before the plan was judged: nothing sent (raised)


# The library's codes (NetrovaApplyEnd), in the order of its header, from APPLY_END_FIRST.
APPLY_END_FIRST = 400
APPLY_END_CODES = tuple(ApplyEnd)


@dataclass(frozen=True)
class PlanRow(Record):
    """One row of a plan: ``serial`` to ``address``/``mask``/``gateway``
    (gateway None: none), or to DHCP (``dhcp``), where ``dhcp_at`` is where an
    earlier run saw it take its lease (a tracker still there is already)."""

    serial: int
    address: Optional[str] = None
    mask: Optional[str] = None
    gateway: Optional[str] = None
    dhcp: bool = False
    dhcp_at: Optional[str] = None


@dataclass(frozen=True)
class RowReport(Record):
    """The end of one row: ``result``; ``plan_error`` when this row's fault
    refused the plan, with the ``field`` at fault; where it answered before
    (``from_address``) and its planned address (``to``; a DHCP row: where it
    went); commands sent for it; the scratch address of a ring it moved
    through; which check found its address taken and what hardware it saw;
    the other tracker the reason names (0: none); ``reason`` in words ("" for
    confirmed and same-address)."""

    serial: int
    result: RowResult
    plan_error: bool
    field: Field
    from_address: Optional[str]
    to: Optional[str]
    sends: int
    scratch: Optional[str]
    check: Check
    hardware: Optional[str]
    other_serial: int
    reason: str

    @property
    def ok(self) -> bool:
        """True where the tracker is where the plan has it."""
        return self.result in (RowResult.CONFIRMED, RowResult.ALREADY, RowResult.SAME_ADDRESS)


@dataclass(frozen=True)
class Step(Record):
    """One command of the run, in order: it goes once step ``after`` (an
    index into the steps, None: none) has been confirmed."""

    row: int
    from_address: str
    to: Optional[str]
    to_scratch: bool
    after: Optional[int]
    datagram: bytes


@dataclass(frozen=True)
class ApplyReport(Record):
    """What apply did: how it ended, one RowReport per row of the plan in
    its order, the commands in their order, the rings of moves broken
    through ``scratch``, and a plan error of no row (the scratch address)."""

    end: ApplyEnd
    rows: Tuple[RowReport, ...]
    steps: Tuple[Step, ...]
    rings: int = 0
    scratch: Optional[str] = None
    reason: str = ""

    @property
    def ok(self) -> bool:
        """True where the run is done and every row is where the plan has it."""
        return self.end is ApplyEnd.DONE and all(row.ok for row in self.rows)
