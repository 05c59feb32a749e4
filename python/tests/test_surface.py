"""The package's own surface, against the library but sending nothing: the
words and records of the header, the lookup order, arguments refused before
they reach ctypes and the argument each names, records as JSON and enums as
words, the stop mechanism (tokens, Ctrl-C on any thread, SIGTERM), plan files
and rows, and watch's judgement of rounds."""

from __future__ import annotations

import csv
import ctypes
import dataclasses
import datetime
import ipaddress
import json
import os
import signal
import subprocess
import threading
from pathlib import Path
from typing import Optional

import pytest
from conftest import interrupt_after, requires

import netrova
from netrova import _blocking, _cancel, _library, _records, _words, errors
from netrova.types import REACH_CODES, REACH_FIRST, RESULT_CODES, RESULT_FIRST, EventKind, Tracker
from netrova.watching import WatchTable


T0 = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
A = Tracker(70001, "192.168.0.168", 1, "02:00:00:00:00:01")
A_MOVED = Tracker(70001, "192.168.0.60", 1, None)
A_STATUS = Tracker(70001, "192.168.0.168", 3, None)
B = Tracker(70002, "192.168.0.169", 1, None)
A_SECOND = Tracker(70001, "192.168.0.170", 1, None)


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
@pytest.mark.parametrize("name, raised, family", [
    ("argument", netrova.ArgumentError, netrova.Error),
    ("port-taken", netrova.PortTaken, netrova.Error),
    ("no-interface", netrova.NoInterface, netrova.Error),
    ("system", netrova.SystemFailure, netrova.Error),
    ("cancelled", netrova.Cancelled, KeyboardInterrupt),
])
def test_each_failure_of_the_library_raises_its_own_exception(name, raised, family):
    codes = {api().netrova_status_name(code).decode(): code for code in range(8)}
    failure = errors.from_record(_records.ErrorRecord(codes[name], 98, b"bind"))
    assert type(failure) is raised
    assert isinstance(failure, family)
    assert (failure.code, failure.step, failure.system_code) == (codes[name], "bind", 98)
    assert failure.errno == 98  # the system's own code, as an OSError carries it
    # What a rig's log shows of it: the words, then code, step and system code.
    assert f"code {codes[name]}, step 'bind', system code 98" in str(failure)
    json.dumps(failure.to_dict())


def test_cancelled_is_a_keyboard_interrupt_that_except_exception_does_not_swallow():
    assert issubclass(netrova.Cancelled, KeyboardInterrupt)
    assert not issubclass(netrova.Cancelled, Exception)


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


def test_an_installed_package_looks_for_no_build_beside_it(tmp_path, monkeypatch):
    installed = tmp_path / "venv" / "lib" / "python3" / "site-packages" / "netrova" / "_library.py"
    monkeypatch.setattr(_library, "__file__", str(installed))
    assert _library.candidates(None, {}, "linux") == ["libkestor_netrova.so.5"]


def test_a_named_library_that_cannot_load_is_said_not_replaced(tmp_path):
    missing = str(tmp_path / "none.so")
    with pytest.raises(netrova.LibraryError, match="none.so"):
        netrova.load(missing)
    netrova.load()  # back to the library under test


def test_a_library_not_found_names_each_place_tried_and_the_variable(monkeypatch):
    monkeypatch.setattr(_library, "candidates", lambda path: ["/nowhere/a.so", "/nowhere/b.so"])
    with pytest.raises(netrova.LibraryError) as raised:
        _library._load_first(None)
    assert "/nowhere/a.so" in str(raised.value) and "/nowhere/b.so" in str(raised.value)
    assert "NETROVA_LIBRARY" in str(raised.value)


@pytest.mark.parametrize("call, raised, argument", [
    (lambda: netrova.set_dhcp(2**32 + 70001, dry_run=True), ValueError, "serial"),
    (lambda: netrova.set_dhcp(-1, dry_run=True), ValueError, "serial"),
    (lambda: netrova.set_dhcp("70001", dry_run=True), TypeError, "serial"),
    (lambda: netrova.set_dhcp(True, dry_run=True), TypeError, "serial"),
    (lambda: netrova.set_static(70001, "192.168.0.60\0junk", "255.255.255.0", "0.0.0.0", dry_run=True), ValueError,
     "address"),
    (lambda: netrova.set_static(70001, "192.168.0.60", "255.255.255.0\0", "0.0.0.0", dry_run=True), ValueError, "mask"),
    (lambda: netrova.set_static(70001, "192.168.0.60", "255.255.255.0", "0.0.0.0\0", dry_run=True), ValueError,
     "gateway"),
    (lambda: netrova.set_static(70001, "192.168.0.६0", "255.255.255.0", "0.0.0.0", dry_run=True), ValueError, "address"),
    (lambda: netrova.set_static(70001, 3232235580, "255.255.255.0", "0.0.0.0", dry_run=True), TypeError, "address"),
    (lambda: netrova.set_static(70001, "192.168.0.60", "255.255.255.0", "0.0.0.0", timeout=0, dry_run=True), ValueError,
     "timeout"),
    (lambda: netrova.set_dhcp(70001, timeout=float("nan"), dry_run=True), ValueError, "timeout"),
    (lambda: netrova.set_static(70001, "192.168.0.60", "255.255.255.0", "0.0.0.0", timeout=3), ValueError, "timeout"),
    (lambda: netrova.set_dhcp(70001, timeout=2.5, dry_run=True), ValueError, "timeout"),
    (lambda: netrova.set_dhcp(70001, at="192.168.0.168\0", dry_run=True), ValueError, "at"),
    (lambda: netrova.discover(seconds=0), ValueError, "seconds"),
    (lambda: netrova.discover(seconds=-1), ValueError, "seconds"),
    (lambda: netrova.discover(seconds=float("inf")), ValueError, "seconds"),
    (lambda: netrova.discover(requests=0), ValueError, "requests"),
    (lambda: netrova.discover(requests=101), ValueError, "requests"),
    (lambda: netrova.discover(interface="eth0\0"), ValueError, "interface"),
    (lambda: netrova.probe("192.168.0.1\0", 1), ValueError, "address"),
    (lambda: netrova.probe("192.168.0.1", 0), ValueError, "seconds"),
    (lambda: netrova.probe("192.168.0.1", 61), ValueError, "seconds"),
    (lambda: next(netrova.watch(every=1.0, gone_after=0)), ValueError, "gone_after"),
    (lambda: next(netrova.watch(every=1.0, idle=-1)), ValueError, "idle"),
    (lambda: netrova.apply([{"serial": "7x", "address": "192.168.0.60", "mask": "/24", "gateway": ""}]), ValueError,
     "plan[0].serial"),
    (lambda: netrova.apply([{"serial": 70001, "address": "192.168.0.60"}]), ValueError, "plan[0].mask"),
    (lambda: netrova.apply([{"serial": 70001, "address": "192.168.0.60", "mask": "/33"}]), ValueError,
     "plan[0].mask"),
    (lambda: netrova.apply([70001]), ValueError, "plan[0]"),
    (lambda: netrova.apply([], parallel=1025), ValueError, "parallel"),
], ids=lambda value: "" if callable(value) else getattr(value, "__name__", value))
def test_arguments_ctypes_would_narrow_or_cut_are_refused_before_the_library_naming_the_argument(call, raised,
                                                                                              argument):
    with pytest.raises(netrova.ArgumentError) as refused:
        call()
    assert isinstance(refused.value, raised)
    assert refused.value.argument == argument
    assert argument in str(refused.value)


@pytest.mark.parametrize("address", ["224.0.0.1", "0.0.0.0", "0.1.2.3", "239.1.1.1", "255.255.255.255"])
def test_probe_refuses_what_no_host_holds_before_anything_is_sent(address):
    with pytest.raises(netrova.ArgumentError, match="no host address") as refused:
        netrova.probe(address, 1.0)
    assert refused.value.argument == "address"


def test_an_address_may_be_an_ipv4address_object():
    from netrova import _arguments

    assert _arguments.address(ipaddress.IPv4Address("192.168.0.60"), "address") == b"192.168.0.60"


def test_ctrl_c_cancels_the_blocking_call_and_waits_for_its_end():
    cancelled = threading.Event()
    cancels = []

    def work():
        cancelled.wait(10)
        return "ended"

    def cancel():
        cancels.append(threading.current_thread())
        cancelled.set()

    with _cancel.Call(None) as call, interrupt_after(0.2):
        call.on_stop(cancel)
        finished = _blocking.run(work, call)
    assert isinstance(finished.interrupt, KeyboardInterrupt)
    assert (finished.value, call.why) == ("ended", "interrupt")
    assert cancels == [threading.main_thread()]  # once, though both the handler and the wait saw the interrupt


def test_ctrl_c_stops_the_calls_of_other_threads_too():
    calls = [_cancel.Call(None) for _ in range(3)]
    ends = []

    def work(call):
        with call:
            ends.append(call.wait(10))

    threads = [threading.Thread(target=work, args=(call,)) for call in calls]
    for thread in threads:
        thread.start()
    with pytest.raises(KeyboardInterrupt), interrupt_after(0.2):
        for thread in threads:
            thread.join()
    for thread in threads:
        thread.join()
    assert ends == [True] * 3 and {call.why for call in calls} == {"interrupt"}


@pytest.mark.parametrize("token", [netrova.CancelToken(), threading.Event()], ids=["CancelToken", "Event"])
def test_a_token_set_from_another_thread_stops_the_call(token):
    stopped = threading.Event()
    with _cancel.Call(token) as call:
        call.on_stop(stopped.set)
        threading.Timer(0.1, token.set).start()
        finished = _blocking.run(lambda: stopped.wait(10), call)
    assert (finished.value, finished.interrupt, call.why) == (True, None, "cancel")


def test_the_blocking_calls_own_exception_is_raised():
    def work():
        raise netrova.SystemFailure("refused")

    with pytest.raises(netrova.SystemFailure):
        _blocking.run(work, _cancel.Call(None))


@requires("netrova_discovery_start", "netrova_set_static", "netrova_probe_start", "netrova_apply")
@pytest.mark.parametrize("call", [
    lambda token: netrova.discover(5.0, cancel=token),
    lambda token: netrova.probe("192.168.0.77", 5.0, cancel=token),
    lambda token: netrova.set_static(70001, "192.168.0.60", "255.255.255.0", None, cancel=token),
    lambda token: netrova.set_dhcp(70001, cancel=token),
    lambda token: netrova.apply([netrova.PlanRow(70001, "192.168.0.60", "255.255.255.0")], cancel=token),
    lambda token: next(netrova.watch(every=1.0, cancel=token)),
], ids=["discover", "probe", "set_static", "set_dhcp", "apply", "watch"])
def test_a_call_given_a_cancelled_token_sends_nothing_and_raises_cancelled(call):
    token = netrova.CancelToken()
    token.cancel()
    seen = []
    with netrova.tracing(seen.append), pytest.raises(netrova.Cancelled) as raised:
        call(token)
    assert raised.value.why == "cancel" and raised.value.sends == 0
    assert [d for d in seen if d.kind is netrova.DatagramKind.SENT] == []


def test_stop_on_sigterm_puts_its_handler_in_and_gives_back_the_one_it_replaced():
    before = signal.getsignal(signal.SIGTERM)
    replaced = netrova.stop_on_sigterm()
    try:
        assert replaced is before and signal.getsignal(signal.SIGTERM) is not before
    finally:
        signal.signal(signal.SIGTERM, replaced)


@pytest.mark.parametrize("words, expected", [
    ("tracker 7 answers from more than one address (a, b): pick one with --at ADDRESS",
     "tracker 7 answers from more than one address (a, b): pick one with at=ADDRESS"),
    ("cannot probe: no route; --no-check sends without the check", "cannot probe: no route; check=False sends without the check"),
    ("cannot probe: the raw socket is not to be used (--no-raw), and ...",
     "cannot probe: the raw socket is not to be used (no_raw=True), and ..."),
    ("no free address for the rings of moves; give one with --scratch ADDRESS",
     "no free address for the rings of moves; give one with scratch=ADDRESS"),
])
def test_reasons_name_the_keyword_arguments_not_the_command_lines_options(words, expected):
    assert _words.reason(words) == expected


T1 = datetime.datetime(2026, 1, 1, 12, 0, tzinfo=datetime.timezone.utc)
ROW = netrova.RowReport(70001, netrova.RowResult.ALREADY, False, netrova.Field.NONE, "192.168.0.60", "192.168.0.60", 0,
                        None, netrova.Check.NONE, None, 0, "")


@pytest.mark.parametrize("record, expected", [
    (netrova.Outcome(netrova.Result.DRY_RUN, 70001, "192.168.1.50", 0, bytes([0x80, 0x9A, 0x00]), "", "192.168.0.168",
                     netrova.Check.NONE, None, ("a", "b")),
     {"result": "dry-run", "serial": 70001, "address": "192.168.1.50", "sends": 0, "datagram": "809a00", "reason": "",
      "from_address": "192.168.0.168", "check": "none", "hardware": None, "addresses": ["a", "b"]}),
    (netrova.ProbeReport("192.168.0.1", netrova.Reach.ANSWERED, 0.25),
     {"address": "192.168.0.1", "reach": "answered", "rtt_ms": 0.25, "reason": "", "system_code": 0}),
    (netrova.Event(EventKind.MOVED, A, T1, "192.168.0.60"),
     {"kind": "moved", "tracker": {"serial": 70001, "address": "192.168.0.168", "status": 1, "mac": A.mac},
      "time": "2026-01-01T12:00:00+00:00", "moved_from": "192.168.0.60"}),
    (netrova.Idle(T1, (B,)),
     {"time": "2026-01-01T12:00:00+00:00", "trackers": [{"serial": 70002, "address": "192.168.0.169", "status": 1,
                                                         "mac": None}], "kind": "idle"}),
    (netrova.ApplyReport(netrova.ApplyEnd.DONE, (ROW,), (netrova.Step(0, "192.168.0.168", "192.168.0.60", False, None,
                                                                      b"\x80"),)),
     {"end": "done", "rows": [{"serial": 70001, "result": "already", "plan_error": False, "field": "none",
                               "from_address": "192.168.0.60", "to": "192.168.0.60", "sends": 0, "scratch": None,
                               "check": "none", "hardware": None, "other_serial": 0, "reason": ""}],
      "steps": [{"row": 0, "from_address": "192.168.0.168", "to": "192.168.0.60", "to_scratch": False, "after": None,
                 "datagram": "80"}], "rings": 0, "scratch": None, "reason": ""}),
    (netrova.Datagram(netrova.DatagramKind.SENT, "255.255.255.255", 40975, b"\x80\x80", "192.168.0.20"),
     {"kind": "sent", "peer": "255.255.255.255", "port": 40975, "data": "8080", "via": "192.168.0.20", "reason": None,
      "system_code": 0}),
], ids=["Outcome", "ProbeReport", "Event", "Idle", "ApplyReport", "Datagram"])
def test_every_record_gives_a_json_ready_dict(record, expected):
    assert json.loads(json.dumps(record.to_dict())) == expected


@pytest.mark.parametrize("enum", [netrova.Result, netrova.Reach, netrova.Check, netrova.EventKind, netrova.RowResult,
                                  netrova.Stage, netrova.ApplyEnd, netrova.DatagramKind])
def test_enums_are_their_words_in_text_json_and_csv(enum, tmp_path):
    for member in enum:
        assert (str(member), f"{member}", json.dumps(member)) == (member.value, member.value, json.dumps(member.value))
    path = tmp_path / "cells.csv"
    with path.open("w", newline="") as cells:
        csv.writer(cells).writerow(list(enum))
    assert path.read_text().strip() == ",".join(member.value for member in enum)


@requires("netrova_row_result_name")
@pytest.mark.parametrize("code, result", list(enumerate(netrova.RowResult, 300)))
def test_row_results_carry_the_librarys_words(code, result):
    assert api().netrova_row_result_name(code).decode() == result.value


@dataclasses.dataclass
class Bench:
    serial: int
    address: str
    mask: str
    gateway: Optional[str] = None


@pytest.mark.parametrize("plan, rows", [
    pytest.param("serial,address,mask,gateway\n70001,192.168.0.60,255.255.255.0,192.168.0.1\n",
                 [netrova.PlanRow(70001, "192.168.0.60", "255.255.255.0", "192.168.0.1")], id="a static row"),
    pytest.param("\ufeff# site A\r\nMask, Serial ,gateway,address,room\r\n\r\n/24,70001,,dhcp,lab\r\n"
                 "/16,70002,0.0.0.0,10.1.0.5,hall\r\n",
                 [netrova.PlanRow(70001, dhcp=True), netrova.PlanRow(70002, "10.1.0.5", "255.255.0.0", "0.0.0.0")],
                 id="columns in any order, dhcp, /N masks, a BOM, comments and blank lines"),
    pytest.param("serial,address,mask,gateway,dhcp_at\n70001,dhcp,,,192.168.0.150\n",
                 [netrova.PlanRow(70001, dhcp=True, dhcp_at="192.168.0.150")], id="where a DHCP row took its lease"),
])
def test_a_plan_file_is_read_as_netrova_apply_reads_it(plan, rows, tmp_path):
    path = tmp_path / "plan.csv"
    path.write_text(plan, encoding="utf-8", newline="")
    assert netrova.read_plan(path) == rows


@pytest.mark.parametrize("given", [
    {"serial": 70001, "address": "192.168.0.60", "mask": "255.255.255.0", "gateway": None},
    {"serial": "70001", "address": "192.168.0.60", "mask": "/24"},
    Bench(70001, "192.168.0.60", "255.255.255.0"),
    netrova.PlanRow(70001, "192.168.0.60", "255.255.255.0"),
], ids=["dict", "dict of text", "dataclass", "PlanRow"])
def test_plan_rows_come_as_dicts_or_dataclasses(given):
    from netrova import applying

    assert applying.plan_rows([given]) == [netrova.PlanRow(70001, "192.168.0.60", "255.255.255.0")]


@pytest.mark.parametrize("plan, argument", [
    ("", "plan"),
    ("serial,address,mask\n70001,192.168.0.60,/24\n", "plan"),
    ("serial,address,mask,gateway,Serial\n70001,192.168.0.60,/24,,70002\n", "plan"),
    ("serial,address,mask,gateway\n70001,192.168.0.60,,\n", "plan line 2.mask"),
    ("serial,address,mask,gateway\n0x11,192.168.0.60,/24,\n", "plan line 2.serial"),
])
def test_a_plan_file_that_cannot_be_read_names_where(plan, argument, tmp_path):
    path = tmp_path / "plan.csv"
    path.write_text(plan)
    with pytest.raises(netrova.ArgumentError) as refused:
        netrova.read_plan(path)
    assert refused.value.argument == argument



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


def test_gone_comes_after_as_many_silent_rounds_as_asked():
    table = WatchTable(rounds_to_gone=1)
    table.round([A, B], T0)
    assert [(event.kind, event.tracker) for event in table.round([B], T0)] == [(EventKind.GONE, A)]


def test_a_moved_event_says_where_from():
    table = WatchTable()
    table.round([A], T0)
    (event,) = table.round([A_MOVED], T0)
    assert (event.kind, event.moved_from) == (EventKind.MOVED, A.address)
