// The tracker's side of the wire format: recognising the discovery request
// and the network-setting command, and building (or spoiling) the reply.
#pragma once

#include "tools/tracker-sim/options.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

// Exactly the 16 bytes the host broadcasts.
bool IsDiscoveryRequest(const uint8_t* data, size_t length);

struct SettingCommand {
  uint32_t serial = 0;
  uint32_t address = 0;
  uint32_t mask = 0;
  uint32_t gateway = 0;
  bool IsDhcp() const;
};

// A well-formed 32-byte network-setting command (markers, command word,
// checksum), or nothing.
std::optional<SettingCommand> ParseSettingCommand(const uint8_t* data, size_t length);

// The datagrams one answer consists of: none (silent), one, or two (twice).
std::vector<Bytes> BuildReplies(uint32_t serial, uint32_t status, Fault fault);

} // namespace sim
