"""set_static and set_dhcp in a LAN with a DHCP server at .1 (which answers
echo requests) and tracker 70001 at .168; every case that may move a tracker
adds one of its own, outside the server's range (.100 to .199): the tracker
that takes a lease keeps it for the rest of the session, wherever the server
put it."""

from __future__ import annotations

import csv
import os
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
from netrova import Check, Result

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
def test_set_static(case, sandbox):
    for other in case.others:
        sandbox.add_tracker(other)
    if case.tracker:
        sandbox.add_tracker(f"--address {case.tracker}/24 --serial {case.serial}")
    outcome = netrova.set_static(case.serial, case.address, MASK, case.gateway, timeout=10)
    assert (outcome.result, outcome.serial, outcome.sends > 0) == (case.result, case.serial, case.sent)
    assert outcome.check is case.check
    assert case.reason in outcome.reason
    assert bool(outcome.reason) == (case.result is not Result.CONFIRMED or bool(case.reason))
    if case.result is Result.CONFIRMED:
        assert (outcome.address, outcome.from_address) == (case.address, case.tracker or case.address)
    assert where(case.serial) == case.after


@sets
def test_a_dry_run_gives_the_exact_command_and_sends_nothing():
    outcome = netrova.set_static(70001, "192.168.1.50", MASK, "192.168.1.1", dry_run=True)
    assert (outcome.result, outcome.datagram, outcome.sends) == (Result.DRY_RUN, STATIC_COMMAND, 0)
    outcome = netrova.set_dhcp(70001, dry_run=True)
    assert (outcome.result, outcome.datagram, outcome.sends) == (Result.DRY_RUN, DHCP_COMMAND, 0)
    assert where(70001) == ["192.168.0.168"]


@dhcp
def test_set_dhcp_leases_then_keeps_the_lease_and_a_short_look_cannot_tell(sandbox):
    sandbox.add_tracker("--address 192.168.0.201/24 --serial 72001 --fallback 192.168.0.250/24")
    leased = netrova.set_dhcp(72001)
    assert (leased.result, leased.from_address) == (Result.CONFIRMED, "192.168.0.201")
    assert leased.address.startswith("192.168.0.1") and where(72001) == [leased.address]
    steps = [
        (dict(), Result.SAME_ADDRESS, leased.address),
        (dict(timeout=1), Result.UNCONFIRMED, ""),
    ]
    for options, result, address in steps:
        outcome = netrova.set_dhcp(72001, **options)
        assert (outcome.result, outcome.address, outcome.sends > 0) == (result, address, True)
    assert netrova.set_dhcp(79998).result is Result.NOT_FOUND


@sets
def test_a_taken_port_raises_port_taken_with_the_outcome():
    with port_held():
        with pytest.raises(netrova.PortTaken) as raised:
            netrova.set_static(70001, "192.168.0.62", MASK, "0.0.0.0")
    assert raised.value.outcome.result is Result.NETWORK_ERROR and raised.value.outcome.sends == 0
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
    assert (outcome.result, outcome.sends > 0) == (Result.INTERRUPTED, sent)
    if after:
        assert where(serial) == [after]


EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "test_rig.py"


@sets
@pytest.mark.parametrize("serial, tracker, result, status", [
    (73001, "192.168.0.216", "confirmed", 0),
    (79997, None, "not-found", 1),
])
def test_the_rig_example_gives_the_station_address_and_logs_a_line(serial, tracker, result, status, sandbox,
                                                                    tmp_path):
    if tracker:
        sandbox.add_tracker(f"--address {tracker}/24 --serial {serial}")
    log = tmp_path / "rig.csv"
    done = subprocess.run([sys.executable, str(EXAMPLE), str(serial), "--address", "192.168.0.66", "--log", str(log)],
                          env={**os.environ, "PYTHONPATH": str(Path(netrova.__file__).parents[1])}, timeout=120)
    (row,) = list(csv.reader(log.open()))
    assert (done.returncode, row[1], row[3], row[4]) == (status, str(serial), tracker or "", result)
    if tracker:
        assert where(serial) == ["192.168.0.66"]


@sets
def test_a_serial_at_several_addresses_is_refused_with_them_and_at_must_be_one_of_them(sandbox):
    sandbox.add_tracker("--address 192.168.0.224/24 --address 192.168.0.225/24 --serial 71006 --serial-step 0")
    both = netrova.set_static(71006, "192.168.0.67", MASK, "0.0.0.0")
    assert (both.result, both.addresses, both.sends) == (Result.REFUSED, ("192.168.0.224", "192.168.0.225"), 0)
    elsewhere = netrova.set_static(71006, "192.168.0.67", MASK, "0.0.0.0", at="192.168.0.99")
    assert (elsewhere.result, elsewhere.sends) == (Result.NOT_FOUND, 0)
    assert where(71006) == ["192.168.0.224", "192.168.0.225"]
