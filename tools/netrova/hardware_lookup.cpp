#include "tools/netrova/hardware_lookup.h"

#include "link/address_rules.h"
#include "platform/interfaces.h"
#include "platform/neighbours.h"

namespace netrova {

namespace {

// How long the prompted hosts have to answer: a LAN answers within
// milliseconds. Where the system reports the answers (Linux) the wait ends
// with the last of them; elsewhere (Wine) it is waited out.
constexpr uint32_t kAnswerWaitMs = 500;

bool OnNetworkOf(const std::vector<platform::InterfaceAddress>& interfaces, uint32_t address) {
  for (const platform::InterfaceAddress& each : interfaces) {
    if (each.prefixLength == 0 || each.prefixLength > 32) continue;
    const uint32_t mask = each.prefixLength == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> each.prefixLength);
    if (InSameSubnet(address, each.address, mask)) return true;
  }
  return false;
}

} // namespace

bool OnHostNetwork(uint32_t address) { return OnNetworkOf(platform::BroadcastInterfaces(), address); }

std::vector<std::string> HardwareAddressesOf(const std::vector<std::string>& addresses) {
  std::vector<std::string> found(addresses.size());
  std::vector<platform::Neighbour> table;
  platform::ReadNeighbourTable(&table);
  const std::vector<platform::InterfaceAddress> interfaces = platform::BroadcastInterfaces();
  std::vector<size_t> missing;
  std::vector<uint32_t> numbers(addresses.size());
  platform::ResolutionPrompt prompt;
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (!ParseDottedAddress(addresses[i].c_str(), &numbers[i])) continue; // "<unknown ip>"
    if (const platform::Neighbour* entry = platform::FindNeighbour(table, numbers[i]))
      found[i] = platform::HardwareAddressText(entry->hardware);
    else if (OnNetworkOf(interfaces, numbers[i]) && prompt.Send(numbers[i]))
      missing.push_back(i);
  }
  if (missing.empty()) return found;
  prompt.AwaitAnswers(kAnswerWaitMs);
  platform::ReadNeighbourTable(&table);
  for (size_t i : missing)
    if (const platform::Neighbour* entry = platform::FindNeighbour(table, numbers[i]))
      found[i] = platform::HardwareAddressText(entry->hardware);
  return found;
}

} // namespace netrova
