// The parts of the neighbour table that are the same on every platform.
#include "platform/neighbours.h"

#include <cstdio>
#include <cstring>

namespace netrova::platform {

bool HardwareAddress::operator==(const HardwareAddress& other) const {
  return std::memcmp(bytes, other.bytes, kSize) == 0;
}

std::string HardwareAddressText(const HardwareAddress& hardware) {
  // Two digits and a separator for each of the 6 bytes make 18 characters; the last separator's
  // place holds the terminating null.
  char text[3 * HardwareAddress::kSize] = {};
  const uint8_t* b = hardware.bytes;
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

bool ReadResolvedHardware(const uint8_t* bytes, size_t length, HardwareAddress* out) {
  // Testing the length before the copy keeps it within `out`; on a refusal `out` is left as it
  // was.
  if (bytes == nullptr || length != HardwareAddress::kSize) return false;
  bool allZero = true;
  for (size_t i = 0; i < length; ++i) allZero = allZero && bytes[i] == 0;
  if (allZero) return false;
  std::memcpy(out->bytes, bytes, HardwareAddress::kSize);
  return true;
}

// The outcome is kept so that the destructor stops only what was started here.
ResolutionPrompt::ResolutionPrompt() : socketsStarted_(StartSockets(nullptr, nullptr)) {}

ResolutionPrompt::~ResolutionPrompt() {
  sockets_.clear();
  socket_.Close();
  if (socketsStarted_) StopSockets();
}

const Neighbour* FindNeighbour(const std::vector<Neighbour>& table, uint32_t address) {
  // The result points into `table`, so it lasts only until that vector changes or goes.
  for (const Neighbour& entry : table)
    if (entry.address == address) return &entry;
  return nullptr;
}

} // namespace netrova::platform
