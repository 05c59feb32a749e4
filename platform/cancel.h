// How a caller ends a wait early: an event that another thread sets (seen at
// once by the waits that watch it), or an int that a host sets (the C API's
// `cancel` pointer, which nobody signals: looked at every kFlagSliceMs), or
// both.
#pragma once

#include <cstdint>

#include "platform/event.h"

namespace netrova::platform {

struct Cancel {
  Event* event = nullptr;             // set by another thread; seen at once
  const volatile int* flag = nullptr; // nonzero: cancelled; looked at every kFlagSliceMs

  static constexpr uint32_t kFlagSliceMs = 20;

  // The flag is read atomically: a host sets it from another thread (or a
  // signal handler), and a host that stores it atomically races with nothing.
  bool Requested() const {
    return (event != nullptr && event->IsSet()) ||
           (flag != nullptr && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0);
  }

  // The longest a wait may block before it looks at the flag again, for a
  // wait that has `leftMs` to go.
  uint32_t Slice(uint32_t leftMs) const {
    return flag != nullptr && leftMs > kFlagSliceMs ? kFlagSliceMs : leftMs;
  }
};

} // namespace netrova::platform
