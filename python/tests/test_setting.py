"""set_static, set_dhcp and apply, blocking and from asyncio, stopped by
Ctrl-C, SIGINT to a pool, SIGTERM and a cancelled task, and the rig example,
in a LAN with a DHCP server at .1 (which answers echo requests) and tracker
70001 at .168; every case that may move a tracker
adds one of its own, outside the server's range (.100 to .199): the tracker
that takes a lease keeps it for the rest of the session, wherever the server
put it."""

from __future__ import annotations

import asyncio
import concurrent.futures
import csv
import json
import logging
import os
import re
import signal
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

import pytest
from conftest import port_held, requires, wait_for_line

import netrova
import netrova.aio
from netrova import ArgumentError, Check, Result, RowResult, Stage

sets = requires("netrova_set_static", "netrova_discovery_start")
dhcp = requires("netrova_set_dhcp", "netrova_discovery_start")
MASK = "255.255.255.0"

STATIC_COMMAND = bytes([
    0x80, 0x80, 0x80, 0x80,  # start
    0x9A, 0x00, 0x84, 0xFF,  # network-setting command
    0x71, 0x11, 0x01, 0x00,  # serial 70001
    0x32, 0x01, 0xA8, 0xC0,  # address 192.168.1.50
    0x00, 0xFF, 0xFF, 0xFF,  # mask 255.255.255.0
    0x01, 0x01, 0xA8, 0xC0,  # gateway 192.168.1.1
    0xA2, 0x08, 0x00, 0x00,  # checksum
    0x81, 0x81, 0x81, 0x81,  # end
])
DHCP_COMMAND = bytes([
    0x80, 0x80, 0x80, 0x80,  # start
    0x9A, 0x00, 0x84, 0xFF,  # network-setting command
    0x71, 0x11, 0x01, 0x00,  # serial 70001
    0xFD, 0xFF, 0xFF, 0xFF,  # address: DHCP
    0xFD, 0xFF, 0xFF, 0xFF,  # mask: DHCP
    0xFD, 0xFF, 0xFF, 0xFF,  # gateway: DHCP
    0x8E, 0x0E, 0x00, 0x00,  # checksum
    0x81, 0x81, 0x81, 0x81,  # end
])


def where(serial):
    return sorted(t.address for t in netrova.discover(1.0) if t.serial == serial)


@dataclass
class Case:
    """A tracker of the case's own (None: none), the call's arguments, what
    the outcome says, and where the tracker answers afterwards."""

    tracker: Optional[str]
    serial: int
    address: str
    gateway: str
    result: Result
    sent: bool
    after: Optional[list]
    check: Check = Check.NONE
    reason: str = ""
    others: list = field(default_factory=list)


STATIC_CASES = {
    "to a free address it is confirmed and the tracker moved":
        Case("192.168.0.211", 71001, "192.168.0.61", "192.168.0.1", Result.CONFIRMED, True, ["192.168.0.61"]),
    "to an address that answers ping it is in use and nothing is sent":
        Case("192.168.0.212", 71002, "192.168.0.1", "0.0.0.0", Result.IN_USE, False, ["192.168.0.212"],
             Check.PROBE, "192.168.0.1"),
    "to another tracker's address it is in use":
        Case("192.168.0.213", 71003, "192.168.0.223", "0.0.0.0", Result.IN_USE, False, ["192.168.0.213"],
             Check.TRACKER, "192.168.0.223", others=["--address 192.168.0.223/24 --serial 71013"]),
    "a gateway outside the subnet is refused":
        Case("192.168.0.214", 71004, "192.168.0.64", "10.0.0.1", Result.REFUSED, False, ["192.168.0.214"],
             reason="10.0.0.1"),
    "an address that is not dotted decimal is refused":
        Case(None, 70001, "192.168.1", "0.0.0.0", Result.REFUSED, False, ["192.168.0.168"],
             reason="192.168.1"),
    "its own address: the setting goes out again, confirmed, mask and gateway not seen":
        Case(None, 70001, "192.168.0.168", "0.0.0.0", Result.CONFIRMED, True, ["192.168.0.168"],
             reason="the mask and gateway were sent, not seen"),
    "a tracker that does not answer is not found":
        Case(None, 79999, "192.168.0.69", "0.0.0.0", Result.NOT_FOUND, False, []),
}


@sets
@pytest.mark.parametrize("case", STATIC_CASES.values(), ids=STATIC_CASES.keys())
def test_set_static(case, sandbox, caplog):
    for other in case.others:
        sandbox.add_tracker(other)
    if case.tracker:
        sandbox.add_tracker(f"--address {case.tracker}/24 --serial {case.serial}")
    caplog.set_level(logging.INFO, logger="netrova")
    outcome = netrova.set_static(case.serial, case.address, MASK, case.gateway, timeout=10)
    logged = [record.getMessage() for record in caplog.records if record.name == "netrova"]
    sent_line = f"tracker {case.serial}: command sent (static {case.address} {MASK} {case.gateway})"
    assert (sent_line in logged) == case.sent
    assert logged[-1].startswith(f"tracker {case.serial}: {case.result.value}")
    assert (outcome.result, outcome.serial, outcome.sends > 0) == (case.result, case.serial, case.sent)
    assert outcome.check is case.check
    assert case.reason in outcome.reason and "--" not in outcome.reason
    assert bool(outcome.reason) == (case.result not in (Result.CONFIRMED, Result.ALREADY) or bool(case.reason))
    assert outcome.ok == (case.result in (Result.CONFIRMED, Result.ALREADY))
    assert json.loads(json.dumps(outcome.to_dict()))["result"] == case.result.value
    if case.result is Result.CONFIRMED:
        assert (outcome.address, outcome.from_address) == (case.address, case.tracker or case.address)
    assert where(case.serial) == case.after


TIMEOUT_CASES = {  # serial, where it is, where it is asked to go, timeout, check, fault, what comes, sends
    "too short for the survey, the probe and a look: refused, nothing sent":
        (71021, "192.168.0.218", "192.168.0.71", 2.0, True, "", ArgumentError, 0),
    "too short for the survey and a look: refused, nothing sent":
        (71022, "192.168.0.219", "192.168.0.72", 2.5, False, "", ArgumentError, 0),
    "a tracker that does not act: unconfirmed at the deadline, sent once":
        (71023, "192.168.0.220", "192.168.0.73", 5.0, True, " --ignore-commands 9", Result.UNCONFIRMED, 1),
    "room for a shorter probe only: confirmed":
        (71024, "192.168.0.221", "192.168.0.74", 8.0, True, "", Result.CONFIRMED, 1),
}


@sets
@pytest.mark.parametrize("serial, old, new, timeout, check, fault, result, sends", TIMEOUT_CASES.values(),
                         ids=TIMEOUT_CASES.keys())
def test_a_timeout_bounds_the_whole_set_from_the_call(serial, old, new, timeout, check, fault, result, sends,
                                                      sandbox):
    log = sandbox.add_tracker(f"--address {old}/24 --serial {serial}{fault}")
    stages = []
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        call = pool.submit(netrova.set_static, serial, new, MASK, None, timeout=timeout, check=check,
                           progress=stages.append)
        concurrent.futures.wait([call], timeout=timeout + 60)  # a hang guard only
        assert call.done()
    if result is ArgumentError:
        assert isinstance(call.exception(), netrova.ArgumentError) and call.exception().argument == "timeout"
        assert stages == []
    else:
        outcome = call.result()
        assert (outcome.result, outcome.sends, outcome.from_address) == (result, sends, old)
        assert (Stage.PROBING in stages) == check
        if result is Result.UNCONFIRMED:
            assert f"within the timeout of {timeout:g} s" in outcome.reason
    assert len(commands_in(log)) == sends
    assert where(serial) == [new if result is Result.CONFIRMED else old]


@sets
def test_a_dry_run_gives_the_exact_command_and_sends_nothing():
    outcome = netrova.set_static(70001, "192.168.1.50", MASK, "192.168.1.1", dry_run=True)
    assert (outcome.result, outcome.datagram, outcome.sends) == (Result.DRY_RUN, STATIC_COMMAND, 0)
    assert outcome.to_dict()["datagram"] == STATIC_COMMAND.hex()
    outcome = netrova.set_dhcp(70001, dry_run=True)
    assert (outcome.result, outcome.datagram, outcome.sends) == (Result.DRY_RUN, DHCP_COMMAND, 0)
    assert outcome.to_dict()["datagram"] == DHCP_COMMAND.hex()
    assert where(70001) == ["192.168.0.168"]


@sets
@pytest.mark.parametrize("gateway", [None, ""])
def test_no_gateway_may_be_given_as_none(gateway):
    none = netrova.set_static(70001, "192.168.1.50", MASK, gateway, dry_run=True)
    zeros = netrova.set_static(70001, "192.168.1.50", MASK, "0.0.0.0", dry_run=True)
    assert (none.result, none.datagram) == (Result.DRY_RUN, zeros.datagram)


@dhcp
def test_set_dhcp_leases_then_keeps_the_lease_and_a_short_look_cannot_tell(sandbox):
    sandbox.add_tracker("--address 192.168.0.201/24 --serial 72001 --fallback 192.168.0.250/24")
    leased = netrova.set_dhcp(72001)
    assert (leased.result, leased.from_address) == (Result.CONFIRMED, "192.168.0.201")
    assert leased.address.startswith("192.168.0.1") and where(72001) == [leased.address]
    steps = [
        (dict(), Result.SAME_ADDRESS, leased.address),
        (dict(timeout=3), Result.UNCONFIRMED, ""),  # the look is over before the 5 s that could tell
    ]
    for options, result, address in steps:
        outcome = netrova.set_dhcp(72001, **options)
        assert (outcome.result, outcome.address, outcome.sends > 0) == (result, address, True)
        json.dumps(outcome.to_dict())
    assert netrova.set_dhcp(79998).result is Result.NOT_FOUND


@sets
def test_a_taken_port_raises_port_taken_with_the_outcome():
    with port_held():
        with pytest.raises(netrova.PortTaken) as raised:
            netrova.set_static(70001, "192.168.0.62", MASK, "0.0.0.0")
    assert raised.value.outcome.result is Result.NETWORK_ERROR and raised.value.outcome.sends == 0
    assert "step" in str(raised.value) and json.dumps(raised.value.to_dict())
    assert where(70001) == ["192.168.0.168"]


@sets
@pytest.mark.parametrize("serial, tracker, new, check, moment, sent, after", [
    pytest.param(71005, "192.168.0.215", "192.168.0.65", False, r"^static 192\.168\.0\.65/24", True, None,
                 id="once the tracker obeyed: the outcome says the command went out"),
    pytest.param(71007, "192.168.0.217", "192.168.0.68", True, 0.5, False, "192.168.0.217",
                 id="before the command went out: nothing was sent, the tracker stays"),
])
def test_ctrl_c_cancels_set_static_within_200_ms_with_the_outcome(serial, tracker, new, check, moment, sent, after,
                                                                   sandbox):
    log = sandbox.add_tracker(f"--address {tracker}/24 --serial {serial}")
    signalled = []
    returned = threading.Event()

    def interrupt():
        if isinstance(moment, str):
            wait_for_line(log, moment)
        else:
            returned.wait(moment)
        if not returned.is_set():
            signalled.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

    threading.Thread(target=interrupt, daemon=True).start()
    try:
        with pytest.raises(netrova.Cancelled) as raised:
            netrova.set_static(serial, new, MASK, "0.0.0.0", check=check, timeout=30)
    finally:
        returned.set()
    assert time.monotonic() - signalled[0] < 0.2
    outcome = raised.value.outcome
    assert (outcome.result, outcome.sends > 0, raised.value.sends > 0) == (Result.INTERRUPTED, sent, sent)
    # Once sent, where it answered before is known; before, it may not be found yet.
    assert raised.value.from_address in ((tracker,) if sent else (tracker, None)) and raised.value.why == "interrupt"
    json.dumps(raised.value.to_dict())
    if after:
        assert where(serial) == [after]


EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "test_rig.py"


@requires("netrova_apply")
@pytest.mark.parametrize("serial, tracker, runs", [
    (73001, "192.168.0.216", [("192.168.0.216", "confirmed", 0), ("192.168.0.66", "confirmed", 0)]),
    (79997, None, [("", "not-found", 1)]),
])
def test_the_rig_example_run_again_sends_nothing_new_and_logs_a_line_each_time(serial, tracker, runs, sandbox,
                                                                               tmp_path):
    sim_log = sandbox.add_tracker(f"--address {tracker}/24 --serial {serial}") if tracker else None
    log = tmp_path / "rig.csv"
    for number, (before, result, status) in enumerate(runs):
        done = subprocess.run([sys.executable, str(EXAMPLE), str(serial), "--address", "192.168.0.66", "--log",
                               str(log)], env={**os.environ, "PYTHONPATH": str(Path(netrova.__file__).parents[1])},
                              timeout=120)
        row = list(csv.reader(log.open()))[number]
        assert (done.returncode, row[1], row[3], row[4], row[5]) == (status, str(serial), before, result, "192.168.0.66")
        if sim_log:  # a command each run: the second sends the setting again (its mask and gateway unseen)
            assert len(commands_in(sim_log)) == number + 1
    if tracker:
        assert where(serial) == ["192.168.0.66"]


@sets
def test_a_serial_at_several_addresses_is_refused_with_them_and_at_must_be_one_of_them(sandbox):
    sandbox.add_tracker("--address 192.168.0.224/24 --address 192.168.0.225/24 --serial 71006 --serial-step 0")
    both = netrova.set_static(71006, "192.168.0.67", MASK, "0.0.0.0")
    assert (both.result, both.addresses, both.sends) == (Result.REFUSED, ("192.168.0.224", "192.168.0.225"), 0)
    assert both.reason.endswith("pick one with at=ADDRESS")
    elsewhere = netrova.set_static(71006, "192.168.0.67", MASK, "0.0.0.0", at="192.168.0.99")
    assert (elsewhere.result, elsewhere.sends) == (Result.NOT_FOUND, 0)
    assert where(71006) == ["192.168.0.224", "192.168.0.225"]


def commands_in(log: Path, after: int = 0):
    """The commands a simulator logged past ``after`` characters of its log."""
    text = log.read_text(errors="replace")[after:]
    return [line for line in text.splitlines() if re.match(r"^(static |dhcp|ignored command)", line)]


POOL = [(75001 + i, f"192.168.0.{226 + i}", f"192.168.0.{80 + i}") for i in range(8)]


@sets
def test_sigint_at_2_s_to_a_pool_of_8_sends_no_command_after_it_and_each_call_raises_cancelled(sandbox):
    log = sandbox.add_tracker(" ".join(f"--address {old}/24" for _, old, _ in POOL) + f" --serial {POOL[0][0]}")
    at_signal = []

    def interrupt():
        at_signal.append((len(log.read_text(errors="replace")), time.monotonic()))
        os.kill(os.getpid(), signal.SIGINT)

    ended = {}

    def one(serial, new):
        try:
            return netrova.set_static(serial, new, MASK, None, check=False, timeout=10)
        finally:
            ended[serial] = time.monotonic()

    # The eight calls run side by side; their surveys take 1.6 s at the
    # least, so at 1 s every call is still looking and none has sent.
    timer = threading.Timer(1.0, interrupt)
    pool = concurrent.futures.ThreadPoolExecutor(8)
    try:
        futures = {serial: pool.submit(one, serial, new) for serial, _, new in POOL}
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            concurrent.futures.wait(futures.values(), timeout=60)
    finally:
        timer.cancel()
        pool.shutdown(wait=True)
    offset, signalled = at_signal[0]
    raised = {serial: future.exception() for serial, future in futures.items()}
    assert all(isinstance(failure, netrova.Cancelled) for failure in raised.values()), raised
    assert max(ended.values()) - signalled < 0.2
    where_now = {t.serial: t.address for t in netrova.discover(1.0) if 75001 <= t.serial <= 75008}
    assert commands_in(log, offset) == []
    for serial, old, new in POOL:
        assert where_now[serial] == (new if raised[serial].sends else old), (serial, raised[serial])


SIDE_BY_SIDE = [(74001 + i, f"192.168.0.{241 + i}", f"192.168.0.{50 + i}") for i in range(8)]


@sets
def test_8_threads_set_8_trackers_side_by_side_each_confirmed_with_one_command(sandbox):
    log = sandbox.add_tracker(" ".join(f"--address {old}/24" for _, old, _ in SIDE_BY_SIDE)
                              + f" --serial {SIDE_BY_SIDE[0][0]}")
    begun, ended = {}, {}

    def one(serial, new):
        def first_stage(stage):
            begun.setdefault(serial, time.monotonic())  # the library has taken the call up

        try:
            return netrova.set_static(serial, new, MASK, None, progress=first_stage)
        finally:
            ended[serial] = time.monotonic()

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        futures = {serial: pool.submit(one, serial, new) for serial, _, new in SIDE_BY_SIDE}
        concurrent.futures.wait(futures.values(), timeout=120)  # a hang guard only
    outcomes = {serial: future.result(timeout=0) for serial, future in futures.items()}
    assert {serial: (o.result, o.sends, o.from_address) for serial, o in outcomes.items()} == {
        serial: (Result.CONFIRMED, 1, old) for serial, old, _ in SIDE_BY_SIDE}
    # Side by side: every call had begun in the library before the first ended.
    assert max(begun.values()) < min(ended.values())
    assert sorted(commands_in(log)) == sorted(f"static {new}/24 gw none" for _, _, new in SIDE_BY_SIDE)
    where_now = {t.serial: t.address for t in netrova.discover(1.0) if 74001 <= t.serial <= 74008}
    assert where_now == {serial: new for serial, _, new in SIDE_BY_SIDE}


@sets
@pytest.mark.parametrize("serial, old, new, on_worker", [
    (77001, "192.168.0.234", "192.168.0.89", False),
    (77002, "192.168.0.249", "192.168.0.86", True),
], ids=["on the main thread", "on a worker thread"])
def test_sigterm_through_stop_on_sigterm_yields_cancelled_with_what_was_sent(serial, old, new, on_worker, sandbox):
    sandbox.add_tracker(f"--address {old}/24 --serial {serial}")
    replaced = netrova.stop_on_sigterm()
    stop = signal.getsignal(signal.SIGTERM)
    handled = threading.Event()

    def handler(signum, frame):
        try:
            stop(signum, frame)
        finally:
            handled.set()

    def on_stage(stage):
        # The call cannot end while its progress callback runs: SIGTERM lands
        # while the command is out and not yet confirmed.
        if stage is netrova.Stage.SENT:
            os.kill(os.getpid(), signal.SIGTERM)
            handled.wait(10)

    def move():
        return netrova.set_static(serial, new, MASK, None, check=False, timeout=30, progress=on_stage)

    signal.signal(signal.SIGTERM, handler)
    try:
        if on_worker:
            with concurrent.futures.ThreadPoolExecutor(1) as pool:
                moving = pool.submit(move)
                with pytest.raises(netrova.Cancelled) as on_main:  # raised where the main thread waits
                    moving.result(timeout=60)
                assert on_main.value.why == "SIGTERM"
                concurrent.futures.wait([moving])
            failure = moving.exception()
        else:
            with pytest.raises(netrova.Cancelled) as raised:
                move()
            failure = raised.value
    finally:
        signal.signal(signal.SIGTERM, replaced)
    assert handled.is_set()
    assert isinstance(failure, netrova.Cancelled)
    assert (failure.why, failure.sends, failure.from_address) == ("SIGTERM", 1, old)
    assert failure.outcome.result is Result.INTERRUPTED


@sets
def test_an_asyncio_task_cancelled_at_1_s_sends_nothing_more(sandbox):
    log = sandbox.add_tracker("--address 192.168.0.235/24 --serial 76001")

    async def cancelled_at_1_s():
        task = asyncio.ensure_future(netrova.aio.set_static(76001, "192.168.0.88", MASK, None, timeout=10))
        await asyncio.sleep(1.0)  # the moment of the cancel, which the probe of .88 (5 s) outlasts
        task.cancel()
        with pytest.raises(asyncio.CancelledError) as raised:
            await task
        return raised.value

    cancelled = asyncio.run(cancelled_at_1_s())
    assert isinstance(cancelled.__cause__, netrova.Cancelled) and cancelled.__cause__.sends == 0
    assert where(76001) == ["192.168.0.235"]
    assert commands_in(log) == []


@sets
def test_an_asyncio_task_cancelled_after_its_command_went_out_is_watched_to_the_outcome(sandbox):
    log = sandbox.add_tracker("--address 192.168.0.237/24 --serial 76002")

    async def cancelled_once_sent():
        task = asyncio.ensure_future(netrova.aio.set_static(76002, "192.168.0.87", MASK, None, check=False,
                                                            timeout=10))
        await asyncio.get_running_loop().run_in_executor(None, wait_for_line, log, r"^static 192\.168\.0\.87/24")
        task.cancel()
        with pytest.raises(asyncio.CancelledError) as raised:
            await task
        return raised.value

    cancelled = asyncio.run(cancelled_once_sent())
    outcome = cancelled.__cause__.outcome
    assert (outcome.result, outcome.sends, outcome.from_address) == (Result.CONFIRMED, 1, "192.168.0.237")
    assert where(76002) == ["192.168.0.87"] and len(commands_in(log)) == 1


@sets
def test_asyncio_discovers_and_sets():
    async def both():
        return await netrova.aio.discover(1.0), await netrova.aio.set_static(70001, "192.168.1.50", MASK, None,
                                                                             dry_run=True)

    trackers, outcome = asyncio.run(both())
    assert 70001 in {t.serial for t in trackers} and outcome.result is Result.DRY_RUN


# At addresses no other case's tracker held: the host's neighbour entry of an
# address that a device left still names that device.
PLANNED = [(78001 + i, f"192.168.0.{202 + i}", f"192.168.0.{90 + i}") for i in range(3)]


@requires("netrova_apply")
def test_apply_of_a_plan_confirms_each_row_then_finds_them_already_there(sandbox, tmp_path):
    sandbox.add_tracker(" ".join(f"--address {old}/24" for _, old, _ in PLANNED) + f" --serial {PLANNED[0][0]}")
    plan = tmp_path / "plan.csv"
    plan.write_text("serial,address,mask,gateway\n" + "".join(f"{s},{new},/24,\n" for s, _, new in PLANNED))
    for expected in (RowResult.CONFIRMED, RowResult.CONFIRMED):  # no earlier report: the settings go again
        progress = []
        report = netrova.apply(plan, progress=lambda done, total: progress.append((done, total)))
        assert [(row.serial, row.result, row.to) for row in report.rows] == [(s, expected, new) for s, _, new in PLANNED]
        assert all((row.sends > 0) == (expected is RowResult.CONFIRMED) for row in report.rows)
        assert report.ok and progress[-1] == (3, 3) and progress == sorted(progress)
        json.dumps(report.to_dict())


@sets
@pytest.mark.xfail(reason="the hardware address that a move is confirmed against is read from the host's neighbour "
                          "table, stale entries too: the device that left the address is looked for at the new one",
                   strict=True)
def test_a_tracker_at_an_address_another_device_left_is_confirmed_at_its_new_one(sandbox):
    sandbox.add_tracker("--address 192.168.0.251/24 --serial 78201")
    assert netrova.set_static(78201, "192.168.0.38", MASK, None, check=False).result is Result.CONFIRMED
    # Another device at the address left, beside one of its own: the host's
    # neighbour entry of the address left still holds the first device.
    sandbox.add_tracker("--address 192.168.0.253/24 --address 192.168.0.251/24 --serial 78202")
    assert netrova.set_static(78203, "192.168.0.39", MASK, None, check=False).result is Result.CONFIRMED


@requires("netrova_apply")
@pytest.mark.parametrize("first, timeout, fault, results", [
    pytest.param(78301, 2.0, "", None, id="too short for the survey, the probes and a look: refused, nothing sent"),
    pytest.param(78303, 6.0, " --ignore-commands 99", [RowResult.UNCONFIRMED] * 2,
                 id="commands the trackers do not act on: the run is cut short at the deadline"),
])
def test_a_timeout_bounds_the_whole_apply_from_the_call(first, timeout, fault, results, sandbox):
    rows = [(first + i, f"192.168.0.{205 + first - 78301 + i}", f"192.168.0.{45 + first - 78301 + i}")
            for i in range(2)]
    log = sandbox.add_tracker(f"--address {rows[0][1]}/24 --address {rows[1][1]}/24 --serial {first}{fault}")
    plan = [netrova.PlanRow(serial, new, MASK) for serial, _, new in rows]
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        call = pool.submit(netrova.apply, plan, timeout=timeout)
        concurrent.futures.wait([call], timeout=timeout + 60)  # a hang guard only
        assert call.done()
    if results is None:
        assert isinstance(call.exception(), netrova.ArgumentError) and call.exception().argument == "timeout"
        assert commands_in(log) == []
    else:
        report = call.result()
        assert [row.result for row in report.rows] == results and not report.ok
        assert all(row.sends > 0 and "cut short" in row.reason for row in report.rows), report.rows
    assert [where(serial) for serial, _, _ in rows] == [[old] for _, old, _ in rows]


@requires("netrova_apply")
def test_apply_stopped_after_its_first_command_sends_no_other_and_watches_that_one_to_its_end(sandbox):
    log = sandbox.add_tracker("--address 192.168.0.239/24 --address 192.168.0.240/24 --serial 78101")
    token = netrova.CancelToken()

    def stop_once_sent():
        wait_for_line(log, r"^static 192\.168\.0\.9[56]/24")
        token.cancel()

    threading.Thread(target=stop_once_sent, daemon=True).start()
    plan = [netrova.PlanRow(78101, "192.168.0.95", MASK), netrova.PlanRow(78102, "192.168.0.96", MASK)]
    with pytest.raises(netrova.Cancelled) as raised:
        netrova.apply(plan, parallel=1, cancel=token)
    rows = sorted((row.result, row.sends) for row in raised.value.report.rows)
    assert rows == [(RowResult.CONFIRMED, 1), (RowResult.NOT_ATTEMPTED, 0)]
    assert raised.value.why == "cancel" and raised.value.sends == 1 and len(commands_in(log)) == 1


@requires("netrova_apply")
def test_a_plan_with_a_tracker_that_does_not_answer_is_refused_whole_and_nothing_is_sent():
    report = netrova.apply([{"serial": 70001, "address": "192.168.0.98", "mask": MASK, "gateway": None},
                            {"serial": 79996, "address": "192.168.0.99", "mask": MASK, "gateway": None}])
    assert report.end is netrova.ApplyEnd.PLAN_REFUSED and not report.ok
    assert [(row.result, row.plan_error, row.sends) for row in report.rows][1] == (RowResult.NOT_FOUND, True, 0)
    assert where(70001) == ["192.168.0.168"]
