"""The C records of the configuration API, field for field as the library's
public header declares them (ctypes lays them out with the C alignment).
Each begins with its size: make them with ``sized``, which sets it, as the
header's init macros do."""

import ctypes
from typing import Any, Dict, Type, TypeVar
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
NO_DONE_CALLBACK = DoneCallback()  # type: ignore[call-overload]  # a null one: the calls here wait for their end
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


class PlanRowRecord(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("serial", c_uint32),
        ("dhcp", c_int),
        ("address", c_char_p),
        ("mask", c_char_p),
        ("gateway", c_char_p),
        ("dhcp_at", c_char_p),
        ("setting_seen", c_int),
    ]


ApplyProgressCallback = ctypes.CFUNCTYPE(None, c_size_t, c_size_t, c_void_p)
# The run's counts (a NetrovaApplyCounts record), unused here.
ApplyCountsCallback = ctypes.CFUNCTYPE(None, c_void_p, c_void_p)


class ApplyOptions(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("parallel", c_int),
        ("scratch", c_char_p),
        ("timeout", c_double),
        ("dry_run", c_int),
        ("progress", ApplyProgressCallback),
        ("progress_user", c_void_p),
        ("probe_seconds", c_double),
        ("skip_missing", c_int),
        ("off_link", c_int),
        ("counts", ApplyCountsCallback),
    ]


class RowOutcomeRecord(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("result", c_int),
        ("plan_error", c_int),
        ("field", c_int),
        ("from", c_char * ADDRESS_SIZE),
        ("to", c_char * ADDRESS_SIZE),
        ("sends", c_int),
        ("via_scratch", c_int),
        ("scratch", c_char * ADDRESS_SIZE),
        ("check", c_int),
        ("hardware", c_char * MAC_SIZE),
        ("other_serial", c_uint32),
        ("reason", c_char * 256),
    ]


class ApplyStepRecord(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("row", c_size_t),
        ("from", c_char * ADDRESS_SIZE),
        ("to", c_char * ADDRESS_SIZE),
        ("to_scratch", c_int),
        ("after", c_size_t),
        ("datagram", c_ubyte * 32),
        ("datagram_size", c_size_t),
    ]


class ApplySummaryRecord(ctypes.Structure):
    _fields_ = [
        ("size", c_size_t),
        ("end", c_int),
        ("error", ErrorRecord),
        ("reason", c_char * 256),
        ("step_count", c_size_t),
        ("rings", c_size_t),
        ("scratch", c_char * ADDRESS_SIZE),
    ]


# Each record's C name, for the layout check against the header.
C_NAMES: Dict[Type[ctypes.Structure], str] = {
    ErrorRecord: "NetrovaError",
    TrackerRecord: "NetrovaTracker",
    DiscoverOptions: "NetrovaDiscoverOptions",
    SetOptions: "NetrovaSetOptions",
    OutcomeRecord: "NetrovaOutcome",
    TraceDatagramRecord: "NetrovaTraceDatagram",
    ProbeOptions: "NetrovaProbeOptions",
    ProbeReport: "NetrovaProbeReport",
    PlanRowRecord: "NetrovaPlanRow",
    ApplyOptions: "NetrovaApplyOptions",
    RowOutcomeRecord: "NetrovaRowOutcome",
    ApplyStepRecord: "NetrovaApplyStep",
    ApplySummaryRecord: "NetrovaApplySummary",
}


R = TypeVar("R", bound=ctypes.Structure)


def sized(record_type: Type[R], **fields: Any) -> R:
    """A record with its ``size`` set and the given fields."""
    return record_type(size=ctypes.sizeof(record_type), **fields)


def sized_array(record_type: Type[R], count: int) -> "ctypes.Array[R]":
    """``count`` records (at least one), each with its ``size`` set."""
    records = (record_type * max(1, count))()
    for record in records:
        record.size = ctypes.sizeof(record_type)
    return records


def text(field: object) -> str:
    """A fixed text field of a record, up to its NUL."""
    assert isinstance(field, bytes)
    return field.decode("utf-8", errors="replace")
