// Asks the LAN's DHCP server for a lease with udhcpc. The udhcpc script only
// reports the lease; the simulator applies it itself.
#pragma once

#include "tools/tracker-sim/options.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

struct Lease {
  Address address;
  std::optional<uint32_t> router;
};

// Runs `udhcpc -i IF -n -q -t 3 -T 1 -s SCRIPT` (a few seconds at most) and
// returns the lease it bound, or nothing when no server answered.
// `scratch` is a file the script writes the lease into.
std::optional<Lease> RequestLease(const std::string& interface, const std::string& script,
                                  const std::string& scratch);

} // namespace sim
