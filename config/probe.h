// The reachability probe as the configuration core uses it: one ICMP echo
// request, and a result that tells an answer and silence apart from a probe
// that could not be sent at all (which is no answer and must not be read as
// one), and says why.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "config/cancel_wait.h"
#include "link/ping.h"

namespace netrova::config {

enum class Reach {
  Answered,
  Silent,     // a request went out and no answer came from the address
  NoRoute,    // this host has no route to the address: nothing was sent
  CannotSend, // the system refused to send the request (`systemCode`)
  NoMeans,    // no way to send ICMP from this process at all
  Cancelled,  // the cancel ended the wait: no evidence that the address is free
};

struct ProbeResult {
  Reach reach = Reach::Silent;
  int systemCode = 0;           // for CannotSend: the Winsock code
  bool rawAllowed = true;       // the routes the probe was allowed: for the words of NoMeans
  uint64_t roundTripMicros = 0; // for Answered: from the request's sending to its answer, about
};

// Probes `address` (address number) once, waiting up to `waitMs`, or until
// `cancel` (its event at once, its flag within Cancel::kFlagSliceMs). The
// process must have started the sockets (platform::StartSockets).
ProbeResult ProbeAddress(uint32_t address, uint32_t waitMs, PingRoutes routes = PingRoutes(),
                         const Cancel& cancel = Cancel());

// Probes every one of `addresses` once, all waiting at the same time: one
// ICMP socket sends every request, and each address has `waitMs` from its
// own request for its answer, so the whole batch takes about one wait. The
// results mean what ProbeAddress's mean, in the order given. Nothing when
// no ICMP socket can be opened (the echo service is the only way, one
// request per wait): nothing has been sent then.
std::optional<std::vector<ProbeResult>> ProbeAddresses(const std::vector<uint32_t>& addresses,
                                                       uint32_t waitMs, PingRoutes routes = PingRoutes(),
                                                       const Cancel& cancel = Cancel());

} // namespace netrova::config
