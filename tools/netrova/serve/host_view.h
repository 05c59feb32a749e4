// What the address map shows of this host: its IPv4 networks, its default
// gateways and its neighbour table, read from the system each time. It only
// reads; it sends nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netrova::serve {

struct HostNetwork {
  std::string interfaceName;
  uint32_t address = 0; // this host's address on it (host order)
  unsigned prefix = 0;
};

struct Neighbour {
  uint32_t address = 0;
  std::string mac; // "02:1a:2b:3c:4d:5e"
};

struct HostView {
  std::vector<HostNetwork> networks; // loopback left out
  std::vector<uint32_t> gateways;
  std::vector<Neighbour> neighbours; // complete entries only
};

HostView ReadHostView();

} // namespace netrova::serve
