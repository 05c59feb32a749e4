// What `--interface` takes: an interface name ("eth0") or an address this
// host holds, told apart as a person means them.
#pragma once

#include <string>

namespace netrova {

struct InterfaceArgument {
  bool isAddress = false;
  std::string text; // the normal dotted text of an address, or the name as typed
};

// False, with the words in `why`, for text that is neither: digits and
// points that make no dotted address ("192.168.1"), control characters, or
// nothing at all.
bool ReadInterfaceArgument(const char* typed, InterfaceArgument* out, std::string* why);

// `no interface of this host is named "eth9"` or `... holds the address "10.0.0.1"`.
std::string NoSuchInterface(const InterfaceArgument& asked);

} // namespace netrova
