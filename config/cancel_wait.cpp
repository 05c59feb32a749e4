#include "config/cancel_wait.h"

#include "platform/clock.h"

namespace netrova::config {

Woken WaitOrCancel(platform::Event* wanted, uint32_t timeoutMs, const Cancel& cancel) {
  platform::Event never;
  platform::Event* events[] = {cancel.event != nullptr ? cancel.event : &never,
                               wanted != nullptr ? wanted : &never};
  const uint64_t end = platform::MonotonicMicros() + uint64_t(timeoutMs) * 1000;
  for (;;) {
    if (cancel.Requested()) return Woken::Cancelled;
    const uint64_t now = platform::MonotonicMicros();
    if (now >= end) return Woken::TimedOut;
    const uint32_t slice = cancel.Slice(uint32_t((end - now + 999) / 1000));
    const int woken = platform::WaitAny(events, 2, slice);
    if (woken == 0 && cancel.event != nullptr) return Woken::Cancelled;
    if (woken == 1 && wanted != nullptr) return Woken::Event;
  }
}

} // namespace netrova::config
