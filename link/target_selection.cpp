#include "link/target_selection.h"

#include "link/datagram.h"

namespace netrova {

TargetChoice ChooseTarget(const char* hostAddress, const char* trackerAddress) {
  if (hostAddress == nullptr || hostAddress[0] == '\0') return {TargetKind::Unchanged, 0};
  constexpr uint32_t kMask = 0xFFFFFF00; // the first three octets
  const uint32_t host = AddressNumberFromText(hostAddress);
  const uint32_t tracker = AddressNumberFromText(trackerAddress);
  if ((host & kMask) == (tracker & kMask)) return {TargetKind::Unicast, tracker};
  return {TargetKind::Broadcast, 0xFFFFFFFF};
}

} // namespace netrova
