#include "platform/clock.h"

#include <windows.h>

namespace netrova::platform {

uint32_t TickCount() { return GetTickCount(); }

uint64_t MonotonicMicros() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return uint64_t(now.QuadPart / frequency) * 1000000u +
         uint64_t(now.QuadPart % frequency) * 1000000u / uint64_t(frequency);
}

} // namespace netrova::platform
