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

// A flood cycles through these kinds: first the valid reply in three lengths
// (28 bytes, 32 with the end marker at 28, and the longest the host takes,
// 1024), then every way of spoiling one: the --fault kinds, one byte too long
// for the host's buffer, empty, and noise.
constexpr size_t kFloodValidKinds = 3;
constexpr size_t kFloodKinds = 13;
// The status word of every malformed flood datagram that has one: 0xBAD000KK,
// KK the kind, so that a host that wrongly accepts one shows it.
constexpr uint32_t kFloodBadStatus = 0xBAD00000;

const char* FloodKindName(size_t kind);
// One flood datagram of `kind` (below kFloodKinds) for the tracker `serial`;
// `index` varies the noise.
Bytes FloodDatagram(size_t kind, uint32_t serial, uint32_t status, size_t index);

} // namespace sim
