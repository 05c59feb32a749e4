// Messages to the user: a modal box on Windows, owned by the caller's window
// when it names one (which is disabled while the box is open); on Linux there
// is no desktop, so caption and text go to standard error.
#pragma once

#include <cstdint>

namespace netrova {

// Blocks the calling thread until the user dismisses the box; returns the
// box's result. `owner` is a window handle, or null for none.
int ShowMessageBox(const char* text, const char* caption, unsigned type, void* owner = nullptr);

} // namespace netrova
