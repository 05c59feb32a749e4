// Events seen by poll(): for the waits that watch a socket and an event
// together (platform/posix/sockets.cpp).
#pragma once

#include "platform/event.h"

namespace netrova::platform {

// From now until UnwatchEvent, every Set of `event` writes a byte to `fd`
// (the write end of a non-blocking pipe); an event that is set already does
// so at once.
void WatchEvent(Event& event, int fd);
void UnwatchEvent(Event& event, int fd);

} // namespace netrova::platform
