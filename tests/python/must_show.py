"""What a rig engineer runs first with an installed netrova, in a LAN of
trackers 70001 (.168), 70002 (.169) and 70003 (.170) with a gateway at .1:

    must_show.py SERIAL FREE-ADDRESS

It lists the three, moves SERIAL to FREE-ADDRESS (confirmed, and it answers
there), refuses .1, which answers ping (in-use, nothing sent), and raises
PortTaken while another program holds the tracker port. Prints where netrova
and its library were loaded from."""

import socket
import sys

import netrova

serial, free = int(sys.argv[1]), sys.argv[2]
print("netrova from", netrova.__file__, "library", netrova._library.library().path)
trackers = netrova.discover(1.0)
print(trackers)
assert {t.serial for t in trackers} >= {70001, 70002, 70003}, trackers

moved = netrova.set_static(serial, free, "255.255.255.0", "192.168.0.1")
assert moved.result is netrova.Result.CONFIRMED, moved
assert [t.address for t in netrova.discover(1.0) if t.serial == serial] == [free]

taken = netrova.set_static(serial, "192.168.0.1", "255.255.255.0", "0.0.0.0")
assert (taken.result, taken.sends) == (netrova.Result.IN_USE, 0), taken

holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
holder.bind(("0.0.0.0", 40975))
try:
    netrova.discover(0.5)
    raise AssertionError("no PortTaken while the port was held")
except netrova.PortTaken as raised:
    print("PortTaken:", raised)
finally:
    holder.close()
print("must_show: passed")
