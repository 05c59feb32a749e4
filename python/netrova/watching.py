"""watch: a discovery every few seconds, reported as changes."""

from __future__ import annotations

import dataclasses
import datetime
import time
from typing import Callable, Iterator, List, Optional, Union

from . import _arguments, _cancel, discovery
from ._arguments import AddressText
from .errors import Cancelled, PortTaken
from .types import Event, EventKind, Idle, Tracker

ROUNDS_TO_GONE = 3
# A round listens this long at most (a LAN answers within milliseconds), and
# never more than half the time between rounds: the tracker port is free the
# rest of the time, for a set_static from another process.
LISTEN_SECONDS = 1.0


@dataclasses.dataclass
class _Row:
    tracker: Tracker
    moved_from: Optional[str] = None
    missed: int = 0


class WatchTable:
    """What watch keeps from round to round: one row per tracker (a serial at
    an address), and the changes each round of answers brings."""

    def __init__(self, rounds_to_gone: int = ROUNDS_TO_GONE) -> None:
        self._rows: List[_Row] = []
        self._rounds_to_gone = rounds_to_gone

    def trackers(self) -> List[Tracker]:
        """The trackers not gone, in the order they appeared."""
        return [row.tracker for row in self._rows]

    def round(self, heard: List[Tracker], now: datetime.datetime) -> List[Event]:
        """One round's answers: the changes, in the order of the answers, then
        every gone in the order of the rows. A serial heard at a new address
        while one of its old addresses went unanswered has moved from there;
        otherwise it has appeared there."""
        events: List[Event] = []
        answered = [False] * len(self._rows)
        fresh: List[Tracker] = []
        for seen in heard:
            i = self._find(lambda row, i: row.tracker.serial == seen.serial and row.tracker.address == seen.address)
            if i is None:
                fresh.append(seen)
                continue
            row = self._rows[i]
            answered[i] = True
            row.missed = 0
            before = row.tracker
            row.tracker = dataclasses.replace(seen, mac=seen.mac or before.mac)
            if seen.status != before.status:
                events.append(Event(EventKind.STATUS, row.tracker, now, row.moved_from))
        for seen in fresh:
            i = self._find(lambda row, i: row.tracker.serial == seen.serial and not answered[i])
            if i is not None:
                row = self._rows[i]
                answered[i] = True
                row.moved_from = row.tracker.address
                row.tracker = dataclasses.replace(seen, mac=seen.mac or row.tracker.mac)
                row.missed = 0
                events.append(Event(EventKind.MOVED, row.tracker, now, row.moved_from))
                continue
            self._rows.append(_Row(seen))
            answered.append(True)
            events.append(Event(EventKind.APPEARED, seen, now))
        kept: List[_Row] = []
        for row, was_answered in zip(self._rows, answered):
            if not was_answered:
                row.missed += 1
                if row.missed >= self._rounds_to_gone:
                    events.append(Event(EventKind.GONE, row.tracker, now, row.moved_from))
                    continue
            kept.append(row)
        self._rows = kept
        return events

    def _find(self, match: Callable[[_Row, int], bool]) -> Optional[int]:
        for i, row in enumerate(self._rows):
            if match(row, i):
                return i
        return None


def watch(
    every: float = 2.0,
    interface: Optional[AddressText] = None,
    *,
    seconds: Optional[float] = None,
    idle: Optional[float] = None,
    requests: Optional[int] = None,
    gone_after: int = ROUNDS_TO_GONE,
    cancel: _cancel.Token = None,
) -> Iterator[Union[Event, Idle]]:
    """A discovery every ``every`` seconds: an Event for each tracker that
    appeared, moved, changed its status word or is gone (no answer in
    ``gone_after`` rounds in a row), for ``seconds`` (None: for as long as
    the loop runs). With ``idle``, an Idle (kind EventKind.IDLE, with the
    trackers held) whenever that long has passed without an event, so that a
    loop's own checks run when nothing changes. ``requests`` is each round's
    number of discovery requests (as discover's).

    The tracker port is held only while a round listens; a round that finds
    it taken counts for nothing. Nothing runs between two yields, so breaking
    out of the loop ends the watch at once; ``cancel``, Ctrl-C and SIGTERM
    end a round or the wait between rounds and raise Cancelled."""
    period = _arguments.seconds(every, "every")
    total = _arguments.optional_seconds(seconds, "seconds")
    quiet = _arguments.optional_seconds(idle, "idle")
    rounds_to_gone = _arguments.count(gone_after, "gone_after", 1000)
    asked = _arguments.count(requests, "requests", _arguments.MOST_REQUESTS) or None
    try:
        yield from _rounds(period, interface, total, quiet, rounds_to_gone, asked, cancel)
    except Cancelled:
        raise
    except KeyboardInterrupt:
        raise Cancelled("watch cancelled", why=_cancel.INTERRUPT) from None


def _rounds(period: float, interface: Optional[AddressText], total: Optional[float], quiet: Optional[float],
            rounds_to_gone: int, asked: Optional[int], cancel: _cancel.Token) -> Iterator[Union[Event, Idle]]:
    listen = min(LISTEN_SECONDS, period / 2)
    table = WatchTable(rounds_to_gone)
    began = time.monotonic()
    end = None if total is None else began + total
    last_news = began
    start = began
    with _cancel.Call(cancel) as running:
        while end is None or time.monotonic() < end:
            try:
                # The round is a call of its own: the token and the signals stop it too.
                heard: Optional[List[Tracker]] = discovery.discover(listen, interface, asked, cancel=cancel)
            except PortTaken:
                heard = None
            except Cancelled as cancelled:
                raise Cancelled("watch cancelled", why=running.why or cancelled.why) from None
            now = time.monotonic()
            if heard is not None:
                events = table.round(heard, datetime.datetime.now(datetime.timezone.utc))
                if events:
                    last_news = now
                yield from events
            # The next round starts one period after this one did; a round
            # that ran late starts at once. An idle wake-up may come first.
            start += period
            if start < time.monotonic():
                start = time.monotonic()
            while True:
                now = time.monotonic()
                wake = start if end is None else min(start, end)
                if quiet is not None and last_news + quiet <= wake:
                    if running.wait(max(0.0, last_news + quiet - now)):
                        raise Cancelled("watch cancelled", why=running.why or _cancel.CANCEL)
                    last_news = time.monotonic()
                    yield Idle(datetime.datetime.now(datetime.timezone.utc), tuple(table.trackers()))
                    continue
                if running.wait(max(0.0, wake - now)):
                    raise Cancelled("watch cancelled", why=running.why or _cancel.CANCEL)
                break
