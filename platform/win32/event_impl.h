// The Win32 side of platform::Event, for the other win32 files.
#pragma once

#include <windows.h>

#include "platform/event.h"

namespace netrova::platform {

struct Event::Impl {
  HANDLE handle = nullptr;
};

inline HANDLE NativeHandle(const Event& event) { return event.impl()->handle; }

} // namespace netrova::platform
