"""A blocking call of the library that Ctrl-C can end.

The call runs on a worker thread, and the calling thread waits for it in short
waits, so that a KeyboardInterrupt (which Python raises only in the main
thread, between its own steps) reaches it while the library is busy. Then the
call is cancelled through the library's own cancel, the worker is waited for
to its end, and the interrupt is handed back to the caller with what the call
had done."""

from __future__ import annotations

import threading
from typing import Callable, Generic, Optional, TypeVar

T = TypeVar("T")

# How long each wait lasts: the most Ctrl-C waits to be seen where the
# system's wait cannot be interrupted (Windows).
_SLICE_SECONDS = 0.05


class Finished(Generic[T]):
    """The call's value, and the interrupt that cancelled it, if any."""

    def __init__(self, value: T, interrupt: Optional[BaseException]) -> None:
        self.value = value
        self.interrupt = interrupt


def run(call: Callable[[], T], cancel: Callable[[], None]) -> Finished[T]:
    """Runs ``call`` to its end. An exception that reaches the waiting thread
    meanwhile (Ctrl-C) calls ``cancel`` once and is returned beside the value,
    once the call has ended; the call's own exception is raised."""
    box: dict = {}
    ended = threading.Event()

    def work() -> None:
        try:
            box["value"] = call()
        except BaseException as failure:  # handed to the waiting thread
            box["failure"] = failure
        finally:
            ended.set()

    worker = threading.Thread(target=work, name="netrova-call", daemon=True)
    worker.start()
    interrupt: Optional[BaseException] = None
    # The worker's end is waited for on an event of its own: an interrupted
    # Thread.join may take a running thread for ended.
    while True:
        try:
            if ended.wait(_SLICE_SECONDS):
                worker.join()
                break
        except BaseException as raised:  # KeyboardInterrupt, or another signal handler's exception
            if interrupt is None:
                interrupt = raised
                cancel()
    if "failure" in box:
        raise box["failure"]
    return Finished(box["value"], interrupt)


def raise_interrupt(interrupt: BaseException, cancelled: BaseException) -> None:
    """Ctrl-C comes back as ``cancelled`` (a netrova.Cancelled, which is a
    KeyboardInterrupt too); any other exception as itself."""
    if isinstance(interrupt, KeyboardInterrupt):
        raise cancelled from None
    raise interrupt
