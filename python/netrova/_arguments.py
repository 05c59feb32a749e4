"""Arguments checked before they reach the library, so that ctypes never
narrows or cuts one into another value (a serial of 2**32 + 70001 is not
70001; "192.168.0.60\\0junk" is not 192.168.0.60). Each refusal is an
ArgumentError that names the argument."""

from __future__ import annotations

import ipaddress
import math
import numbers
from typing import Optional, Union

from .errors import ArgumentError, ArgumentTypeError

AddressText = Union[str, ipaddress.IPv4Address]

# As the library reads them.
MOST_REQUESTS = 100
LONGEST_DISCOVERY = 3600.0
LONGEST_PROBE = 60.0
LONGEST_TIMEOUT = 3600.0
MOST_PARALLEL = 1024


def _wrong_type(what: str, wanted: str, value: object) -> ArgumentTypeError:
    return ArgumentTypeError(f"{what} is {wanted}, not {type(value).__name__}", argument=what)


def serial(value: object, what: str = "serial") -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise _wrong_type(what, "an int", value)
    if not 0 <= int(value) <= 0xFFFFFFFF:
        raise ArgumentError(f"{what} is 0 to 4294967295, not {value}", argument=what)
    return int(value)


def address(value: object, what: str) -> bytes:
    """The text the library reads strictly; it judges the form itself."""
    if isinstance(value, ipaddress.IPv4Address):
        return str(value).encode("ascii")
    if not isinstance(value, str):
        raise _wrong_type(what, "a str or an IPv4Address", value)
    if "\0" in value or not value.isascii():
        raise ArgumentError(f"{what} is not a dotted address: {value!r}", argument=what)
    return value.encode("ascii")


def optional_address(value: object, what: str) -> Optional[bytes]:
    return None if value is None else address(value, what)


def gateway(value: object) -> bytes:
    """None and "" mean no gateway, which the library reads as 0.0.0.0."""
    if value is None or value == "":
        return b"0.0.0.0"
    return address(value, "gateway")


def host_address(value: object, what: str) -> bytes:
    """A dotted address that a host can hold: not in 0.0.0.0/8, not 224.0.0.0
    or above (multicast, reserved, the limited broadcast)."""
    typed = address(value, what)
    try:
        number = int(ipaddress.IPv4Address(typed.decode("ascii")))
    except ipaddress.AddressValueError:
        return typed  # not dotted decimal: the library refuses it in its own words
    if (number >> 24) == 0 or number >= 0xE0000000:
        raise ArgumentError(f"{what} {typed.decode('ascii')} is no host address (0.0.0.0/8, 224.0.0.0 and up)",
                            argument=what)
    return typed


def interface(value: object) -> Optional[bytes]:
    if value is None:
        return None
    if isinstance(value, ipaddress.IPv4Address):
        return str(value).encode("ascii")
    if not isinstance(value, str):
        raise _wrong_type("interface", "a name or an address", value)
    if "\0" in value or not value.isascii() or not value:
        raise ArgumentError(f"interface is not an interface name or address: {value!r}", argument="interface")
    return value.encode("ascii")


def seconds(value: object, what: str, longest: float = math.inf) -> float:
    """A positive, finite time, at most ``longest``: the library reads 0 as
    its default."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise _wrong_type(what, "a number of seconds", value)
    number = float(value)
    if not math.isfinite(number) or number <= 0 or number > longest:
        upper = f" up to {longest:g}" if math.isfinite(longest) else ""
        raise ArgumentError(f"{what} is a positive number of seconds{upper}, not {value}", argument=what)
    return number


def optional_seconds(value: object, what: str) -> Optional[float]:
    return None if value is None else seconds(value, what)


def count(value: object, what: str, most: int = 0x7FFFFFFF) -> int:
    """An int of 1 to ``most``, or None for the library's default (0)."""
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise _wrong_type(what, "an int", value)
    if not 1 <= int(value) <= most:
        raise ArgumentError(f"{what} is 1 to {most}, not {value}", argument=what)
    return int(value)
