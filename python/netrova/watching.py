"""watch: a discovery every few seconds, reported as changes."""

from __future__ import annotations

import dataclasses
import datetime
import time
from typing import Iterator, List, Optional

from . import _arguments, discovery
from ._arguments import AddressText
from .errors import Cancelled, PortTaken
from .types import Event, EventKind, Tracker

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

    def __init__(self) -> None:
        self._rows: List[_Row] = []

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
        kept = []
        for row, was_answered in zip(self._rows, answered):
            if not was_answered:
                row.missed += 1
                if row.missed >= ROUNDS_TO_GONE:
                    events.append(Event(EventKind.GONE, row.tracker, now, row.moved_from))
                    continue
            kept.append(row)
        self._rows = kept
        return events

    def _find(self, match) -> Optional[int]:
        for i, row in enumerate(self._rows):
            if match(row, i):
                return i
        return None


def watch(every: float = 2.0, interface: Optional[AddressText] = None) -> Iterator[Event]:
    """A discovery every ``every`` seconds, for as long as the loop runs: an
    event for each tracker that appeared, moved, changed its status word or
    is gone (no answer in 3 rounds in a row). The tracker port is held only
    while a round listens; a round that finds it taken counts for nothing.
    Nothing runs between events, so breaking out of the loop ends the watch
    at once; Ctrl-C cancels a round and raises Cancelled."""
    period = _arguments.seconds(every, "every")
    listen = min(LISTEN_SECONDS, period / 2)
    table = WatchTable()
    start = time.monotonic()
    try:
        while True:
            try:
                heard: Optional[List[Tracker]] = discovery.discover(listen, interface)
            except PortTaken:
                heard = None
            if heard is not None:
                yield from table.round(heard, datetime.datetime.now(datetime.timezone.utc))
            # The next round starts one period after this one did; a round
            # that ran late starts at once.
            start += period
            pause = start - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            else:
                start = time.monotonic()
    except Cancelled:
        raise
    except KeyboardInterrupt:
        raise Cancelled("watch cancelled") from None
