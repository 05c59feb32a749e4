// Hardware (MAC) addresses of trackers: what this host's neighbour table
// holds for their addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "config/host_networks.h"
#include "platform/neighbours.h"

namespace netrova::config {

using Hardware = std::optional<platform::HardwareAddress>;

// The hardware address of each address number, nothing where it is not
// known. A tracker that has just answered has usually resolved this host,
// and so filled in its own entry; where it is missing and the address is
// on-link, one datagram to it (platform::ResolutionPrompt) fills it in.
std::vector<Hardware> HardwareOf(const std::vector<uint32_t>& addresses, const Interfaces& interfaces);

} // namespace netrova::config
