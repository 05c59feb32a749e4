#include "config/host_networks.h"

namespace netrova::config {

namespace {
constexpr uint32_t kSlash24 = 0xFFFFFF00;
}

uint32_t MaskOfPrefix(uint32_t prefixLength) {
  if (prefixLength == 0) return 0;
  if (prefixLength >= 32) return 0xFFFFFFFFu;
  return ~(0xFFFFFFFFu >> prefixLength);
}

bool OnLink(const Interfaces& interfaces, uint32_t address) {
  for (const platform::InterfaceAddress& each : interfaces) {
    if (each.prefixLength == 0 || each.prefixLength > 32) continue;
    const uint32_t mask = MaskOfPrefix(each.prefixLength);
    if ((address & mask) == (each.address & mask)) return true;
  }
  return false;
}

bool IsNetworkOrBroadcastOfHost(const Interfaces& interfaces, uint32_t address) {
  for (const platform::InterfaceAddress& each : interfaces) {
    if (each.prefixLength == 0 || each.prefixLength > 30) continue;
    const uint32_t mask = MaskOfPrefix(each.prefixLength);
    if ((address & mask) != (each.address & mask)) continue;
    const uint32_t host = address & ~mask;
    if (host == 0 || host == ~mask) return true;
  }
  return false;
}

bool AimedDirectly(const std::vector<uint32_t>& own, uint32_t address) {
  for (uint32_t each : own)
    if ((each & kSlash24) == (address & kSlash24)) return true;
  return false;
}

} // namespace netrova::config
