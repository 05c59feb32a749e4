"""tracing: every datagram that the library's calls send and receive on the
tracker port, handed to a function of the caller."""

from __future__ import annotations

import contextlib
import ctypes
import threading
from dataclasses import dataclass
from typing import Any, Callable, Iterator, Optional

from ._library import library
from ._log import log
from ._records import TraceCallback, text
from .errors import OK, LibraryError
from .types import Record
from .types import StrEnum as StrEnum


class DatagramKind(StrEnum):
    """What became of a traced datagram."""

    SENT = "sent"  # sent by this host (system_code nonzero: the system refused it)
    REPLY = "reply"  # received: a discovery reply, taken
    FROM_HOST = "from-host"  # received from an address of this host (its own broadcast heard again): dropped
    MALFORMED = "malformed"  # received: no discovery reply (reason says why): dropped


# The library's codes, in the order of its header.
KIND_CODES = (DatagramKind.SENT, DatagramKind.REPLY, DatagramKind.FROM_HOST, DatagramKind.MALFORMED)


@dataclass(frozen=True)
class Datagram(Record):
    """One datagram of the tracker port: where it went or came from, the
    interface a broadcast left by (None otherwise), why one received was
    dropped (None otherwise), the system's code of a send it refused (0: it
    went out) and its bytes (empty when they could not be had)."""

    kind: DatagramKind
    peer: str
    port: int
    data: bytes
    via: Optional[str] = None
    reason: Optional[str] = None
    system_code: int = 0


_lock = threading.Lock()


@contextlib.contextmanager
def tracing(on_datagram: Optional[Callable[[Datagram], None]] = None) -> Iterator[None]:
    """Within the block, every datagram of this process's calls is logged at
    DEBUG by the logger "netrova" and goes to ``on_datagram`` (where given),
    one call at a time, on the library's threads (the receive
    thread for what comes in): keep it short, and call nothing of netrova from
    it. An exception it raises is printed and dropped. One trace for the
    process: an inner block replaces the outer one until it ends, and then
    nothing is traced. When the block ends no call of ``on_datagram`` runs or
    comes any more. autoDetectConnect, the dialogs and probe are not traced."""
    def forward(record: Any, _user: object) -> None:
        d = record.contents
        kind = KIND_CODES[d.kind] if 0 <= d.kind < len(KIND_CODES) else DatagramKind.MALFORMED
        data = ctypes.string_at(d.bytes, d.length) if d.bytes and d.length else b""
        reason = d.reason.decode("utf-8", errors="replace") if d.reason else ""
        datagram = Datagram(kind, text(d.peer), int(d.port), data, text(d.via) or None, reason or None,
                            int(d.system_code))
        log.debug("%s %s:%d%s %s%s", datagram.kind.value, datagram.peer, datagram.port,
                  f" via {datagram.via}" if datagram.via else "", data.hex(" "),
                  f" ({datagram.reason})" if datagram.reason else "")
        if on_datagram is not None:
            on_datagram(datagram)

    hook = TraceCallback(forward)  # alive while the library holds it: until the block ends
    with _lock:
        if library().netrova_set_trace(hook, None) != OK:
            raise LibraryError("the library refused the trace")
    try:
        yield
    finally:
        with _lock:
            library().netrova_set_trace(TraceCallback(), None)  # type: ignore[call-overload]
