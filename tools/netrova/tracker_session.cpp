#include "tools/netrova/tracker_session.h"

#include <cstdio>

#include "link/datagram.h"
#include "platform/clock.h"
#include "link/link_messages.h"
#include "platform/sockets.h"

namespace netrova {

void PrintLinkErrors(const LinkResult& result) {
  for (const LinkError& error : result) {
    LinkMessage message;
    if (MessageFor(error, &message)) std::fprintf(stderr, "netrova: %s: %s\n", message.caption, message.text);
  }
}

bool TrackerPortTaken() {
  platform::Socket probe = platform::Socket::Open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  return probe.Valid() && !probe.Bind(0, kTrackerPort) &&
         platform::LastSocketError() == platform::wsa::kAddressInUse;
}

TrackerSession::TrackerSession() = default;

TrackerSession::~TrackerSession() {
  if (!engine_) return;
  engine_->StopReceiver();
  engine_->Close();
}

bool TrackerSession::Open(std::string* error) {
  int major = 0, minor = 0;
  platform::StartSockets(&major, &minor); // balanced below; the engine starts its own
  const bool taken = TrackerPortTaken();
  platform::StopSockets();
  if (taken) {
    *error = "UDP port 40975 is already in use by another program";
    return false;
  }
  engine_ = std::make_unique<CSockServer>(&reply_);
  const LinkResult started = engine_->Start();
  if (!started) {
    PrintLinkErrors(started);
    *error = "the tracker port 40975 could not be opened";
    return false;
  }
  return true;
}

bool TrackerSession::AwaitAnswer(uint32_t serial, const std::string& at, const std::string& notAt,
                                 double seconds, std::string* answeredFrom) {
  const uint64_t deadline = platform::MonotonicMicros() + uint64_t(seconds * 1e6);
  uint64_t nextRequest = 0;
  platform::Event* events[] = {&reply_};
  for (;;) {
    const uint64_t now = platform::MonotonicMicros();
    if (now >= deadline) return false;
    if (now >= nextRequest) {
      PrintLinkErrors(engine_->SendDiscovery());
      nextRequest = now + 1000000;
    }
    const uint64_t until = nextRequest < deadline ? nextRequest : deadline;
    if (platform::WaitAny(events, 1, uint32_t((until - now + 999) / 1000)) != 0) continue;
    uint32_t answeredSerial = 0, status = 0;
    char address[kAddressTextSize] = {};
    engine_->TakeTrackerInfo(&answeredSerial, address, &status);
    if (answeredSerial != serial || notAt == address) continue;
    if (!at.empty() && at != address) continue;
    *answeredFrom = address;
    return true;
  }
}

} // namespace netrova
