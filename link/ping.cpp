#include "link/ping.h"

#include <cstring>

#include "link/datagram.h"
#include "platform/clock.h"
#include "platform/icmp.h"
#include "platform/sockets.h"

namespace netrova {

namespace {
// The reply counts only when its source, written as the platform writes it,
// is the text asked about byte for byte: text in another form ("192.168.0.01")
// never matches, though the request went to the address it reads as.
bool IsTextOf(uint32_t source, const char* address) {
  return std::strcmp(Ipv4Address(source).Text().c_str(), address) == 0;
}

// A hard cap on the datagrams one probe looks at; the 5 seconds end the
// wait long before this under any traffic a LAN produces.
constexpr uint32_t kMaxDatagramsPerProbe = 4096;
} // namespace

CPing::CPing() = default;

CPing::CPing(PingRoutes routes) : routes_(routes) {}

void CPing::Close() { socket_.Close(); }

void CPing::BuildRequest() {
  const uint16_t identifier = uint16_t(identifier_++);
  const uint16_t sequence = uint16_t(sequence_++);
  BuildEchoRequest(request_, sizeof request_, identifier, sequence, platform::TickCount());
}

void CPing::Received(uint32_t sender, const EchoFields& fields) {
  replySource_ = sender;
  echoedTick_ = fields.echoedTick;
  replyTtl_ = fields.ttl;
  roundTripMs_ = platform::TickCount() - echoedTick_;
}

bool CPing::Ping(const char* address) {
  Close();
  route_ = PingRoute::None;
  passedOver_ = 0;
  sendError_ = 0;
  cancelled_ = false;
  if (address == nullptr) return false;

  if (routes_.rawSocket) {
    socket_ = platform::OpenRawIcmpSocket();
    if (socket_.Valid()) route_ = PingRoute::RawSocket;
  }
  if (!socket_.Valid() && routes_.unprivileged) {
    socket_ = platform::OpenIcmpDatagramSocket();
    if (socket_.Valid()) route_ = PingRoute::DatagramSocket;
  }
  destination_ = Ipv4Address::ParseAsPlatform(address).Number();
  if (socket_.Valid()) {
    BuildRequest();
    // A request that could not be sent still leads to the wait; the code is
    // kept for callers that tell "could not send" from "silent".
    if (!socket_.SendTo(request_, sizeof request_, destination_, 0)) sendError_ = platform::LastSocketError();
    return AwaitAnswer(address);
  }
  if (routes_.unprivileged) return AskEchoService(address);
  return false;
}

PingResult CPing::Probe(const char* address) {
  PingResult result;
  const bool answered = Ping(address);
  result.route = route_;
  result.sendError = sendError_;
  if (answered)
    result.outcome = PingOutcome::Answered;
  else if (cancelled_)
    result.outcome = PingOutcome::Cancelled;
  else if (route_ == PingRoute::None)
    result.outcome = PingOutcome::NoMeans;
  else if (sendError_ != 0)
    result.outcome = PingOutcome::NotSent;
  else
    result.outcome = PingOutcome::Silent;
  return result;
}

bool CPing::AwaitAnswer(const char* address) {
  const uint64_t deadline = platform::MonotonicMicros() + uint64_t(waitMs_) * 1000;
  uint8_t buffer[kEchoReceiveSize];
  for (uint32_t seen = 0; seen < kMaxDatagramsPerProbe;) {
    const uint64_t now = platform::MonotonicMicros();
    if (now >= deadline) return false;
    const uint32_t leftMs = uint32_t((deadline - now + 999) / 1000);
    const platform::SocketWait woken =
        platform::WaitReadableOrSet(socket_.Handle(), cancel_.event, cancel_.Slice(leftMs));
    if (woken == platform::SocketWait::Set || cancel_.Requested()) {
      cancelled_ = true;
      return false;
    }
    if (woken == platform::SocketWait::TimedOut) continue; // the deadline, or a look at the flag
    if (woken == platform::SocketWait::Failed) return false;
    ++seen;

    uint32_t sender = 0;
    const long length = socket_.ReceiveFrom(buffer, sizeof buffer, &sender, nullptr);
    if (length < 0) {
      // Longer than the buffer: no answer to our 45 bytes is, so it is
      // someone else's and the wait goes on.
      if (platform::LastSocketError() == platform::wsa::kMessageSize) {
        ++passedOver_;
        continue;
      }
      return false;
    }
    EchoFields fields;
    if (route_ == PingRoute::RawSocket)
      ReadRawEchoDatagram(buffer, size_t(length), &fields);
    else
      ReadEchoMessage(buffer, size_t(length), &fields);
    Received(sender, fields);

    if (IsTextOf(sender, address)) return true;
    ++passedOver_;
  }
  return false;
}

bool CPing::AskEchoService(const char* address) {
  platform::EchoService service;
  if (!service.Open()) return false;
  route_ = PingRoute::EchoService;
  BuildRequest();
  // The service writes the ICMP header itself; it carries our data, so the
  // tick count comes back as it would on the raw socket.
  platform::EchoServiceReply reply;
  switch (service.Echo(destination_, request_ + kEchoHeaderSize, kEchoDataSize, waitMs_, cancel_, &reply)) {
    case platform::EchoEnd::Replied: break;
    case platform::EchoEnd::NoReply: return false;
    case platform::EchoEnd::Cancelled: cancelled_ = true; return false;
  }
  EchoFields fields;
  fields.ttl = reply.ttl;
  ReadEchoData(reply.data, reply.dataLength, &fields);
  Received(reply.source, fields);

  return IsTextOf(reply.source, address);
}

} // namespace netrova
