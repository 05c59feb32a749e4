// Clocks: the millisecond tick count carried in datagrams, and a precise
// monotonic clock for measuring waits.
#pragma once

#include <cstdint>

namespace netrova::platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
uint32_t TickCount();

// Microseconds of a monotonic clock that does not jump.
uint64_t MonotonicMicros();

} // namespace netrova::platform
