// The networks of this host, in the two senses the configuration needs:
// "on-link" (the address lies in the subnet of an interface, judged with
// that interface's real prefix: ARP reaches it, hardware addresses mean
// something), and the /24 rule by which the engine aims a command (unicast
// when the tracker shares the first three octets of an address of this
// host, else broadcast). Pure: the interfaces come in from the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/interfaces.h"
#include "ipv4/ipv4.h"
#include "link/address_rules.h"

namespace netrova::config {

using Interfaces = std::vector<platform::InterfaceAddress>;

// Whether `address` lies in the subnet of one of `interfaces`.
bool OnLink(const Interfaces& interfaces, uint32_t address);

// Whether a tracker given `setting` would be out of this host's reach: its
// address on no network of this host, and its gateway (if any) on none
// either.
bool OutOfReach(const Interfaces& interfaces, const StaticSetting& setting);

// Whether `address` is the network or the broadcast address of the subnet
// of one of `interfaces` (prefixes up to /30; a /31 or /32 has neither). A
// reply from such a source is no tracker's: a command aimed there would
// reach every host of that network.
bool IsNetworkOrBroadcastOfHost(const Interfaces& interfaces, uint32_t address);

// Whether a command to `address` leaves by unicast under the engine's /24
// rule, given every address of this host (`own`).
bool AimedDirectly(const std::vector<uint32_t>& own, uint32_t address);

} // namespace netrova::config
