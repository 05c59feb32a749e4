// Hardware (MAC) addresses for the command line: what this host's neighbour
// table holds for an address, and where ARP reaches at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netrova {

// Whether `address` (address number) lies in the subnet of one of this
// host's interfaces: only there does ARP reach it.
bool OnHostNetwork(uint32_t address);

// The hardware address of each dotted address as text ("02:1a:2b:3c:4d:5e"),
// empty where it is not known. A tracker that has just answered has usually
// resolved this host, and so filled in its own entry; where it is missing and
// the address is on a network of this host, one datagram to it (see
// platform::ResolutionPrompt) fills it in.
std::vector<std::string> HardwareAddressesOf(const std::vector<std::string>& addresses);

} // namespace netrova
