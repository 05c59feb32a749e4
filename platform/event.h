// Manual-reset events with the Win32 meaning: once set, an event stays set
// until it is reset, and every waiter sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace netrova::platform {

constexpr uint32_t kWaitForever = 0xFFFFFFFF;
constexpr int kWaitTimedOut = -1;

class Event {
 public:
  Event(); // not signalled
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// Waits until one of `events` is set. When several are, the earliest in the
// list is the one reported, so a caller can give one of them priority.
// Returns its index, or kWaitTimedOut.
int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs);

} // namespace netrova::platform
