// Puts addresses on the simulator's interface and takes them off again,
// through `ip -batch`.
#pragma once

#include "tools/tracker-sim/options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class InterfaceConfig {
 public:
  explicit InterfaceConfig(std::string interface) : interface_(std::move(interface)) {}

  // Lets the other addresses of a subnet stay when its primary address goes:
  // the kernel then promotes the next one instead of deleting them all. Set
  // for this interface of the current network namespace only. False, with
  // the reason in `error`, when it cannot be set.
  bool KeepSecondaries(std::string* error);
  // Adds every address (an address already there is kept).
  bool AddAll(const std::vector<Address>& addresses);
  // Replaces `old_address` by `new_address`; with a gateway, the default
  // route goes through it, else it stays on the link.
  bool Replace(const Address& old_address, const Address& new_address, std::optional<uint32_t> gateway);

 private:
  bool Batch(const std::string& commands);
  std::string interface_;
};

// Prefix length of a contiguous mask such as 255.255.255.0, or nothing.
std::optional<int> PrefixOfMask(uint32_t mask);

} // namespace sim
