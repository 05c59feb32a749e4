#include "platform/clock.h"

#include <windows.h>

namespace netrova::platform {

uint32_t TickCount() { return GetTickCount(); }

namespace {

LONGLONG CounterFrequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

// Of namespace scope, set when the module is mapped: a function-local static
// is guarded through the C++ runtime's thread support, which keeps a record
// (an event and a thread handle) for the first thread that reaches it, and
// an unload of the library while that thread lives leaks the record.
const LONGLONG frequency = CounterFrequency();

} // namespace

uint64_t MonotonicMicros() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return uint64_t(now.QuadPart / frequency) * 1000000u +
         uint64_t(now.QuadPart % frequency) * 1000000u / uint64_t(frequency);
}

} // namespace netrova::platform
