#include "tools/tracker-sim/interface_config.h"

#include "tools/tracker-sim/process.h"

namespace sim {

bool InterfaceConfig::Batch(const std::string& commands) {
  return RunProgram({"ip", "-batch", "-"}, commands) == 0;
}

bool InterfaceConfig::AddAll(const std::vector<Address>& addresses) {
  std::string commands = "link set dev " + interface_ + " up\n";
  for (const Address& address : addresses)
    commands += "address replace " + ToText(address) + " dev " + interface_ + "\n";
  return Batch(commands);
}

bool InterfaceConfig::Replace(const Address& old_address, const Address& new_address,
                              std::optional<uint32_t> gateway) {
  std::string commands;
  if (old_address.number != new_address.number || old_address.prefix != new_address.prefix)
    commands += "address del " + ToText(old_address) + " dev " + interface_ + "\n";
  commands += "address replace " + ToText(new_address) + " dev " + interface_ + "\n";
  if (gateway)
    commands += "route replace default via " + NumberToText(*gateway) + " dev " + interface_ + " onlink\n";
  else
    commands += "route replace default dev " + interface_ + "\n";
  return Batch(commands);
}

std::optional<int> PrefixOfMask(uint32_t mask) {
  int prefix = 0;
  while (prefix < 32 && (mask & (0x80000000u >> prefix)) != 0) ++prefix;
  uint32_t expected = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
  if (mask != expected || prefix == 0) return std::nullopt;
  return prefix;
}

} // namespace sim
