// The events' side of fork(), for platform/posix/fork.cpp.
#pragma once

namespace netrova::platform {

// Registers, once, what the events need around fork() (their lock taken
// before it, a fresh condition variable in the child).
void ReadyEventsForFork();

} // namespace netrova::platform
