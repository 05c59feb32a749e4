/*
 * Puts into words the first fault that the address rules find in a static setting, or returns
 * empty text when they find none. FirstFault does the judging under CommandLineRules; the code
 * here only picks the sentence, so a setting with several faults is told about one of them at a
 * time.
 */
#include "tools/netrova/setting_check.h"

#include "link/datagram.h"

namespace netrova {

namespace {

std::string Text(uint32_t number) {
  char text[kAddressTextSize];
  AddressNumberToText(number, text);
  return text;
}

// "192.168.0.0/24": the subnet of `address` under a contiguous `mask`.
std::string Subnet(uint32_t address, uint32_t mask) {
  int prefix = 0;
  for (uint32_t bits = mask; bits & 0x80000000u; bits <<= 1) ++prefix;
  return Text(SubnetNetworkAddress(address, mask)) + "/" + std::to_string(prefix);
}

} // namespace

std::string RefuseStaticSetting(const StaticSetting& s) {
  const std::string invalid = "IP Address " + Text(s.address) + " Is Invalid: ";
  const std::string gateway = "the gateway " + Text(s.gateway);
  switch (FirstFault(s, CommandLineRules())) {
    case SettingFault::None: return {};
    case SettingFault::MaskNotContiguous:
      return "the mask " + Text(s.mask) + " is not a contiguous subnet mask";
    case SettingFault::AddressInZeroNetwork: return invalid + "it lies in 0.0.0.0/8";
    case SettingFault::AddressIsLoopback: return invalid + "it is a loopback address (127.0.0.0/8)";
    case SettingFault::AddressIsMulticastOrReserved:
      return invalid + "it is a multicast, reserved or broadcast address (224.0.0.0 and up)";
    case SettingFault::AddressIsSubnetNetwork:
      return invalid + "it is the network address of " + Subnet(s.address, s.mask);
    case SettingFault::AddressIsSubnetBroadcast:
      return invalid + "it is the broadcast address of " + Subnet(s.address, s.mask);
    case SettingFault::AddressEndsInOneOr255: return invalid + "it ends in .1 or .255";
    case SettingFault::GatewayOutsideSubnet:
      return gateway + " lies outside the new subnet " + Subnet(s.address, s.mask);
    case SettingFault::GatewayIsAddress: return gateway + " is the new address itself";
    case SettingFault::GatewayIsSubnetNetwork:
      return gateway + " is the network address of " + Subnet(s.address, s.mask);
    case SettingFault::GatewayIsSubnetBroadcast:
      return gateway + " is the broadcast address of " + Subnet(s.address, s.mask);
    case SettingFault::GatewayNotAHost:
      return gateway + " is no host address (0.0.0.0/8, 127.0.0.0/8, 224.0.0.0 and up)";
  }
  // Reached only for a fault that has no case above. The text must not be empty, since callers
  // read empty as permission to send.
  return "the setting is refused";
}

} // namespace netrova
