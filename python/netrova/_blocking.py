"""A blocking call of the library that a stop can end.

The call runs on a worker thread, and the calling thread waits for it in short
waits, so that a KeyboardInterrupt (which Python raises only in the main
thread, between its own steps) reaches it while the library is busy, and so
that a caller's token is seen. A stop cancels the call through its Call (the
library's own cancel), the worker is waited for to its end, and the caller
learns from the Call why it stopped."""

from __future__ import annotations

import threading
from typing import Callable, Dict, Generic, Optional, TypeVar

from ._cancel import INTERRUPT, SIGTERM, SLICE_SECONDS, Call

T = TypeVar("T")


class Finished(Generic[T]):
    """The call's value, and the exception that stopped it on the waiting
    thread, if any (KeyboardInterrupt, or a signal handler's)."""

    def __init__(self, value: T, interrupt: Optional[BaseException]) -> None:
        self.value = value
        self.interrupt = interrupt


def run(work: Callable[[], T], call: Call) -> Finished[T]:
    """Runs ``work`` to its end. An exception that reaches the waiting thread
    meanwhile stops ``call`` once and is returned beside the value, once the
    work has ended; the work's own exception is raised."""
    box: Dict[str, object] = {}
    ended = threading.Event()

    def worker_body() -> None:
        try:
            box["value"] = work()
        except BaseException as failure:  # handed to the waiting thread
            box["failure"] = failure
        finally:
            ended.set()

    worker = threading.Thread(target=worker_body, name="netrova-call", daemon=True)
    worker.start()
    interrupt: Optional[BaseException] = None
    # The worker's end is waited for on an event of its own: an interrupted
    # Thread.join may take a running thread for ended.
    while True:
        try:
            if ended.wait(SLICE_SECONDS):
                worker.join()
                break
            call.poll()
        except BaseException as raised:  # KeyboardInterrupt, or another signal handler's exception
            if interrupt is None:
                interrupt = raised
            # A handler of ours has stopped the call already: this exception is
            # the same stop, not a second one.
            if call.why is None:
                call.stop(SIGTERM if getattr(raised, "why", None) == SIGTERM else INTERRUPT)
    if "failure" in box:
        failure = box["failure"]
        assert isinstance(failure, BaseException)
        raise failure
    return Finished(box["value"], interrupt)  # type: ignore[arg-type]


def raise_interrupt(interrupt: Optional[BaseException], cancelled: BaseException) -> None:
    """A stop comes back as ``cancelled`` (a netrova.Cancelled) where it was
    Ctrl-C, SIGTERM or the token; any other exception as itself."""
    if interrupt is None or isinstance(interrupt, KeyboardInterrupt):
        raise cancelled from None
    raise interrupt
