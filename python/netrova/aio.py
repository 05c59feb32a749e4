"""netrova for asyncio: the same calls, awaited.

    trackers = await netrova.aio.discover(1.0)
    outcome = await netrova.aio.set_static(70001, "192.168.0.60", "255.255.255.0", None)
    report = await netrova.aio.apply("site.csv")
    async for change in netrova.aio.watch(every=2.0, idle=10.0):
        ...

Each call runs on a thread of the loop's default executor. A task that is
cancelled cancels the library's call: nothing is sent after the cancel, and a
command already sent is watched to its outcome, which is logged; the task
then ends with asyncio.CancelledError, whose __cause__ is a netrova.Cancelled
holding what the call did (its ``outcome``, ``report`` or ``trackers``)."""

from __future__ import annotations

import asyncio
import threading
from typing import Any, AsyncIterator, Callable, List, Optional, TypeVar, Union

from . import applying, discovery, setting, watching
from .probe import probe as _probe
from ._arguments import AddressText
from ._cancel import CancelToken
from .errors import Cancelled
from .types import ApplyReport, Event, Idle, Outcome, ProbeReport, Stage, Tracker

T = TypeVar("T")


async def _in_thread(work: Callable[[CancelToken], T], *, stop_now: Callable[[], bool] = lambda: True) -> T:
    """``work`` on the executor with a token of its own. When the task is
    cancelled the token is set at once where ``stop_now()`` says so (before a
    command went out), else only after the work has ended; either way the
    work is waited for to its end before the task's cancel goes on."""
    token = CancelToken()
    running = asyncio.get_running_loop().run_in_executor(None, work, token)
    try:
        return await asyncio.shield(running)
    except asyncio.CancelledError as cancelled_task:
        if stop_now():
            token.cancel()
        ended: Optional[BaseException] = None
        try:
            ended = _finished(await asyncio.shield(running))
        except Cancelled as stopped:
            ended = stopped
        except asyncio.CancelledError:
            # Cancelled again while it ends: stop it now, and still wait.
            token.cancel()
            try:
                ended = _finished(await running)
            except Cancelled as stopped:
                ended = stopped
        token.cancel()
        raise cancelled_task from ended


def _finished(value: object) -> Cancelled:
    """A call that ran to its end after its task was cancelled: what it did,
    as the Cancelled beside the task's cancel."""
    outcome = value if isinstance(value, Outcome) else None
    report = value if isinstance(value, ApplyReport) else None
    trackers = value if isinstance(value, list) else None
    return Cancelled("cancelled; the call was watched to its end", why="cancel", outcome=outcome, report=report,
                     trackers=trackers)


async def discover(seconds: float = 2.0, interface: Optional[AddressText] = None,
                   requests: Optional[int] = None) -> List[Tracker]:
    """netrova.discover, awaited."""
    return await _in_thread(lambda token: discovery.discover(seconds, interface, requests, cancel=token))


async def probe(address: AddressText, seconds: float = 5.0, *, no_raw: bool = False) -> ProbeReport:
    """netrova.probe, awaited."""
    return await _in_thread(lambda token: _probe(address, seconds, no_raw=no_raw, cancel=token))


class _Sent:
    """Whether a set call's command has gone out, from its progress."""

    def __init__(self, progress: Optional[Callable[[Stage], None]]) -> None:
        self.sent = threading.Event()
        self._progress = progress

    def __call__(self, stage: Stage) -> None:
        if stage is Stage.SENT:
            self.sent.set()
        if self._progress is not None:
            self._progress(stage)

    def not_yet(self) -> bool:
        return not self.sent.is_set()


async def set_static(serial: int, address: AddressText, mask: AddressText, gateway: Optional[AddressText],
                     *, progress: Optional[Callable[[Stage], None]] = None, **options: Any) -> Outcome:
    """netrova.set_static, awaited (the same keyword arguments, but cancel:
    the task's cancel is the call's)."""
    sent = _Sent(progress)
    return await _in_thread(lambda token: setting.set_static(serial, address, mask, gateway, cancel=token,
                                                             progress=sent, **options),
                            stop_now=sent.not_yet)


async def set_dhcp(serial: int, *, progress: Optional[Callable[[Stage], None]] = None, **options: Any) -> Outcome:
    """netrova.set_dhcp, awaited."""
    sent = _Sent(progress)
    return await _in_thread(lambda token: setting.set_dhcp(serial, cancel=token, progress=sent, **options),
                            stop_now=sent.not_yet)


async def apply(plan: applying.PlanSource, **options: Any) -> ApplyReport:
    """netrova.apply, awaited: a cancelled task sends no new command, and the
    commands already sent are watched to their outcome (at most 30 s)."""
    rows = applying.plan_rows(plan)  # read here, so that a bad plan is raised before any thread
    return await _in_thread(lambda token: applying.apply(rows, cancel=token, **options))


async def watch(every: float = 2.0, interface: Optional[AddressText] = None,
                **options: Any) -> AsyncIterator[Union[Event, Idle]]:
    """netrova.watch as an async iterator (the same keyword arguments, but
    cancel). Leaving the loop, or cancelling its task, ends the watch's round
    at once."""
    loop = asyncio.get_running_loop()
    token = CancelToken()
    changes: "asyncio.Queue[Any]" = asyncio.Queue()
    end = object()

    def feed() -> None:
        try:
            for change in watching.watch(every, interface, cancel=token, **options):
                loop.call_soon_threadsafe(changes.put_nowait, change)
        except Cancelled:
            if not token.is_set():  # Ctrl-C or SIGTERM, not the loop's own end
                loop.call_soon_threadsafe(changes.put_nowait, Cancelled("watch cancelled"))
        except BaseException as failure:
            loop.call_soon_threadsafe(changes.put_nowait, failure)
        finally:
            loop.call_soon_threadsafe(changes.put_nowait, end)

    feeding = loop.run_in_executor(None, feed)
    try:
        while True:
            change = await changes.get()
            if change is end:
                return
            if isinstance(change, BaseException):
                raise change
            yield change
    finally:
        token.cancel()
        await asyncio.shield(feeding)
