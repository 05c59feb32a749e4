"""Arguments checked before they reach the library, so that ctypes never
narrows or cuts one into another value (a serial of 2**32 + 70001 is not
70001; "192.168.0.60\\0junk" is not 192.168.0.60)."""

from __future__ import annotations

import ipaddress
import math
import numbers
from typing import Optional, Union

AddressText = Union[str, ipaddress.IPv4Address]


def serial(value: int) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"a serial is an int, not {type(value).__name__}")
    if not 0 <= value <= 0xFFFFFFFF:
        raise ValueError(f"a serial is 0 to 4294967295, not {value}")
    return int(value)


def address(value: AddressText, what: str) -> bytes:
    """The text the library reads strictly; it judges the form itself."""
    if isinstance(value, ipaddress.IPv4Address):
        return str(value).encode("ascii")
    if not isinstance(value, str):
        raise TypeError(f"{what} is a str or an IPv4Address, not {type(value).__name__}")
    if "\0" in value or not value.isascii():
        raise ValueError(f"{what} is not a dotted address: {value!r}")
    return value.encode("ascii")


def optional_address(value: Optional[AddressText], what: str) -> Optional[bytes]:
    return None if value is None else address(value, what)


def interface(value: Optional[AddressText]) -> Optional[bytes]:
    if value is None:
        return None
    if isinstance(value, ipaddress.IPv4Address):
        return str(value).encode("ascii")
    if not isinstance(value, str):
        raise TypeError(f"an interface is a name or an address, not {type(value).__name__}")
    if "\0" in value or not value.isascii() or not value:
        raise ValueError(f"not an interface name or address: {value!r}")
    return value.encode("ascii")


def seconds(value: float, what: str) -> float:
    """A positive, finite time: the library reads 0 as its default."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} is a number of seconds, not {type(value).__name__}")
    value = float(value)
    if not math.isfinite(value) or value <= 0:
        raise ValueError(f"{what} is a positive number of seconds, not {value}")
    return value


def count(value: Optional[int], what: str) -> int:
    """A positive int, or None for the library's default (0)."""
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{what} is an int, not {type(value).__name__}")
    if not 1 <= value <= 0x7FFFFFFF:
        raise ValueError(f"{what} is a positive int, not {value}")
    return int(value)
