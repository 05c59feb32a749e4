// Hardware (MAC) addresses of trackers: what this host's neighbour table
// holds for their addresses.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "config/host_networks.h"
#include "platform/neighbours.h"

namespace netrova::config {

using Hardware = std::optional<platform::HardwareAddress>;

// The hardware address of each address number, nothing where it is not
// known. A tracker that has just answered has usually resolved this host,
// and so filled in its own entry; where it is missing and the address is
// on-link, one datagram to it (platform::ResolutionPrompt) fills it in.
std::vector<Hardware> HardwareOf(const std::vector<uint32_t>& addresses, const Interfaces& interfaces);

// Whether `table` held `hardware` for `address`.
bool HeldBefore(const std::vector<platform::Neighbour>& table, uint32_t address,
                const platform::HardwareAddress& hardware);

// The hardware addresses of the trackers a survey heard, fetched once, when
// first asked for (from any thread).
class HeardHardware {
 public:
  HeardHardware(std::vector<uint32_t> addresses, const Interfaces& interfaces)
      : addresses_(std::move(addresses)), interfaces_(interfaces) {}

  // Whether `hardware` is that of a tracker heard at an address other than `address`.
  bool AnswersElsewhere(const platform::HardwareAddress& hardware, uint32_t address);

 private:
  std::vector<uint32_t> addresses_;
  const Interfaces& interfaces_;
  std::once_flag fetched_;
  std::vector<Hardware> hardware_;
};

} // namespace netrova::config
