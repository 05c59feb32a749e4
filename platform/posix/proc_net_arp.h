// Reading the text of /proc/net/arp, the kernel's IPv4 neighbour table as
// any process may read it.
#pragma once

#include <string>
#include <vector>

#include "platform/neighbours.h"

namespace netrova::platform {

// The resolved entries listed in `text`: the header line first, then one
// line per entry ("192.168.0.168  0x1  0x2  02:1a:2b:3c:4d:5e  *  eth0").
// An entry counts when its flags hold "complete" (0x2) and its hardware
// address is six bytes, not all zero; lines that do not read are skipped.
std::vector<Neighbour> ParseProcNetArp(const std::string& text);

} // namespace netrova::platform
