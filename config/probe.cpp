#include "config/probe.h"

#include "link/datagram.h"
#include "platform/clock.h"
#include "platform/neighbours.h"
#include "platform/sockets.h"

namespace netrova::config {

namespace {

// The echo service reports a request it could not send just as it reports
// one that got no answer. This host's own loopback address answers every
// request that goes out (unless the host ignores echo requests altogether,
// and then its probes are worth nothing either), so an echo of it tells the
// two apart.
bool EchoServiceCanSend(const PingRoutes& routes, const Cancel& cancel) {
  CPing loopback(routes);
  loopback.SetCancel(cancel);
  const bool answered = loopback.Ping("127.0.0.1");
  loopback.Close();
  return answered;
}

// Whether the system says that nothing can leave for `address`: the probe
// sends whether or not its request has a way out, and one that had none
// would read as silence. Connecting a UDP socket there looks up the route
// and sends nothing.
bool NoRouteTo(uint32_t address) {
  platform::Socket socket = platform::Socket::Open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (!socket.Valid()) return false;
  const sockaddr_in to = platform::SocketAddress(address, platform::kPromptPort);
  if (connect(socket.Handle(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return false;
  const int error = platform::LastSocketError();
  return error == platform::wsa::kNetworkUnreachable || error == platform::wsa::kHostUnreachable;
}

} // namespace

ProbeResult ProbeAddress(uint32_t address, uint32_t waitMs, PingRoutes routes, const Cancel& cancel) {
  ProbeResult result;
  result.rawAllowed = routes.rawSocket;
  if (cancel.Requested()) {
    result.reach = Reach::Cancelled; // nothing sent
    return result;
  }
  if (NoRouteTo(address)) {
    result.reach = Reach::NoRoute;
    return result;
  }
  char text[kAddressTextSize];
  AddressNumberToText(address, text);
  CPing probe(routes);
  probe.SetWait(waitMs);
  probe.SetCancel(cancel);
  const uint64_t sent = platform::MonotonicMicros();
  const PingResult ping = probe.Probe(text);
  const uint64_t answered = platform::MonotonicMicros();
  probe.Close();
  switch (ping.outcome) {
    case PingOutcome::Answered:
      result.reach = Reach::Answered;
      result.roundTripMicros = answered - sent;
      break;
    case PingOutcome::NotSent:
      result.reach = Reach::CannotSend;
      result.systemCode = ping.sendError;
      break;
    case PingOutcome::NoMeans: result.reach = Reach::NoMeans; break;
    case PingOutcome::Cancelled: result.reach = Reach::Cancelled; break;
    case PingOutcome::Silent:
      result.reach = ping.route == PingRoute::EchoService && !EchoServiceCanSend(routes, cancel)
                         ? Reach::NoMeans
                         : Reach::Silent;
      if (cancel.Requested()) result.reach = Reach::Cancelled; // the loopback's echo was cut short
      break;
  }
  return result;
}

} // namespace netrova::config
