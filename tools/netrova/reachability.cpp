#include "tools/netrova/reachability.h"

#include <vector>

#include "link/datagram.h"
#include "platform/sockets.h"
#include "tools/netrova/hardware_lookup.h"
#include "tools/netrova/link_error_words.h"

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

// Whether the system says that nothing can leave for `address`: the probe
// sends whether or not its request has a way out, and one that had none
// would read as silence. Connecting a UDP socket there looks up the route
// and sends nothing.
bool NoRouteTo(const std::string& address) {
  platform::Socket socket = platform::Socket::Open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (!socket.Valid()) return false;
  const sockaddr_in to =
      platform::SocketAddress(AddressNumberFromText(address.c_str()), platform::kPromptPort);
  if (connect(socket.Handle(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return false;
  const int error = platform::LastSocketError();
  return error == platform::wsa::kNetworkUnreachable || error == platform::wsa::kHostUnreachable;
}

// The table's resolved entry for `address`; false when the table cannot be read.
bool ReadEntry(uint32_t address, std::optional<platform::HardwareAddress>* entry) {
  std::vector<platform::Neighbour> table;
  if (!platform::ReadNeighbourTable(&table)) return false;
  const platform::Neighbour* found = platform::FindNeighbour(table, address);
  *entry = found ? std::optional<platform::HardwareAddress>(found->hardware) : std::nullopt;
  return true;
}

} // namespace

ProbeReport ProbeAddress(const std::string& address, PingRoutes routes) {
  if (NoRouteTo(address)) return {Reach::CannotProbe, "cannot probe: this host has no route to " + address};
  CPing probe(routes);
  const bool answered = probe.Ping(address.c_str());
  const PingRoute route = probe.Route();
  probe.Close();
  if (answered) return {Reach::Answered, {}};
  if (probe.SendError() != 0)
    return {Reach::CannotProbe, "cannot probe: the echo request to " + address + " could not be sent (" +
                                    WinsockErrorText(probe.SendError()) + ")"};
  if (route == PingRoute::None || (route == PingRoute::EchoService && !EchoServiceCanSend(routes)))
    return {Reach::CannotProbe, CannotProbeText(routes)};
  return {Reach::Silent, {}};
}

ArpFinding JudgeNeighbourEntries(const std::optional<platform::HardwareAddress>& before,
                                 const std::optional<platform::HardwareAddress>& after) {
  if (!after) return ArpFinding::Silent;
  if (!before || *before != *after) return ArpFinding::Answered;
  return ArpFinding::Remembered;
}

ArpCheck::ArpCheck(uint32_t address) : address_(address), onLink_(OnHostNetwork(address)) {
  if (!onLink_) return;
  tableRead_ = ReadEntry(address_, &before_);
  prompted_ = tableRead_ && prompt_.Send(address_);
}

ArpReport ArpCheck::Finish() {
  if (!onLink_) return {ArpFinding::OffLink, {}, {}};
  platform::HardwareAddress asked;
  switch (platform::RequestHardwareAddress(address_, &asked)) {
    case platform::ArpRequest::Answered:
      return {ArpFinding::Answered, platform::HardwareAddressText(asked), {}};
    case platform::ArpRequest::Unanswered: return {ArpFinding::Silent, {}, {}};
    case platform::ArpRequest::NotSupported: break;
  }
  if (!tableRead_) return {ArpFinding::CannotCheck, {}, "this host's neighbour table cannot be read"};
  if (!prompted_)
    return {ArpFinding::CannotCheck,
            {},
            "the datagram that makes this host resolve the address could not be sent"};
  std::optional<platform::HardwareAddress> after;
  if (!ReadEntry(address_, &after))
    return {ArpFinding::CannotCheck, {}, "this host's neighbour table cannot be read"};
  const ArpFinding finding = JudgeNeighbourEntries(before_, after);
  return {finding, after ? platform::HardwareAddressText(*after) : std::string(), {}};
}

} // namespace netrova
