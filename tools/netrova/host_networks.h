// The IPv4 networks of this host and its default gateway, as netrova reads
// them for a plan template: which mask and gateway a tracker's network has.
#pragma once

#include <cstdint>
#include <vector>

namespace netrova {

struct HostNetwork {
  uint32_t address = 0; // this host's address on it (host order)
  uint32_t mask = 0;
  uint32_t gateway = 0; // the default gateway when it lies on this network; 0: none known
};

// Every network of an interface that is up, loopback left out. Empty when
// the system does not say.
std::vector<HostNetwork> ReadHostNetworks();

// The network of `networks` that holds `address` (the longest mask first);
// nullptr for none.
const HostNetwork* NetworkHolding(const std::vector<HostNetwork>& networks, uint32_t address);

} // namespace netrova
