"""Where no probe can be sent, in a LAN with tracker 70001 at .168 and a
gateway at .1; run without CAP_NET_RAW (setpriv), so that only ICMP datagram
sockets can probe, as net.ipv4.ping_group_range allows."""

from __future__ import annotations

import json
import subprocess

import pytest
from conftest import requires

import netrova
from netrova import Reach, Result

ALL_GROUPS, NO_GROUP = "0 2147483647", "1 0"


def run(*command):
    subprocess.run(command, check=True)


@pytest.fixture
def state(request):
    groups, routed = request.param
    run("sysctl", "-qw", f"net.ipv4.ping_group_range={groups}")
    if not routed:
        run("ip", "route", "del", "default")
    yield
    if not routed:
        run("ip", "route", "add", "default", "dev", "eth0")
    run("sysctl", "-qw", f"net.ipv4.ping_group_range={ALL_GROUPS}")


@requires("netrova_probe", "netrova_set_static", "netrova_discovery_start")
@pytest.mark.parametrize("state, address, reach", [
    pytest.param((NO_GROUP, True), "192.168.0.5", Reach.NO_MEANS, id="no raw socket and no datagram socket"),
    pytest.param((ALL_GROUPS, False), "10.9.1.5", Reach.NO_ROUTE, id="no route to the address"),
], indirect=["state"])
def test_a_probe_that_cannot_be_sent_says_why_and_set_static_sends_nothing(state, address, reach):
    report = netrova.probe(address, 1.0)
    assert report.reach is reach and report.reason.startswith("cannot probe") and "--" not in report.reason
    outcome = netrova.set_static(70001, address, "255.255.255.0", "0.0.0.0", timeout=5, off_link=True)
    assert (outcome.result, outcome.sends) == (Result.UNCHECKED, 0)
    assert "cannot probe" in outcome.reason and "check=False sends without the check" in outcome.reason
    assert "--" not in outcome.reason
    assert json.loads(json.dumps(outcome.to_dict()))["result"] == "unchecked"
    assert [t.address for t in netrova.discover(1.0) if t.serial == 70001] == ["192.168.0.168"]


@requires("netrova_probe")
def test_with_datagram_sockets_allowed_the_probe_runs():
    run("sysctl", "-qw", f"net.ipv4.ping_group_range={ALL_GROUPS}")
    assert [netrova.probe(a, 1.0).reach for a in ("192.168.0.1", "192.168.0.77")] == [Reach.ANSWERED, Reach.SILENT]
