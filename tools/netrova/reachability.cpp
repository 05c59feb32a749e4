#include "tools/netrova/reachability.h"

namespace netrova {

namespace {

std::string CannotProbeText(const PingRoutes& routes) {
  const std::string raw = routes.rawSocket ? "no raw socket" : "the raw socket is not to be used (--no-raw)";
#ifdef _WIN32
  return "cannot probe: " + raw +
         ", and the ICMP echo service cannot send (under Wine it needs ICMP datagram sockets: see "
         "net.ipv4.ping_group_range)";
#else
  return "cannot probe: " + raw +
         ", and ICMP datagram sockets are not allowed for this group: see net.ipv4.ping_group_range";
#endif
}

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

} // namespace

ProbeReport ProbeAddress(const std::string& address, PingRoutes routes) {
  CPing probe(routes);
  const bool answered = probe.Ping(address.c_str());
  const PingRoute route = probe.Route();
  probe.Close();
  if (answered) return {Reach::Answered, {}};
  if (route == PingRoute::None || (route == PingRoute::EchoService && !EchoServiceCanSend(routes)))
    return {Reach::CannotProbe, CannotProbeText(routes)};
  return {Reach::Silent, {}};
}

} // namespace netrova
