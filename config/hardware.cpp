#include "config/hardware.h"

namespace netrova::config {

namespace {
// How long the prompted hosts have to answer: a LAN answers within
// milliseconds. Where the system reports the answers (Linux) the wait ends
// with the last of them; elsewhere (Wine) it is waited out.
constexpr uint32_t kAnswerWaitMs = 500;
} // namespace

std::vector<Hardware> HardwareOf(const std::vector<uint32_t>& addresses, const Interfaces& interfaces) {
  std::vector<Hardware> found(addresses.size());
  if (addresses.empty()) return found;
  std::vector<platform::Neighbour> table;
  platform::ReadNeighbourTable(&table);
  std::vector<size_t> missing;
  platform::ResolutionPrompt prompt;
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (addresses[i] == 0) continue;
    if (const platform::Neighbour* entry = platform::FindNeighbour(table, addresses[i]))
      found[i] = entry->hardware;
    else if (OnLink(interfaces, addresses[i]) && prompt.Send(addresses[i]))
      missing.push_back(i);
  }
  if (missing.empty()) return found;
  prompt.AwaitAnswers(kAnswerWaitMs);
  platform::ReadNeighbourTable(&table);
  for (size_t i : missing)
    if (const platform::Neighbour* entry = platform::FindNeighbour(table, addresses[i]))
      found[i] = entry->hardware;
  return found;
}

bool HeldBefore(const std::vector<platform::Neighbour>& table, uint32_t address,
                const platform::HardwareAddress& hardware) {
  const platform::Neighbour* entry = platform::FindNeighbour(table, address);
  return entry != nullptr && entry->hardware == hardware;
}

bool HeardHardware::AnswersElsewhere(const platform::HardwareAddress& hardware, uint32_t address) {
  std::call_once(fetched_, [this] { hardware_ = HardwareOf(addresses_, interfaces_); });
  for (size_t i = 0; i < addresses_.size(); ++i)
    if (addresses_[i] != address && hardware_[i] && *hardware_[i] == hardware) return true;
  return false;
}

} // namespace netrova::config
