// How a caller ends a wait of the configuration core early: an event that
// another thread sets (a started discovery's cancel), or an int that the
// host sets (the C API's `cancel` pointer), or both.
#pragma once

#include <cstdint>

#include "platform/event.h"

namespace netrova::config {

struct Cancel {
  platform::Event* event = nullptr; // set by another thread; seen at once
  const volatile int* flag = nullptr; // nonzero: cancelled; looked at every kFlagSliceMs

  static constexpr uint32_t kFlagSliceMs = 20;

  // The flag is read atomically: a host sets it from another thread (or a
  // signal handler), and a host that stores it atomically races with nothing.
  bool Requested() const {
    return (event != nullptr && event->IsSet()) || (flag != nullptr && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0);
  }
};

// What a wait ended with.
enum class Woken { Event, Cancelled, TimedOut };

// Waits up to `timeoutMs` for `wanted` (may be null: only the time and the
// cancel end the wait). The cancel event is served first; a cancel flag,
// which nobody signals, is looked at between slices of kFlagSliceMs.
Woken WaitOrCancel(platform::Event* wanted, uint32_t timeoutMs, const Cancel& cancel);

} // namespace netrova::config
