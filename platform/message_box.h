// Messages to the user: a modal box without owner window on Windows; on
// Linux there is no desktop, so caption and text go to standard error.
#pragma once

#include <cstdint>

namespace netrova::platform {

constexpr unsigned kBoxOk = 0x0;
constexpr unsigned kBoxIconHand = 0x10;

// Blocks the calling thread until the user dismisses the box; returns the
// box's result.
int ShowMessageBox(const char* text, const char* caption, unsigned type);

// Tests route the boxes to a function of their own instead of the desktop.
using MessageBoxHook = int (*)(const char* text, const char* caption, unsigned type);
void SetMessageBoxHook(MessageBoxHook hook);

} // namespace netrova::platform
