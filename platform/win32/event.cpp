/*
 * Builds the event on a Win32 manual-reset event, which stays set for all waiters until Reset, and
 * lets a thread wait for the first of several.
 */
#include "platform/win32/event_impl.h"

namespace netrova::platform {

Event::Event() : impl_(new Impl) {
  impl_->handle = CreateEventW(nullptr, TRUE, FALSE, nullptr); // manual-reset, not signalled
}

Event::~Event() {
  if (impl_->handle) CloseHandle(impl_->handle);
}

void Event::Set() { SetEvent(impl_->handle); }
void Event::Reset() { ResetEvent(impl_->handle); }
// A zero time-out only polls, and the poll does not reset the event.
bool Event::IsSet() const { return WaitForSingleObject(impl_->handle, 0) == WAIT_OBJECT_0; }

int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs) {
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  // Keeps the copy below inside the array; such a count returns at once, without waiting.
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) return kWaitTimedOut;
  for (size_t i = 0; i < count; ++i) handles[i] = NativeHandle(*events[i]);
  // WaitForMultipleObjects reports the lowest index among the signalled ones.
  DWORD result = WaitForMultipleObjects(DWORD(count), handles, FALSE, timeoutMs);
  if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) return int(result - WAIT_OBJECT_0);
  return kWaitTimedOut;
}

} // namespace netrova::platform
