#include "config/probe.h"

#include <map>

#include "link/datagram.h"
#include "link/icmp_echo.h"
#include "platform/icmp.h"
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

std::optional<std::vector<ProbeResult>> ProbeAddresses(const std::vector<uint32_t>& addresses,
                                                       uint32_t waitMs, PingRoutes routes,
                                                       const Cancel& cancel) {
  std::vector<ProbeResult> results(addresses.size());
  for (ProbeResult& result : results) result.rawAllowed = routes.rawSocket;
  if (cancel.Requested()) {
    for (ProbeResult& result : results) result.reach = Reach::Cancelled;
    return results;
  }
  platform::Socket socket;
  bool raw = false;
  if (routes.rawSocket) {
    socket = platform::OpenRawIcmpSocket();
    raw = socket.Valid();
  }
  if (!socket.Valid() && routes.unprivileged) socket = platform::OpenIcmpDatagramSocket();
  if (!socket.Valid()) return std::nullopt;
  // Answers come from many addresses at once: room for them while the
  // requests still go out; and room for the requests that wait for their
  // destinations' resolution (about a kilobyte each), or the sends would
  // block until the first of them fail.
  (void)socket.SetLargestReceiveBuffer(1 << 20);
  (void)socket.SetInt(SOL_SOCKET, SO_SNDBUF, 4 << 20);

  // The addresses still waiting for an answer, each with when its request went.
  struct Waiting {
    std::vector<size_t> rows; // an address given twice has one request and one answer
    uint64_t sent = 0;
  };
  std::map<uint32_t, Waiting> waiting;
  const uint16_t identifier = uint16_t(platform::TickCount());
  uint16_t sequence = 0;
  uint8_t request[kEchoRequestSize];
  for (size_t i = 0; i < addresses.size(); ++i) {
    const auto known = waiting.find(addresses[i]);
    if (known != waiting.end()) {
      known->second.rows.push_back(i);
      continue;
    }
    if (NoRouteTo(addresses[i])) {
      results[i].reach = Reach::NoRoute;
      continue;
    }
    BuildEchoRequest(request, sizeof request, identifier, ++sequence, platform::TickCount());
    if (!socket.SendTo(request, sizeof request, addresses[i], 0)) {
      results[i].reach = Reach::CannotSend;
      results[i].systemCode = platform::LastSocketError();
      continue;
    }
    waiting[addresses[i]] = Waiting{{i}, platform::MonotonicMicros()};
  }
  const auto settle = [&](uint32_t address, Reach reach, uint64_t now) {
    const auto found = waiting.find(address);
    if (found == waiting.end()) return;
    for (size_t i : found->second.rows) {
      results[i] = results[found->second.rows[0]];
      results[i].reach = reach;
      if (reach == Reach::Answered) results[i].roundTripMicros = now - found->second.sent;
    }
    waiting.erase(found);
  };
  // The last request's wait ends the batch; every address that has not
  // answered by then has had at least its own wait.
  uint64_t last = 0;
  for (const auto& each : waiting) last = each.second.sent > last ? each.second.sent : last;
  const uint64_t deadline = last + uint64_t(waitMs) * 1000;
  uint8_t buffer[kEchoReceiveSize];
  while (!waiting.empty()) {
    const uint64_t now = platform::MonotonicMicros();
    if (now >= deadline) break;
    const uint32_t leftMs = uint32_t((deadline - now + 999) / 1000);
    const platform::SocketWait woken =
        platform::WaitReadableOrSet(socket.Handle(), cancel.event, cancel.Slice(leftMs));
    if (woken == platform::SocketWait::Set || cancel.Requested()) {
      // No evidence for those still waiting, either way.
      while (!waiting.empty()) settle(waiting.begin()->first, Reach::Cancelled, now);
      return results;
    }
    if (woken == platform::SocketWait::TimedOut) continue;
    uint32_t sender = 0;
    const long length = woken == platform::SocketWait::Failed
                            ? -1
                            : socket.ReceiveFrom(buffer, sizeof buffer, &sender, nullptr);
    if (length < 0) {
      const int error = platform::LastSocketError();
      if (woken != platform::SocketWait::Failed && error == platform::wsa::kMessageSize)
        continue; // longer than any answer to ours: someone else's
      // The socket stopped hearing: what the addresses still waiting would
      // have answered is unknown, which is no silence.
      for (auto& each : waiting)
        for (size_t i : each.second.rows) results[i].systemCode = error;
      while (!waiting.empty()) settle(waiting.begin()->first, Reach::CannotSend, 0);
      return results;
    }
    // An echo reply from exactly the address is its answer. A raw socket
    // hears every ICMP datagram: a host's error reports ("port unreachable"
    // to other traffic) and others' requests are no answer to the probe.
    if (raw && !IsRawEchoReply(buffer, size_t(length))) continue;
    settle(sender, Reach::Answered, platform::MonotonicMicros());
  }
  while (!waiting.empty()) settle(waiting.begin()->first, Reach::Silent, 0);
  return results;
}

} // namespace netrova::config
