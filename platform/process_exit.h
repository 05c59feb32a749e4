// Whether the process has begun to exit: from then on the library calls no
// host callback, since the host's globals may already be gone.
#pragma once

namespace netrova::platform {

// Arranges, once, that the start of the process's exit is noticed. Called by
// every entry that may later call back into the host.
//
// The start of exit is the first of the exit handlers of the host's C runtime
// that follow this registration: handlers, and destructors of globals, that
// the host registered before its first call into the library run after the
// flag is set. On Windows the handler goes into the process's own table (the
// one exit() runs) of every C runtime DLL loaded, not into this module's own
// table, which runs only at this module's detach, after the host's.
void WatchProcessExit();

// True once the process has begun to exit (see above), or once this module
// is being detached at process exit.
bool ProcessExiting();

// Said by the module frame at a detach at process exit, and by the objects
// destroyed at exit: other threads may then have been ended wherever they
// stood, so nothing may wait for them or take a lock that they may hold.
void MarkProcessExiting();

} // namespace netrova::platform
