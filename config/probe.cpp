#include "config/probe.h"

#include "link/datagram.h"
#include "platform/neighbours.h"
#include "platform/sockets.h"

namespace netrova::config {

namespace {

// The echo service reports a request it could not send just as it reports
// one that got no answer. This host's own loopback address answers every
// request that goes out (unless the host ignores echo requests altogether,
// and then its probes are worth nothing either), so an echo of it tells the
// two apart.
bool EchoServiceCanSend(const PingRoutes& routes) {
  CPing loopback(routes);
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

ProbeResult ProbeAddress(uint32_t address, uint32_t waitMs, PingRoutes routes) {
  ProbeResult result;
  result.rawAllowed = routes.rawSocket;
  if (NoRouteTo(address)) {
    result.reach = Reach::NoRoute;
    return result;
  }
  char text[kAddressTextSize];
  AddressNumberToText(address, text);
  CPing probe(routes);
  probe.SetWait(waitMs);
  const PingResult ping = probe.Probe(text);
  probe.Close();
  switch (ping.outcome) {
    case PingOutcome::Answered: result.reach = Reach::Answered; break;
    case PingOutcome::NotSent:
      result.reach = Reach::CannotSend;
      result.systemCode = ping.sendError;
      break;
    case PingOutcome::NoMeans: result.reach = Reach::NoMeans; break;
    case PingOutcome::Silent:
      result.reach =
          ping.route == PingRoute::EchoService && !EchoServiceCanSend(routes) ? Reach::NoMeans : Reach::Silent;
      break;
  }
  return result;
}

} // namespace netrova::config
