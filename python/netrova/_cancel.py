"""What stops a call: its own token, Ctrl-C, or SIGTERM (once
stop_on_sigterm() is installed), on whichever thread the call runs.

Every running call is a Call, registered while it runs. A stop reaches the
library through the call's stoppers (its handle's _cancel, or apply's
_stop and then _cancel), the one place where Python's stop becomes the library's;
the call then ends as the library ends it, and raises Cancelled with what it
had done."""

from __future__ import annotations

import os
import signal
import threading
import time
import types
from typing import Any, Callable, Dict, List, Optional, Union

# How often a waiting call looks at a caller's threading.Event (which cannot
# wake anyone) and gives Python the chance to run a signal handler, on
# Windows where a wait is not interrupted.
SLICE_SECONDS = 0.05

CANCEL = "cancel"
INTERRUPT = "interrupt"
SIGTERM = "SIGTERM"


class CancelToken(threading.Event):
    """A stop for the calls given it as ``cancel=``: cancel() (or set(), since
    any threading.Event will do) from any thread ends them within 200 ms,
    each raising netrova.Cancelled with what it had done. Once cancelled it
    stays so: a call given it afterwards sends nothing."""

    def cancel(self) -> None:
        self.set()

    @property
    def cancelled(self) -> bool:
        return self.is_set()


Token = Optional[Union[CancelToken, threading.Event]]


class Call:
    """One running call of the library: what stops it, and why it stopped."""

    def __init__(self, token: Token, deadline: Optional[float] = None) -> None:
        self.token = token
        self.why: Optional[str] = None
        # A time.monotonic() past which the library's call is cancelled, as a
        # stop is, but without a why: the call ends with what it had done.
        self.deadline = deadline
        self.timed_out = False
        self._stoppers: List[Callable[[], None]] = []
        self._stopped_twice: List[Callable[[], None]] = []
        self._at_deadline: List[Callable[[], None]] = []

    def on_stop(self, stopper: Callable[[], None], *, again: Optional[Callable[[], None]] = None,
                at_deadline: Optional[Callable[[], None]] = None) -> None:
        """``stopper`` runs at the first stop (at once if it came already);
        ``again`` at a second one (apply's cut short); ``at_deadline`` (else
        ``stopper``) when the deadline passes."""
        self._stoppers.append(stopper)
        if again is not None:
            self._stopped_twice.append(again)
        self._at_deadline.append(at_deadline or stopper)
        if self.why is not None:
            stopper()
        elif self.timed_out:
            (at_deadline or stopper)()

    def stop(self, why: str) -> None:
        """Safe from a signal handler, which runs on the main thread between
        any two steps of it: no lock and no threading.Event is touched here
        (the main thread may hold the very lock inside Event.wait), and each
        stopper may run twice."""
        if self.why is not None:
            if why != CANCEL:
                for again in tuple(self._stopped_twice):
                    again()
            return
        self.why = why
        for stopper in tuple(self._stoppers):
            stopper()

    def poll(self) -> bool:
        """True once the call is stopped; a caller's set token stops it here,
        and a deadline that has passed cancels the library's call here."""
        if self.why is None and self.token is not None and self.token.is_set():
            self.stop(CANCEL)
        if (self.why is None and not self.timed_out and self.deadline is not None
                and time.monotonic() >= self.deadline):
            self.timed_out = True
            for stopper in tuple(self._at_deadline):
                stopper()
        return self.why is not None

    def wait(self, seconds: float) -> bool:
        """Waits up to ``seconds``, or until the call is stopped (True). A stop
        comes as a flag that nothing can wake a waiter for (see stop; a
        caller's Event cannot wake a second one either), so the wait looks at
        it every slice, where Ctrl-C can reach the main thread too."""
        end = time.monotonic() + seconds
        while not self.poll():
            remaining = end - time.monotonic()
            if remaining <= 0:
                return False
            time.sleep(min(remaining, SLICE_SECONDS))
        return True

    def __enter__(self) -> "Call":
        _running[id(self)] = self
        self.poll()
        return self

    def __exit__(self, *_: object) -> None:
        _running.pop(id(self), None)


class Handle:
    """A started call's handle, as its stoppers see it: they may come from a
    signal handler on another thread while the handle is being freed, so
    each acts only while it lives, and one that finds it being freed has
    nothing left to stop."""

    def __init__(self) -> None:
        self._guard = threading.Lock()
        self._live = True

    def guarded(self, action: Callable[[], object]) -> Callable[[], None]:
        def act() -> None:
            if self._guard.acquire(blocking=False):
                try:
                    if self._live:
                        action()
                finally:
                    self._guard.release()

        return act

    def free(self, release: Callable[[], object]) -> None:
        with self._guard:
            self._live = False
            release()


# The calls running now, on every thread; read by the signal handlers without
# a lock (one that the interrupted thread may hold), so a dict, copied.
_running: Dict[int, Call] = {}


def _none_running_in_child() -> None:
    # The calls of the parent's other threads do not run in a forked child.
    _running.clear()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_none_running_in_child)


def stop_every_call(why: str) -> None:
    for call in tuple(_running.values()):
        call.stop(why)


def _on_sigint(signum: int, frame: Optional[types.FrameType]) -> None:
    stop_every_call(INTERRUPT)
    signal.default_int_handler(signum, frame)


def _on_sigterm(signum: int, frame: Optional[types.FrameType]) -> None:
    from .errors import Cancelled

    stop_every_call(SIGTERM)
    raise Cancelled("stopped by SIGTERM", why=SIGTERM)


def chain_sigint() -> None:
    """Ctrl-C stops the calls of every thread, then raises KeyboardInterrupt
    in the main thread as Python's own handler does. Only over Python's own
    handler, and only from the main thread (the one that may set it): a
    handler of the program's is left alone."""
    if threading.current_thread() is not threading.main_thread():
        return
    try:
        if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
            signal.signal(signal.SIGINT, _on_sigint)
    except (ValueError, OSError):  # no signals here (an embedded interpreter)
        pass


def stop_on_sigterm() -> Any:
    """Makes SIGTERM stop netrova's calls as Ctrl-C does: every running call
    of every thread ends within 200 ms and raises netrova.Cancelled (``why``
    "SIGTERM") with its outcome so far, and the main thread gets a Cancelled
    where it is, so a test executive's SIGTERM leaves a log line with what
    was sent instead of a bare exit. Call it from the main thread; it returns
    the handler it replaced, for signal.signal to put back."""
    return signal.signal(signal.SIGTERM, _on_sigterm)
