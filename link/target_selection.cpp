/*
 * Matches the host's addresses with a tracker's by /24 network, both to pick the destination and
 * to pick the gateway; the text overloads parse their addresses and end in the numeric
 * ChooseTarget.
 */
#include "link/target_selection.h"

#include "link/datagram.h"

namespace netrova {

namespace {

constexpr uint32_t kSlash24 = MaskOfPrefix(24); // the first three octets

// The first own address in the tracker's /24, or nullptr.
const uint32_t* SharedNetwork(const uint32_t* own, size_t ownCount, uint32_t tracker) {
  for (size_t i = 0; i < ownCount; ++i)
    if (InSubnet(Ipv4Address(own[i]), Ipv4Address(tracker), kSlash24)) return &own[i];
  return nullptr;
}

} // namespace

TargetChoice ChooseTarget(const char* hostAddress, const char* trackerAddress) {
  if (hostAddress == nullptr || hostAddress[0] == '\0') return {TargetKind::Unchanged, 0};
  const uint32_t host = AddressNumberFromText(hostAddress);
  return ChooseTarget(&host, 1, trackerAddress);
}

TargetChoice ChooseTarget(const uint32_t* own, size_t ownCount, const char* trackerAddress) {
  return ChooseTarget(own, ownCount, AddressNumberFromText(trackerAddress));
}

TargetChoice ChooseTarget(const uint32_t* own, size_t ownCount, uint32_t tracker) {
  if (own == nullptr || ownCount == 0) return {TargetKind::Unchanged, 0};
  if (SharedNetwork(own, ownCount, tracker) != nullptr) return {TargetKind::Unicast, tracker};
  return {TargetKind::Broadcast, kAddressNone};
}

uint32_t GatewayToProbe(const uint32_t* own, size_t ownCount, const char* trackerAddress) {
  if (own == nullptr || ownCount == 0) return 0;
  const uint32_t* shared = SharedNetwork(own, ownCount, AddressNumberFromText(trackerAddress));
  return NetworkOf(Ipv4Address(shared != nullptr ? *shared : own[0]), kSlash24).Number() | 1;
}

} // namespace netrova
