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
    if (const platform::Neighbour* entry = platform::FindNeighbour(table, addresses[i])) found[i] = entry->hardware;
  return found;
}

} // namespace netrova::config
