// Waiting for the tracker port while another program holds it. (The calls
// of this process share the port: link/engine_share.h.)
#pragma once

#include <cstdint>

namespace netrova::config {

// How long to wait before asking again for the port while another program
// holds it: a random time from half to one and a half of `meanMs`. Programs
// that wait for the port at once then do not ask in step with each other,
// so that no one of them is always the one that asks too late.
uint32_t PortRetryWaitMs(uint32_t meanMs);

} // namespace netrova::config
