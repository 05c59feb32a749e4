"""What netrova's calls return."""

from __future__ import annotations

import datetime
import enum
from dataclasses import dataclass, field
from typing import Optional, Tuple


@dataclass(frozen=True)
class Tracker:
    """A tracker that answered a discovery: its serial, the address it
    answered from, its status word, and its hardware (MAC) address where this
    host's neighbour table knows it (None otherwise)."""

    serial: int
    address: str
    status: int
    mac: Optional[str] = None


class Reach(enum.Enum):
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


# The library's codes (NetrovaReach), in the order of its header, from REACH_FIRST.
REACH_FIRST = 200
REACH_CODES = (Reach.ANSWERED, Reach.SILENT, Reach.NO_ROUTE, Reach.CANNOT_SEND, Reach.NO_MEANS)
REACH_CANCELLED = REACH_FIRST + 5


class Result(enum.Enum):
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


# The library's codes (NetrovaSetResult), in the order of its header, from RESULT_FIRST.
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


class Check(enum.Enum):
    """Which check found the new address taken (with Result.IN_USE)."""

    NONE = "none"
    TRACKER = "tracker"  # another tracker answers a discovery from it
    PROBE = "probe"  # it answered the echo request
    ARP = "arp"  # a host answered ARP for it
    NEIGHBOUR = "neighbour"  # this host's neighbour table held a hardware address for it
    OWN = "own"  # it is an address of this host


CHECK_CODES = (Check.NONE, Check.TRACKER, Check.PROBE, Check.ARP, Check.NEIGHBOUR, Check.OWN)


@dataclass(frozen=True)
class Outcome:
    """What set_static or set_dhcp did.

    ``address`` is where the tracker is now, or was asked to be; ``sends`` how
    often the command went out; ``datagram`` the command (sent, or for a dry
    run); ``reason`` why, in words, for every result but confirmed and
    same-address; ``from_address`` where the tracker answered before the
    command (None when unknown); ``check`` and ``hardware`` which check found
    the address taken and the hardware address it saw; ``addresses`` every
    address the serial answered from, when there were several."""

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
        """True for confirmed and same-address."""
        return self.result in (Result.CONFIRMED, Result.SAME_ADDRESS)


class EventKind(enum.Enum):
    """A change that watch reports; the value is the command line's word."""

    APPEARED = "appeared"  # a serial at an address not seen before
    MOVED = "moved"  # a serial seen before, now at a new address instead of an old one
    STATUS = "status"  # a new status word
    GONE = "gone"  # no answer in 3 rounds in a row


@dataclass(frozen=True)
class Event:
    """One change seen by watch: the tracker as it is after the change (for
    gone, as it was last seen), the address it moved from, and when (UTC)."""

    kind: EventKind
    tracker: Tracker
    time: datetime.datetime
    moved_from: Optional[str] = None
