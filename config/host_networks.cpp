#include "config/host_networks.h"

namespace netrova::config {

namespace {
constexpr uint32_t kSlash24 = MaskOfPrefix(24);
}

bool OnLink(const Interfaces& interfaces, uint32_t address) {
  for (const platform::InterfaceAddress& each : interfaces) {
    if (each.prefixLength == 0 || each.prefixLength > 32) continue;
    if (InSubnet(Ipv4Address(address), Ipv4Address(each.address), MaskOfPrefix(each.prefixLength)))
      return true;
  }
  return false;
}

bool OutOfReach(const Interfaces& interfaces, const StaticSetting& setting) {
  if (OnLink(interfaces, setting.address)) return false;
  return setting.gateway == 0 || !OnLink(interfaces, setting.gateway);
}

bool IsNetworkOrBroadcastOfHost(const Interfaces& interfaces, uint32_t address) {
  for (const platform::InterfaceAddress& each : interfaces) {
    if (each.prefixLength == 0 || each.prefixLength > 30) continue;
    const uint32_t mask = MaskOfPrefix(each.prefixLength);
    const Ipv4Address subnet(each.address), seen(address);
    if (!InSubnet(seen, subnet, mask)) continue;
    if (seen == NetworkOf(subnet, mask) || seen == BroadcastOf(subnet, mask)) return true;
  }
  return false;
}

bool AimedDirectly(const std::vector<uint32_t>& own, uint32_t address) {
  for (uint32_t each : own)
    if (InSubnet(Ipv4Address(each), Ipv4Address(address), kSlash24)) return true;
  return false;
}

} // namespace netrova::config
