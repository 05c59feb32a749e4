// How a caller ends a wait of the configuration core early (platform::Cancel:
// a started discovery's cancel event, the C API's `cancel` pointer, or both),
// and the wait for an event that such a cancel cuts short.
#pragma once

#include <cstdint>

#include "platform/cancel.h"
#include "platform/event.h"

namespace netrova::config {

using platform::Cancel;

// What a wait ended with.
enum class Woken { Event, Cancelled, TimedOut };

// Waits up to `timeoutMs` for `wanted` (may be null: only the time and the
// cancel end the wait). The cancel event is served first; a cancel flag,
// which nobody signals, is looked at between slices of kFlagSliceMs.
Woken WaitOrCancel(platform::Event* wanted, uint32_t timeoutMs, const Cancel& cancel);

} // namespace netrova::config
