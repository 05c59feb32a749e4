/*
 * Opens the tracker port, sends discoveries and gathers the replies that arrive within a given
 * time. Open must have succeeded before Round or Ignore, which use the engine unchecked. The
 * engine is handed reply_, the event Gather waits on before it takes the replies out.
 */
#include "tools/netrova/tracker_session.h"

#include <cstdio>

#include "link/datagram.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "tools/netrova/link_error_words.h"

namespace netrova {

void PrintLinkErrors(const LinkResult& result) {
  for (const LinkError& error : result) {
    const std::string line = LinkErrorLine(error);
    if (!line.empty()) std::fprintf(stderr, "netrova: %s\n", line.c_str());
  }
}

bool TrackerPortTaken(const LinkResult& result) {
  for (const LinkError& error : result)
    if (error.step == LinkStep::Bind && error.code == platform::wsa::kAddressInUse) return true;
  return false;
}

TrackerSession::TrackerSession() = default;

// After a failed Open the engine of the last try is still held, so this also runs on one that
// never started.
TrackerSession::~TrackerSession() {
  if (!engine_) return;
  engine_->StopReceiver();
  engine_->Close();
}

namespace {
// `netrova watch` holds the port up to a second per round: a port taken that
// long is asked for again before it counts as taken. There is no telling when
// another program lets a port go, so it is asked for again in steps.
constexpr uint64_t kPortWaitMicros = 3000000;
constexpr uint32_t kPortRetryMs = 100;
} // namespace

bool TrackerSession::Open(std::string* error) {
  const uint64_t giveUp = platform::MonotonicMicros() + kPortWaitMicros;
  LinkResult started;
  for (;;) {
    engine_ = std::make_unique<CSockServer>(&reply_);
    started = engine_->Start();
    if (started) return true;
    // Only a taken port is worth another try; other errors end the loop at once.
    if (!TrackerPortTaken(started) || platform::MonotonicMicros() >= giveUp) break;
    // Dropped before the next try, since the assignment above would build the new engine while the
    // old one still existed.
    engine_.reset();
    platform::Event never;
    platform::Event* pause[] = {&never};
    // Nothing sets `never`, so this is a plain pause of 100 ms, which allows about 30 tries in the
    // 3 seconds.
    platform::WaitAny(pause, 1, kPortRetryMs);
  }
  if (TrackerPortTaken(started)) {
    *error = "UDP port 40975 is already in use by another program";
  } else {
    PrintLinkErrors(started);
    *error = "the tracker port 40975 could not be opened";
  }
  return false;
}

template <typename Take>
void TrackerSession::Gather(double seconds, Take take) {
  const uint64_t deadline = platform::MonotonicMicros() + uint64_t(seconds * 1e6);
  platform::Event* events[] = {&reply_};
  for (uint64_t now; (now = platform::MonotonicMicros()) < deadline;) {
    // Rounds up to whole milliseconds: with 400 microseconds left, (400 + 999) / 1000 waits 1 ms,
    // where plain division would give 0 and spin until the deadline.
    if (platform::WaitAny(events, 1, uint32_t((deadline - now + 999) / 1000)) != 0) continue;
    uint32_t serial = 0, status = 0;
    char address[kAddressTextSize] = {};
    while (engine_->TakeTrackerInfo(&serial, address, &status)) take(serial, address);
  }
}

std::vector<TrackerSession::Sighting> TrackerSession::Round(double seconds) {
  std::vector<Sighting> heard;
  PrintLinkErrors(engine_->SendDiscovery());
  Gather(seconds, [&](uint32_t serial, const char* address) {
    // Only an exact repeat is dropped. One serial heard at two addresses stays as two sightings.
    for (const Sighting& seen : heard)
      if (seen.serial == serial && seen.address == address) return;
    heard.push_back({serial, address});
  });
  return heard;
}

// Takes replies and discards them, so that they do not turn up in a later Round.
void TrackerSession::Ignore(double seconds) {
  Gather(seconds, [](uint32_t, const char*) {});
}

} // namespace netrova
