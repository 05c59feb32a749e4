// The host's IPv4 interfaces that a discovery broadcast can leave through.
#pragma once

#include <cstdint>
#include <vector>

namespace netrova::platform {

// One IPv4 address of one interface of this host.
struct InterfaceAddress {
  uint32_t index = 0;   // the interface, as Socket::SendToThrough names it
  uint32_t address = 0; // address number (a.b.c.d = a*2^24 + ...)
  uint32_t prefixLength = 0;
};

// Every IPv4 address of the interfaces that are up, not loopback and able to
// broadcast, in the system's order (an interface's addresses one after the
// other). Empty when there are none or the system will not say.
std::vector<InterfaceAddress> BroadcastInterfaces();

// The index of the interface named `name` ("eth0"), as InterfaceAddress
// gives it; 0 when no interface has that name.
uint32_t InterfaceIndexOfName(const char* name);

} // namespace netrova::platform
