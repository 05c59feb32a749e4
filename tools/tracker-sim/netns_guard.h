// The simulator sends datagrams and readdresses interfaces, so it only ever
// runs inside a sandbox LAN's network namespace.
#pragma once

#include <string>

namespace sim {

// True when this process is in a named namespace of /run/netns (the ones the
// sandbox LAN makes) and not in the namespace of process 1. `why` explains a
// refusal.
bool InSandboxNamespace(std::string* why);

} // namespace sim
