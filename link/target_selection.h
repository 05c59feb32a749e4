// Where a network-setting command goes: to the tracker itself when it shares
// the host's /24 network, else to every tracker on the link.
#pragma once

#include <cstdint>

namespace netrova {

enum class TargetKind {
  Unchanged, // no host address is known: keep the last destination
  Unicast,
  Broadcast,
};

struct TargetChoice {
  TargetKind kind;
  uint32_t address; // address number; 255.255.255.255 for broadcast
};

// `hostAddress` and `trackerAddress` are dotted text; text that is no
// address parses to all ones and so selects broadcast.
TargetChoice ChooseTarget(const char* hostAddress, const char* trackerAddress);

} // namespace netrova
