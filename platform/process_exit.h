// Whether the process has begun to exit: from then on the library calls no
// host callback, since the host's globals may already be gone.
#pragma once

namespace netrova::platform {

// Arranges, once, that the start of the process's exit is noticed. Called by
// every entry that may later call back into the host.
void WatchProcessExit();

// True once the process has begun to exit (its exit handlers run).
bool ProcessExiting();

// Said by the module frame at a detach at process exit, and by the objects
// destroyed at exit: other threads may then have been ended wherever they
// stood, so nothing may wait for them or take a lock that they may hold.
void MarkProcessExiting();

} // namespace netrova::platform
