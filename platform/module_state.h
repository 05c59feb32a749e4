// The library module's own state, for all of its code: a scope that makes it
// current on the calling thread for an entry's length, the per-thread records
// that holds, the module trace, and the objects destroyed when the module is
// unloaded. The state itself is the module frame's object; here it is a
// pointer that the frame registers when the library is loaded. On Linux, and
// in programs that link the code directly, there is none: the scope does
// nothing and the objects are destroyed at exit.
#pragma once

#include <cstddef>

#include "platform/process_exit.h" // MarkProcessExiting, ProcessExiting

namespace netrova::platform {

// The module's own state current for the scope's life; the caller's is put
// back at its end. `entry`, when given, names an entry of the library for the
// module trace.
class ModuleStateScope {
 public:
  explicit ModuleStateScope(const char* entry = nullptr);
  ~ModuleStateScope();
  ModuleStateScope(const ModuleStateScope&) = delete;
  ModuleStateScope& operator=(const ModuleStateScope&) = delete;

 private:
  const char* entry_;
  void* saved_;
};

// The module's own state, registered by the module frame (null before and after).
void SetModuleOwnState(void* state);
void* ModuleOwnState();

// The state current on this thread: the module's own inside an entry; null
// outside, where the caller's is in force.
void* CurrentModuleState();

// Makes `state` current on this thread and returns the one it replaced. The
// module frame uses it at load and unload; entries use the scope.
void* SwitchModuleState(void* state);

// The per-thread records that a first switch on a thread makes: the calling
// thread's at its end, every thread's at unload.
void FreeThreadModuleState();
void FreeAllThreadModuleStates();

// The module trace: lines through the system's debug output, when enabled,
// about the module's lifetime and its entries. Off unless the frame turns it on.
void EnableModuleTrace(bool enabled);
void TraceModule(const char* format, ...);

// Registers `object` (named `name`) to be destroyed by `destroy` at unload,
// before every object registered earlier. False when there was no memory:
// the object is then never destroyed.
bool AtModuleUnload(const char* name, void (*destroy)(void*), void* object);

// Destroys the registered objects, newest first, each named in the trace. The
// module frame calls it at unload; otherwise it runs at exit.
void DestroyModuleObjects();

} // namespace netrova::platform
