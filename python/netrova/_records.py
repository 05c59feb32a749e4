"""The C records of the configuration API, field for field as the library's
public header declares them (ctypes lays them out with the C alignment).
Each begins with its size: make them with ``sized``, which sets it, as the
header's init macros do."""

import ctypes
from ctypes import POINTER, c_char, c_char_p, c_double, c_int, c_size_t, c_ubyte, c_uint32, c_void_p

ADDRESS_SIZE = 16  # "255.255.255.255" and its NUL
MAC_SIZE = 18  # "02:1a:2b:3c:4d:5e" and its NUL


class ErrorRecord(ctypes.Structure):
    _fields_ = [
        ("code", c_int),
        ("system_code", c_int),
        ("step", c_char * 32),
    ]


class TrackerRecord(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("serial", c_uint32),
        ("status", c_uint32),
        ("address", c_char * ADDRESS_SIZE),
        ("mac", c_char * MAC_SIZE),
    ]


class DiscoverOptions(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("seconds", c_double),
        ("interface_name", c_char_p),
        ("requests", c_int),
    ]


TrackerCallback = ctypes.CFUNCTYPE(None, POINTER(TrackerRecord), c_void_p)
DoneCallback = ctypes.CFUNCTYPE(None, c_void_p)
ProgressCallback = ctypes.CFUNCTYPE(None, c_int, c_void_p)


class SetOptions(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("timeout", c_double),
        ("at", c_char_p),
        ("no_check", c_int),
        ("dry_run", c_int),
        ("progress", ProgressCallback),
        ("progress_user", c_void_p),
        ("probe_seconds", c_double),
        ("off_link", c_int),
    ]


class OutcomeRecord(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("result", c_int),
        ("serial", c_uint32),
        ("address", c_char * ADDRESS_SIZE),
        ("sends", c_int),
        ("datagram", c_ubyte * 32),
        ("datagram_size", c_size_t),
        ("reason", c_char * 256),
        ("error", ErrorRecord),
        ("from", c_char * ADDRESS_SIZE),
        ("check", c_int),
        ("hardware", c_char * MAC_SIZE),
        ("address_count", c_int),
        ("addresses", (c_char * ADDRESS_SIZE) * 8),
    ]


class ProbeOptions(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("seconds", c_double),
        ("no_raw", c_int),
    ]


class ProbeReport(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("reach", c_int),
        ("system_code", c_int),
        ("reason", c_char * 192),
        ("rtt_ms", c_double),
    ]


class TraceDatagramRecord(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("kind", c_int),
        ("reason", c_char_p),
        ("peer", c_char * ADDRESS_SIZE),
        ("port", ctypes.c_uint),
        ("via", c_char * ADDRESS_SIZE),
        ("system_code", c_int),
        ("bytes", POINTER(c_ubyte)),
        ("length", c_size_t),
    ]


TraceCallback = ctypes.CFUNCTYPE(None, POINTER(TraceDatagramRecord), c_void_p)


# Each record's C name, for the layout check against the header.
C_NAMES = {
    ErrorRecord: "NetrovaError",
    TrackerRecord: "NetrovaTracker",
    DiscoverOptions: "NetrovaDiscoverOptions",
    SetOptions: "NetrovaSetOptions",
    OutcomeRecord: "NetrovaOutcome",
    TraceDatagramRecord: "NetrovaTraceDatagram",
    ProbeOptions: "NetrovaProbeOptions",
    ProbeReport: "NetrovaProbeReport",
}


def sized(record_type, **fields):
    """A record with its ``size`` set and the given fields."""
    return record_type(size=ctypes.sizeof(record_type), **fields)


def text(field: bytes) -> str:
    """A fixed text field of a record, up to its NUL."""
    return field.decode("utf-8", errors="replace")
