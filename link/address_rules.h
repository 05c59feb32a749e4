// What a person may type as an address, and the rules a static setting
// (address, subnet mask, gateway) must meet before it is sent to a tracker.
//
// Pure functions on address numbers (a.b.c.d is a*2^24 + b*2^16 + c*2^8 + d):
// no OS calls, no texts for the user. Each rule is one small predicate; the
// command line and the "Set IP" dialog each apply their own ordered set of
// them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ipv4/ipv4.h"

namespace netrova {

// Strict dotted decimal, as a person types it (Ipv4Address::Parse): false
// for anything else, leaving `number` untouched.
bool ParseDottedAddress(const char* text, uint32_t* number);

// --- predicates ------------------------------------------------------------

// IsContiguousMask comes with ipv4/ipv4.h.

// The network address (host bits all zero) and the broadcast address (host
// bits all one) of the subnet that holds `address` under `mask`.
uint32_t SubnetNetworkAddress(uint32_t address, uint32_t mask);
uint32_t SubnetBroadcastAddress(uint32_t address, uint32_t mask);

bool IsSubnetNetworkAddress(uint32_t address, uint32_t mask);
bool IsSubnetBroadcastAddress(uint32_t address, uint32_t mask);
bool InSameSubnet(uint32_t a, uint32_t b, uint32_t mask);

bool IsInZeroNetwork(uint32_t address);       // 0.0.0.0/8: "this network"
bool IsLoopback(uint32_t address);            // 127.0.0.0/8
bool IsMulticastOrReserved(uint32_t address); // 224.0.0.0 and up (multicast, reserved, broadcast)
bool LastOctetIsOneOr255(uint32_t address);   // the "Set IP" dialog's own rule

// --- rule sets ---------------------------------------------------------------

// A static setting as given: three address numbers.
struct StaticSetting {
  uint32_t address = 0;
  uint32_t mask = 0;
  uint32_t gateway = 0; // 0.0.0.0: no gateway
};

// The first rule a setting breaks.
enum class SettingFault {
  None,
  MaskNotContiguous,            // not a contiguous mask, or 0.0.0.0
  AddressInZeroNetwork,         // 0.0.0.0/8
  AddressIsLoopback,            // 127.0.0.0/8
  AddressIsMulticastOrReserved, // 224.0.0.0 and up
  AddressIsSubnetNetwork,       // the subnet's own network address
  AddressIsSubnetBroadcast,     // the subnet's broadcast address
  AddressEndsInOneOr255,        // the dialog's rule: .1 or .255
  GatewayOutsideSubnet,         // not in the subnet of the address
  GatewayIsAddress,             // the address itself
  GatewayIsSubnetNetwork,
  GatewayIsSubnetBroadcast,
  GatewayNotAHost, // 0.0.0.0/8, 127.0.0.0/8 or 224.0.0.0 and up
};

// One rule: the fault it reports and the predicate that is true when the
// setting breaks it.
struct SettingRule {
  SettingFault fault;
  bool (*broken)(const StaticSetting& setting);
};

// An ordered set of rules; the first one broken decides.
struct SettingRules {
  const SettingRule* rules;
  size_t count;
};

// The command line's rules: the address judged with its mask (no network or
// broadcast address of the subnet, not in 0/8, 127/8 or 224 and up), a
// contiguous mask, and a gateway that is 0.0.0.0 or a host of the subnet
// other than the address itself.
SettingRules CommandLineRules();

// The "Set IP" dialog's rules: the address must not end in .1 or .255 (an
// address that does not parse reads as all ones and so ends in .255) nor lie
// in 0/8, 127/8 or 224 and up; the mask must be contiguous; the address,
// judged with that mask, must be no network or broadcast address of its
// subnet; the gateway must be 0.0.0.0 or inside the subnet.
SettingRules DialogRules();

// The first rule of `rules` that `setting` breaks; None when it breaks none.
SettingFault FirstFault(const StaticSetting& setting, SettingRules rules);

} // namespace netrova
