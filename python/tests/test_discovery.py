"""discover, probe and watch in a LAN of three trackers (70001 at .168, 70002
at .169, 70003 at .170) and a gateway at .1 that answers echo requests; from
several threads, in forked children and from asyncio; Ctrl-C sent to this
process; tracing's log."""

from __future__ import annotations

import asyncio
import json
import logging
import multiprocessing
import re
import socket
import threading
import time

import pytest
from conftest import interrupt_after, lan_address, port_free, port_held, requires

import netrova
import netrova.aio
from netrova import errors
from netrova.types import EventKind

THREE = [(70001, "192.168.0.168", 1), (70002, "192.168.0.169", 1), (70003, "192.168.0.170", 1)]
MAC = re.compile(r"^[0-9a-f]{2}(:[0-9a-f]{2}){5}$")

discovers = requires("netrova_discovery_start", "netrova_discovery_wait", "netrova_discovery_cancel",
                     "netrova_discovery_free")


def found(trackers):
    return [(tracker.serial, tracker.address, tracker.status) for tracker in trackers]


@discovers
@pytest.mark.parametrize("interface", [None, "eth0", lan_address()])
def test_discover_lists_every_tracker_once_sorted_by_address(interface):
    trackers = netrova.discover(1.0, interface=interface)
    assert found(trackers) == THREE
    assert all(tracker.mac is None or MAC.match(tracker.mac) for tracker in trackers)


@discovers
def test_discover_gives_the_hardware_addresses_the_host_knows():
    netrova.discover(0.5)  # the trackers' answers leave their entries in the neighbour table
    assert all(tracker.mac and MAC.match(tracker.mac) for tracker in netrova.discover(0.5))


@discovers
@pytest.mark.parametrize("interface", ["eth9", "10.77.0.20"])
def test_an_interface_this_host_lacks_raises_no_interface(interface):
    with pytest.raises(netrova.NoInterface) as raised:
        netrova.discover(0.5, interface=interface)
    assert raised.value.code == errors.E_NO_INTERFACE


REQUEST = bytes.fromhex("80808080 9AF08550 5F020000 81818181")


@discovers
@requires("netrova_set_trace")
def test_tracing_shows_each_request_and_reply_of_the_block_only():
    seen = []
    with netrova.tracing(seen.append):
        netrova.discover(0.5)
    during = len(seen)
    netrova.discover(0.5)
    assert len(seen) == during  # nothing once the block has ended
    sent = [d for d in seen if d.kind is netrova.DatagramKind.SENT]
    assert sent and all((d.data, d.peer, d.port, d.via, d.system_code) ==
                        (REQUEST, "255.255.255.255", 40975, lan_address(), 0) for d in sent)
    replies = {d.peer for d in seen if d.kind is netrova.DatagramKind.REPLY}
    assert replies == {address for _, address, _ in THREE}
    assert all(len(d.data) == 28 for d in seen if d.kind is netrova.DatagramKind.REPLY)


@discovers
def test_a_taken_port_raises_port_taken_not_an_empty_list():
    with port_held():
        with pytest.raises(netrova.PortTaken) as raised:
            netrova.discover(0.5)
    assert raised.value.code == errors.E_PORT_TAKEN and raised.value.step
    assert found(netrova.discover(0.5)) == THREE  # and a later call is not spoiled by it


@requires("netrova_probe_start")
@pytest.mark.parametrize("address, reach, reason", [
    ("192.168.0.1", netrova.Reach.ANSWERED, ""),
    ("192.168.0.77", netrova.Reach.SILENT, ""),
    ("192.168.0.255", netrova.Reach.CANNOT_SEND, "cannot probe: the echo request to 192.168.0.255 could not be sent"),
])
def test_probe_reports_the_reach_the_round_trip_and_why_none_was_sent(address, reach, reason):
    report = netrova.probe(address, 1.0)
    assert (report.address, report.reach) == (address, reach)
    assert (report.rtt_ms > 0) == (reach is netrova.Reach.ANSWERED)
    assert report.reason.startswith(reason) and bool(report.reason) == bool(reason)
    assert (report.system_code != 0) == (reach is netrova.Reach.CANNOT_SEND)
    json.dumps(report.to_dict())


@requires("netrova_probe_start")
def test_ctrl_c_ends_a_probe_of_a_silent_address_at_once():
    begun = time.monotonic()
    with pytest.raises(netrova.Cancelled), interrupt_after(0.5):
        netrova.probe("192.168.0.77", 5.0)
    assert time.monotonic() - begun < 0.5 + 0.5


@requires("netrova_probe")
def test_probe_refuses_what_is_not_dotted_decimal():
    with pytest.raises(netrova.ArgumentError):
        netrova.probe("192.168.1", 1.0)


@discovers
def test_calls_from_several_threads_at_once_each_get_every_tracker():
    results = {}

    def call(name):
        try:
            results[name] = found(netrova.discover(1.0))
        except netrova.Error as failure:
            results[name] = failure

    threads = [threading.Thread(target=call, args=(n,)) for n in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == {n: THREE for n in range(4)}


def _in_child(task):
    if task == "discover":
        return found(netrova.discover(0.5))
    return netrova.probe(task, 1.0).reach


@discovers
@requires("netrova_probe")
def test_a_fork_pool_uses_the_library_in_its_children():
    # Processes cannot share the tracker port: one discovery among the probes.
    context = multiprocessing.get_context("fork")
    with context.Pool(3) as pool:
        done = pool.map(_in_child, ["192.168.0.1", "discover", "192.168.0.77"], chunksize=1)
    assert done == [netrova.Reach.ANSWERED, THREE, netrova.Reach.SILENT]


_parent_done = None


def _remember(parent_done):
    global _parent_done
    _parent_done = parent_done


def _discover_once_free():
    reach = netrova.probe("192.168.0.1", 1.0).reach
    _parent_done.wait(20)
    return reach, found(netrova.discover(0.5))


@discovers
@requires("netrova_probe")
def test_a_child_forked_while_a_discovery_runs_uses_the_library():
    context = multiprocessing.get_context("fork")
    parent_done = context.Event()
    running = threading.Thread(target=lambda: (netrova.discover(1.5), parent_done.set()))
    running.start()
    time.sleep(0.3)  # the fork comes while the library's threads of that discovery run
    with context.Pool(1, initializer=_remember, initargs=(parent_done,)) as pool:
        child = pool.apply_async(_discover_once_free)
        try:
            assert child.get(timeout=30) == (netrova.Reach.ANSWERED, THREE)
        except multiprocessing.TimeoutError:
            pytest.fail("the child forked during a discovery had no answer from the library within 30 s")
    running.join()


@discovers
def test_ctrl_c_cancels_a_discovery_within_200_ms():
    begun = time.monotonic()
    with pytest.raises(netrova.Cancelled), interrupt_after(0.5):
        netrova.discover(10.0)
    assert time.monotonic() - begun < 0.5 + 0.2
    assert port_free()


@discovers
def test_watch_reports_the_trackers_and_stops_when_the_loop_breaks():
    seen = []
    for event in netrova.watch(every=1.0):
        seen.append((event.kind, event.tracker.serial, event.tracker.address))
        if len(seen) == 3:
            break
    assert seen == [(EventKind.APPEARED, serial, address) for serial, address, _ in THREE]
    assert port_free()
    assert not [thread for thread in threading.enumerate() if thread.name.startswith("netrova")]


@discovers
def test_a_watch_round_that_finds_the_port_taken_counts_for_nothing():
    holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    holder.bind(("0.0.0.0", 40975))
    released = []

    def release():
        holder.close()
        released.append(True)

    timer = threading.Timer(1.5, release)
    timer.start()
    try:
        first = next(netrova.watch(every=1.0))
    finally:
        timer.cancel()
        holder.close()
    assert released, "an event came while the port was taken"
    assert (first.kind, first.tracker.serial) == (EventKind.APPEARED, 70001)


@discovers
def test_ctrl_c_ends_a_watch_within_200_ms():
    events = netrova.watch(every=4.0)
    next(events)
    begun = time.monotonic()
    with pytest.raises(netrova.Cancelled), interrupt_after(0.5):
        for _ in events:
            pass
    assert time.monotonic() - begun < 0.5 + 0.2


@discovers
def test_ctrl_c_ends_the_discoveries_of_worker_threads_within_200_ms():
    ended, raised = {}, {}

    def one(n):
        try:
            netrova.discover(10.0)
        except BaseException as failure:
            raised[n] = failure
        finally:
            ended[n] = time.monotonic()

    threads = [threading.Thread(target=one, args=(n,)) for n in range(4)]
    begun = time.monotonic()
    for thread in threads:
        thread.start()
    with pytest.raises(KeyboardInterrupt), interrupt_after(0.5):
        for thread in threads:
            thread.join()
    for thread in threads:
        thread.join()
    assert all(isinstance(raised.get(n), netrova.Cancelled) for n in range(4)), raised
    assert max(ended.values()) - begun < 0.5 + 0.2
    assert port_free()


@discovers
def test_watch_for_a_time_wakes_when_idle_and_ends_by_itself():
    begun = time.monotonic()
    seen = list(netrova.watch(every=0.5, seconds=3.0, idle=1.0))
    elapsed = time.monotonic() - begun
    kinds = [change.kind for change in seen]
    assert kinds[:3] == [EventKind.APPEARED] * 3 and kinds[3:] and set(kinds[3:]) == {EventKind.IDLE}
    assert all(found(change.trackers) == THREE for change in seen[3:])
    assert 3.0 <= elapsed < 3.0 + 0.7


@discovers
@requires("netrova_set_trace")
@pytest.mark.parametrize("requests", [1, 3])
def test_watch_sends_as_many_requests_a_round_as_asked(requests):
    seen = []
    with netrova.tracing(seen.append):
        list(netrova.watch(every=1.0, seconds=0.9, requests=requests))  # one round
    assert len([d for d in seen if d.kind is netrova.DatagramKind.SENT]) == requests


@discovers
@requires("netrova_set_trace")
def test_tracing_logs_each_datagram_at_debug(caplog):
    caplog.set_level(logging.DEBUG, logger="netrova")
    with netrova.tracing():
        netrova.discover(0.5)
    logged = [record.getMessage() for record in caplog.records if record.levelno == logging.DEBUG]
    assert f"sent 255.255.255.255:40975 via {lan_address()} {REQUEST.hex(' ')}" in logged
    assert {line.split(":")[0] for line in logged if line.startswith("reply")} == {
        f"reply {address}" for _, address, _ in THREE}


@discovers
def test_asyncio_watch_yields_the_changes_and_ends_its_thread_when_the_loop_breaks():
    async def first_three():
        seen = []
        async for change in netrova.aio.watch(every=1.0):
            seen.append((change.kind, change.tracker.serial))
            if len(seen) == 3:
                break
        return seen

    assert asyncio.run(first_three()) == [(EventKind.APPEARED, serial) for serial, _, _ in THREE]
    assert port_free()
    assert not [thread for thread in threading.enumerate() if thread.name.startswith("netrova")]


@discovers
def test_a_token_set_during_a_round_of_watch_ends_it_within_200_ms():
    token = netrova.CancelToken()
    timer = threading.Timer(0.3, token.cancel)  # within the first round, which listens 1 s
    begun = time.monotonic()
    timer.start()
    try:
        with pytest.raises(netrova.Cancelled) as raised:
            for _ in netrova.watch(every=4.0, cancel=token):
                pass
    finally:
        timer.cancel()
    assert time.monotonic() - begun < 0.3 + 0.2 and raised.value.why == "cancel"
    assert port_free()
