// Reading the kernel's IPv4 neighbour entries from netlink messages
// (RTM_NEWNEIGH, as a dump of RTM_GETNEIGH or an announcement gives them):
// pure, so that a test can hand it bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/neighbours.h"

namespace netrova::platform {

struct NetlinkNeighbour {
  uint32_t address = 0; // address number
  uint16_t nud = 0;     // the kernel's NUD_ state bits
  bool hasHardware = false;
  HardwareAddress hardware;
};

// The IPv4 entries in `length` bytes of netlink messages; a message or an
// attribute whose length does not fit is the end of what is read. `done` is
// set when the messages hold the end of a dump (NLMSG_DONE) or an error.
std::vector<NetlinkNeighbour> ParseNeighbourMessages(const uint8_t* data, size_t length, bool* done);

// What the kernel's NUD_ state bits say.
NeighbourState StateOfNud(uint16_t nud);

} // namespace netrova::platform
