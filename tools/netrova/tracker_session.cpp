#include "tools/netrova/tracker_session.h"

#include <cstdio>

#include "link/datagram.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/sockets.h"

namespace netrova {

namespace {
int PrintMessage(const char* text, const char* caption, unsigned) {
  std::fprintf(stderr, "netrova: %s: %s\n", caption, text);
  return 1;
}
} // namespace

void SendMessagesToStandardError() { platform::SetMessageBoxHook(PrintMessage); }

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
  if (!engine_->Start()) {
    *error = "the tracker port 40975 could not be opened";
    return false;
  }
  return true;
}

template <typename Take>
void TrackerSession::Gather(double seconds, Take take) {
  const uint64_t deadline = platform::MonotonicMicros() + uint64_t(seconds * 1e6);
  platform::Event* events[] = {&reply_};
  for (uint64_t now; (now = platform::MonotonicMicros()) < deadline;) {
    if (platform::WaitAny(events, 1, uint32_t((deadline - now + 999) / 1000)) != 0) continue;
    uint32_t serial = 0, status = 0;
    char address[kAddressTextSize] = {};
    engine_->GetTrackerInfo(&serial, address, &status);
    take(serial, address);
  }
}

std::vector<TrackerSession::Sighting> TrackerSession::Round(double seconds) {
  std::vector<Sighting> heard;
  engine_->SendDiscovery();
  Gather(seconds, [&](uint32_t serial, const char* address) {
    for (const Sighting& seen : heard)
      if (seen.serial == serial && seen.address == address) return;
    heard.push_back({serial, address});
  });
  return heard;
}

void TrackerSession::Ignore(double seconds) {
  Gather(seconds, [](uint32_t, const char*) {});
}

} // namespace netrova
