"""probe: does an address answer an ICMP echo request."""

from __future__ import annotations

import ctypes

from . import _arguments
from ._arguments import AddressText
from ._library import library
from ._records import ErrorRecord
from .errors import OK, LibraryError, from_record
from .types import REACH_CODES, Reach


def probe(address: AddressText, seconds: float = 5.0) -> Reach:
    """Sends one echo request to ``address`` and waits up to ``seconds`` for
    the reply. Reach.ANSWERED or Reach.SILENT, or why no request could be
    sent (no route, refused by the system, no means to send ICMP)."""
    target = _arguments.address(address, "address")
    wait = _arguments.seconds(seconds, "seconds")
    reach = ctypes.c_int(-1)
    error = ErrorRecord()
    if library().netrova_probe(target, wait, ctypes.byref(reach), ctypes.byref(error)) != OK:
        raise from_record(error)
    if not 0 <= reach.value < len(REACH_CODES):
        raise LibraryError(f"the library answered the probe with an unknown reach {reach.value}")
    return REACH_CODES[reach.value]
