// Whether the process has begun to exit: from then on the library calls no
// host callback, since the host's globals may already be gone.
#pragma once

namespace netrova::platform {

// Arranges, once, that the start of the process's exit is noticed. Called by
// every entry that may later call back into the host.
void WatchProcessExit();

// True once the process has begun to exit (its exit handlers run).
bool ProcessExiting();

// For the parts that see the exit begin by other means (a DLL's detach at
// process exit, the destruction of the module's objects).
void MarkProcessExitBegun();

} // namespace netrova::platform
