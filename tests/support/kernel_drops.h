// How many UDP datagrams the kernel of this network namespace dropped because
// a socket's receive buffer was full (RcvbufErrors of /proc/net/snmp). The
// host namespace of a sandbox LAN holds only the program under test, so the
// difference over a run is that program's loss. Under Wine the file is read
// through drive Z:.
#pragma once

namespace netrova::test {

// The namespace's count so far, or -1 when it cannot be read.
long KernelReceiveDrops();

} // namespace netrova::test
