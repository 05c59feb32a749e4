#include "platform/posix/proc_net_arp.h"

#include <cstdio>
#include <optional>
#include <sstream>

#include "ipv4/ipv4.h"

namespace netrova::platform {

namespace {

constexpr unsigned kFlagComplete = 0x2; // ATF_COM

bool ReadDotted(const char* text, uint32_t* out) {
  const std::optional<Ipv4Address> address = Ipv4Address::Parse(text);
  if (address) *out = address->Number();
  return address.has_value();
}

bool ReadHardware(const char* text, HardwareAddress* out) {
  unsigned v[HardwareAddress::kSize];
  char tail;
  // The final %c catches leftovers: six pairs alone give 6, while a seventh pair after them makes
  // it 7 and is refused.
  if (std::sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6)
    return false;
  uint8_t bytes[HardwareAddress::kSize];
  for (size_t i = 0; i < HardwareAddress::kSize; ++i) bytes[i] = uint8_t(v[i]);
  return ReadResolvedHardware(bytes, sizeof bytes, out);
}

} // namespace

std::vector<Neighbour> ParseProcNetArp(const std::string& text) {
  std::vector<Neighbour> found;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line); // the header
  while (std::getline(lines, line)) {
    char address[32], type[16], flags[16], hardware[32];
    // The widths leave room for the terminator; the columns after the fourth are not read.
    if (std::sscanf(line.c_str(), "%31s %15s %15s %31s", address, type, flags, hardware) != 4) continue;
    unsigned flagBits = 0;
    char tail;
    // Flags of 0x2 or 0x6 pass; 0x0, a resolution not completed, is skipped.
    if (std::sscanf(flags, "%x%c", &flagBits, &tail) != 1 || (flagBits & kFlagComplete) == 0) continue;
    Neighbour entry;
    if (!ReadDotted(address, &entry.address) || !ReadHardware(hardware, &entry.hardware)) continue;
    found.push_back(entry);
  }
  return found;
}

} // namespace netrova::platform
