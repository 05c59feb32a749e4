// Where a network-setting command goes: to the tracker itself when it shares
// a /24 network with the host, else to every tracker on the link; and which
// gateway the DHCP flow probes for a tracker.
#pragma once

#include <cstddef>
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

// The same against every address of the host (`ownCount` address numbers at
// `own`): unicast when the tracker shares the /24 network of any of them;
// Unchanged when the host has none.
TargetChoice ChooseTarget(const uint32_t* own, size_t ownCount, const char* trackerAddress);
// The same for a tracker address that is a number already.
TargetChoice ChooseTarget(const uint32_t* own, size_t ownCount, uint32_t trackerAddress);

// The address the DHCP flow probes for a tracker: .1 of the /24 network of the
// first own address that shares the tracker's /24, else of the first own
// address. 0 when the host has no address.
uint32_t GatewayToProbe(const uint32_t* own, size_t ownCount, const char* trackerAddress);

} // namespace netrova
