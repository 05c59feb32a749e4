"""The package's own surface, against the library but sending nothing: the
words and records of the header, the lookup order, arguments refused before
they reach ctypes, the Ctrl-C mechanism, and watch's judgement of rounds."""

from __future__ import annotations

import ctypes
import datetime
import ipaddress
import json
import os
import subprocess
import threading
from pathlib import Path

import pytest
from conftest import interrupt_after, requires

import netrova
from netrova import _blocking, _library, _records, errors
from netrova.types import REACH_CODES, REACH_FIRST, RESULT_CODES, RESULT_FIRST, EventKind, Tracker
from netrova.watching import WatchTable


def api():
    return _library.library()


@requires("netrova_result_name")
@pytest.mark.parametrize("code, result", list(enumerate(RESULT_CODES, RESULT_FIRST)))
def test_results_carry_the_command_lines_words(code, result):
    assert api().netrova_result_name(code).decode() == result.value


@requires("netrova_reach_name")
@pytest.mark.parametrize("code, reach", list(enumerate(REACH_CODES, REACH_FIRST)))
def test_reaches_carry_the_librarys_words(code, reach):
    assert api().netrova_reach_name(code).decode() == reach.value


@requires("netrova_status_name")
@pytest.mark.parametrize("name, raised", [
    ("argument", netrova.ArgumentError),
    ("port-taken", netrova.PortTaken),
    ("no-interface", netrova.NoInterface),
    ("system", netrova.SystemFailure),
    ("cancelled", netrova.Cancelled),
])
def test_each_failure_of_the_library_raises_its_own_exception(name, raised):
    codes = {api().netrova_status_name(code).decode(): code for code in range(8)}
    failure = errors.from_record(_records.ErrorRecord(codes[name], 98, b"bind"))
    assert type(failure) is raised
    assert isinstance(failure, netrova.Error)
    assert (failure.code, failure.step, failure.system_code) == (codes[name], "bind", 98)
    assert failure.errno == 98  # the system's own code, as an OSError carries it


def test_cancelled_is_a_keyboard_interrupt_too():
    assert issubclass(netrova.Cancelled, KeyboardInterrupt)


@requires("netrova_version")
def test_version_is_the_librarys():
    assert netrova.version() == "5.0.0.1" == netrova.__version__


@pytest.fixture(scope="module")
def header_layout():
    program = os.environ.get("NETROVA_RECORD_LAYOUT")
    if not program:
        pytest.fail("NETROVA_RECORD_LAYOUT names no program printing the header's layout")
    return json.loads(subprocess.run([program], check=True, stdout=subprocess.PIPE, text=True).stdout)


@pytest.mark.parametrize("record", list(_records.C_NAMES), ids=lambda record: _records.C_NAMES[record])
def test_records_are_laid_out_as_the_header_declares(record, header_layout):
    c = header_layout[_records.C_NAMES[record]]
    fields = {name: [getattr(record, name).offset, getattr(record, name).size] for name, _ in record._fields_}
    assert (ctypes.sizeof(record), fields) == (c["size"], c["fields"])


@pytest.mark.parametrize("explicit, environment, platform, first", [
    ("/opt/lib/x.so", {"NETROVA_LIBRARY": "/env/y.so"}, "linux", ["/opt/lib/x.so"]),
    (None, {"NETROVA_LIBRARY": "/env/y.so"}, "linux", ["/env/y.so"]),
    (None, {}, "linux", ["libkestor_netrova.so.5", "/src/build/linux/bin/libkestor_netrova.so.5"]),
    (None, {}, "win32", ["Kestor_Netrova_Config.dll"]),
])
def test_the_library_is_looked_for_in_order(explicit, environment, platform, first):
    found = _library.candidates(explicit, environment, platform, Path("/src"))
    assert found[:len(first)] == first
    if explicit or environment or platform == "win32":
        assert found == first  # a named library is the only one tried


def test_a_named_library_that_cannot_load_is_said_not_replaced(tmp_path):
    missing = str(tmp_path / "none.so")
    with pytest.raises(netrova.LibraryError, match="none.so"):
        netrova.load(missing)
    netrova.load()  # back to the library under test


@pytest.mark.parametrize("call, raised", [
    (lambda: netrova.set_dhcp(2**32 + 70001, dry_run=True), ValueError),
    (lambda: netrova.set_dhcp(-1, dry_run=True), ValueError),
    (lambda: netrova.set_dhcp("70001", dry_run=True), TypeError),
    (lambda: netrova.set_dhcp(True, dry_run=True), TypeError),
    (lambda: netrova.set_static(70001, "192.168.0.60\0junk", "255.255.255.0", "0.0.0.0", dry_run=True), ValueError),
    (lambda: netrova.set_static(70001, "192.168.0.60", "255.255.255.0\0", "0.0.0.0", dry_run=True), ValueError),
    (lambda: netrova.set_static(70001, "192.168.0.६0", "255.255.255.0", "0.0.0.0", dry_run=True), ValueError),
    (lambda: netrova.set_static(70001, 3232235580, "255.255.255.0", "0.0.0.0", dry_run=True), TypeError),
    (lambda: netrova.set_static(70001, "192.168.0.60", "255.255.255.0", "0.0.0.0", timeout=0, dry_run=True), ValueError),
    (lambda: netrova.set_dhcp(70001, timeout=float("nan"), dry_run=True), ValueError),
    (lambda: netrova.set_dhcp(70001, at="192.168.0.168\0", dry_run=True), ValueError),
    (lambda: netrova.discover(seconds=0), ValueError),
    (lambda: netrova.discover(seconds=-1), ValueError),
    (lambda: netrova.discover(seconds=float("inf")), ValueError),
    (lambda: netrova.discover(requests=0), ValueError),
    (lambda: netrova.discover(interface="eth0\0"), ValueError),
    (lambda: netrova.probe("192.168.0.1\0", 1), ValueError),
    (lambda: netrova.probe("192.168.0.1", 0), ValueError),
], ids=lambda value: "" if callable(value) else value.__name__)
def test_arguments_ctypes_would_narrow_or_cut_are_refused_before_the_library(call, raised):
    with pytest.raises(raised):
        call()


def test_an_address_may_be_an_ipv4address_object():
    from netrova import _arguments

    assert _arguments.address(ipaddress.IPv4Address("192.168.0.60"), "address") == b"192.168.0.60"


def test_ctrl_c_cancels_the_blocking_call_and_waits_for_its_end():
    cancelled = threading.Event()
    cancels = []

    def call():
        cancelled.wait(10)
        return "ended"

    def cancel():
        cancels.append(threading.current_thread())
        cancelled.set()

    with interrupt_after(0.2):
        finished = _blocking.run(call, cancel)
    assert isinstance(finished.interrupt, KeyboardInterrupt)
    assert finished.value == "ended"
    assert cancels == [threading.main_thread()]


def test_the_blocking_calls_own_exception_is_raised():
    def call():
        raise netrova.SystemFailure("refused")

    with pytest.raises(netrova.SystemFailure):
        _blocking.run(call, lambda: None)


T0 = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
A = Tracker(70001, "192.168.0.168", 1, "02:00:00:00:00:01")
A_MOVED = Tracker(70001, "192.168.0.60", 1, None)
A_STATUS = Tracker(70001, "192.168.0.168", 3, None)
B = Tracker(70002, "192.168.0.169", 1, None)
A_SECOND = Tracker(70001, "192.168.0.170", 1, None)


@pytest.mark.parametrize("rounds, expected", [
    pytest.param([[A, B]], [[("appeared", A), ("appeared", B)]], id="first answers appear"),
    pytest.param([[A], [A]], [[("appeared", A)], []], id="an unchanged round reports nothing"),
    pytest.param([[A], [A_MOVED]], [[("appeared", A)], [("moved", Tracker(70001, "192.168.0.60", 1, A.mac))]],
                 id="the same serial at a new address instead of the old has moved, keeping its mac"),
    pytest.param([[A], [A, A_SECOND]], [[("appeared", A)], [("appeared", A_SECOND)]],
                 id="a second address while the first still answers has appeared"),
    pytest.param([[A], [A_STATUS]], [[("appeared", A)], [("status", Tracker(70001, "192.168.0.168", 3, A.mac))]],
                 id="a new status word"),
    pytest.param([[A, B], [B], [B], [B]], [[("appeared", A), ("appeared", B)], [], [], [("gone", A)]],
                 id="gone after three silent rounds, not before"),
    pytest.param([[A], [], [A], [], []], [[("appeared", A)], [], [], [], []],
                 id="an answer resets the count of silent rounds"),
])
def test_watch_judges_each_round(rounds, expected):
    table = WatchTable()
    seen = [[(event.kind.value, event.tracker) for event in table.round(heard, T0)] for heard in rounds]
    assert seen == expected


def test_a_moved_event_says_where_from():
    table = WatchTable()
    table.round([A], T0)
    (event,) = table.round([A_MOVED], T0)
    assert (event.kind, event.moved_from) == (EventKind.MOVED, A.address)
