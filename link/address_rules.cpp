/*
 * Judges a static address, mask and gateway by walking an ordered table of predicates and
 * reporting the first one that holds. The subnet arithmetic is left to the IPv4 helpers; thin
 * wrappers turn it into tests on plain numbers, and a second layer adapts those to the whole
 * setting so they fit a table. A caller picks one of the two tables and hands it to FirstFault. No
 * state is kept between calls.
 */
#include "link/address_rules.h"

namespace netrova {

bool ParseDottedAddress(const char* text, uint32_t* number) {
  const std::optional<Ipv4Address> parsed = Ipv4Address::Parse(text);
  if (!parsed) return false;
  *number = parsed->Number();
  return true;
}

uint32_t SubnetNetworkAddress(uint32_t address, uint32_t mask) {
  return NetworkOf(Ipv4Address(address), mask).Number();
}
uint32_t SubnetBroadcastAddress(uint32_t address, uint32_t mask) {
  return BroadcastOf(Ipv4Address(address), mask).Number();
}

bool IsSubnetNetworkAddress(uint32_t address, uint32_t mask) {
  return address == SubnetNetworkAddress(address, mask);
}
bool IsSubnetBroadcastAddress(uint32_t address, uint32_t mask) {
  return address == SubnetBroadcastAddress(address, mask);
}
bool InSameSubnet(uint32_t a, uint32_t b, uint32_t mask) {
  return InSubnet(Ipv4Address(a), Ipv4Address(b), mask);
}

bool IsInZeroNetwork(uint32_t address) { return address >> 24 == 0; }
bool IsLoopback(uint32_t address) { return address >> 24 == 127; }
bool IsMulticastOrReserved(uint32_t address) { return address >= 0xE0000000u; }
bool LastOctetIsOneOr255(uint32_t address) {
  const uint32_t last = address & 0xFF;
  return last == 1 || last == 255;
}

namespace {

bool NoGateway(const StaticSetting& s) { return s.gateway == 0; }

// The rules as predicates on the whole setting, so that each set is a table.
bool MaskBroken(const StaticSetting& s) { return s.mask == 0 || !IsContiguousMask(s.mask); }
bool AddressZero(const StaticSetting& s) { return IsInZeroNetwork(s.address); }
bool AddressLoopback(const StaticSetting& s) { return IsLoopback(s.address); }
bool AddressMulticast(const StaticSetting& s) { return IsMulticastOrReserved(s.address); }
bool AddressNetwork(const StaticSetting& s) { return IsSubnetNetworkAddress(s.address, s.mask); }
bool AddressBroadcast(const StaticSetting& s) { return IsSubnetBroadcastAddress(s.address, s.mask); }
bool AddressOneOr255(const StaticSetting& s) { return LastOctetIsOneOr255(s.address); }
bool GatewayOutside(const StaticSetting& s) {
  return !NoGateway(s) && !InSameSubnet(s.gateway, s.address, s.mask);
}
bool GatewaySelf(const StaticSetting& s) { return !NoGateway(s) && s.gateway == s.address; }
bool GatewayNetwork(const StaticSetting& s) {
  return !NoGateway(s) && IsSubnetNetworkAddress(s.gateway, s.mask);
}
bool GatewayBroadcast(const StaticSetting& s) {
  return !NoGateway(s) && IsSubnetBroadcastAddress(s.gateway, s.mask);
}
bool GatewayReserved(const StaticSetting& s) {
  return !NoGateway(s) &&
         (IsInZeroNetwork(s.gateway) || IsLoopback(s.gateway) || IsMulticastOrReserved(s.gateway));
}

// Order decides which fault is reported. The mask comes first because the subnet rules below
// compute with it.
constexpr SettingRule kCommandLineRules[] = {
    {SettingFault::MaskNotContiguous, MaskBroken},
    {SettingFault::AddressInZeroNetwork, AddressZero},
    {SettingFault::AddressIsLoopback, AddressLoopback},
    {SettingFault::AddressIsMulticastOrReserved, AddressMulticast},
    {SettingFault::AddressIsSubnetNetwork, AddressNetwork},
    {SettingFault::AddressIsSubnetBroadcast, AddressBroadcast},
    {SettingFault::GatewayOutsideSubnet, GatewayOutside},
    {SettingFault::GatewayIsAddress, GatewaySelf},
    {SettingFault::GatewayIsSubnetNetwork, GatewayNetwork},
    {SettingFault::GatewayIsSubnetBroadcast, GatewayBroadcast},
    {SettingFault::GatewayNotAHost, GatewayReserved},
};

constexpr SettingRule kDialogRules[] = {
    {SettingFault::AddressEndsInOneOr255, AddressOneOr255},
    {SettingFault::AddressInZeroNetwork, AddressZero},
    {SettingFault::AddressIsLoopback, AddressLoopback},
    {SettingFault::AddressIsMulticastOrReserved, AddressMulticast},
    {SettingFault::MaskNotContiguous, MaskBroken},
    {SettingFault::AddressIsSubnetNetwork, AddressNetwork},
    {SettingFault::AddressIsSubnetBroadcast, AddressBroadcast},
    {SettingFault::GatewayOutsideSubnet, GatewayOutside},
};

} // namespace

SettingRules CommandLineRules() {
  return {kCommandLineRules, sizeof kCommandLineRules / sizeof kCommandLineRules[0]};
}

SettingRules DialogRules() { return {kDialogRules, sizeof kDialogRules / sizeof kDialogRules[0]}; }

// Later rules are not run once one is broken; an empty set gives None.
SettingFault FirstFault(const StaticSetting& setting, SettingRules rules) {
  for (size_t i = 0; i < rules.count; ++i)
    if (rules.rules[i].broken(setting)) return rules.rules[i].fault;
  return SettingFault::None;
}

} // namespace netrova
