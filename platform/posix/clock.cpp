/*
 * Reads the monotonic clock, which setting the wall time does not move.
 */
#include "platform/clock.h"

#include <time.h>

namespace netrova::platform {

uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Keeps the low 32 bits: the count wraps to 0 after about 49.7 days.
  return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

uint64_t MonotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

} // namespace netrova::platform
