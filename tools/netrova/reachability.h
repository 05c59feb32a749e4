// The command line's use of the reachability probe: answered, silent, or a
// probe that could not be sent at all, which is no answer and must not be
// read as one.
#pragma once

#include <string>

#include "link/ping.h"

namespace netrova {

enum class Reach {
  Answered,
  Silent,      // a request went out and no answer came from the address
  CannotProbe, // no way to send a request: nothing was sent
};

struct ProbeReport {
  Reach reach = Reach::Silent;
  std::string why; // for CannotProbe: what is missing, in words
};

// Probes `address` (normal dotted text) once. The process must have started
// the sockets.
ProbeReport ProbeAddress(const std::string& address, PingRoutes routes = PingRoutes());

} // namespace netrova
