/*
 * Runs one discovery on an engine that lives for the call: start, optional interface limit,
 * request, then a wait loop that collects trackers after each reply event. A failed start or
 * unknown interface skips the loop but still reaches the receiver stop and the close.
 */
#include "tools/netrova/discovery_round.h"

#include "link/sock_server.h"
#include "platform/clock.h"

namespace netrova {

DiscoveryRound RunDiscoveryRound(double seconds, const char* through, platform::Event* stop) {
  DiscoveryRound round;
  platform::Event reply;
  CSockServer engine(&reply);
  round.started = engine.Start();
  if (round.started && through != nullptr) round.interfaceKnown = engine.LimitDiscoveryTo(through);
  if (round.started && round.interfaceKnown) {
    round.sent = engine.SendDiscovery();
    // The stop event first, so that a stop is seen even while replies keep coming.
    platform::Event* events[] = {stop, &reply};
    // Without a stop event the wait skips the first slot, so index 0 then means a reply.
    platform::Event* const* waited = stop != nullptr ? events : events + 1;
    const size_t count = stop != nullptr ? 2 : 1;
    const uint64_t end = platform::MonotonicMicros() + uint64_t(seconds * 1e6);
    for (uint64_t now; (now = platform::MonotonicMicros()) < end;) {
      // Microseconds are rounded up to milliseconds: 500 left wait 1 ms, where 0 would make the
      // loop spin.
      const int woken = platform::WaitAny(waited, count, uint32_t((end - now + 999) / 1000));
      if (woken == platform::kWaitTimedOut) continue;
      if (waited[woken] == stop) {
        round.stopped = true;
        break;
      }
      round.trackers.TakeFrom(engine);
    }
  }
  engine.StopReceiver();
  engine.Close();
  return round;
}

} // namespace netrova
