#include "platform/clock.h"

#include <windows.h>

#include <atomic>

namespace netrova::platform {

uint32_t TickCount() { return GetTickCount(); }

namespace {

// Constant-initialised and filled by the first call (any call finds the same
// value): a function-local static is guarded through the C++ runtime's
// thread support, which keeps a record (an event and a thread handle) for
// the first thread that reaches it, and an unload of the library while that
// thread lives leaks the record.
std::atomic<LONGLONG> frequency{0};

LONGLONG CounterFrequency() {
  LONGLONG known = frequency.load(std::memory_order_relaxed);
  if (known != 0) return known;
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  frequency.store(f.QuadPart, std::memory_order_relaxed);
  return f.QuadPart;
}

} // namespace

uint64_t MonotonicMicros() {
  const LONGLONG perSecond = CounterFrequency();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return uint64_t(now.QuadPart / perSecond) * 1000000u +
         uint64_t(now.QuadPart % perSecond) * 1000000u / uint64_t(perSecond);
}

} // namespace netrova::platform
