// The module's framework state: where the dialogs find their templates and
// icons, and which application object they belong to. Each thread has one
// state current; an entry of the module makes the module's own state current
// for its length (NETROVA_MANAGE_STATE) and puts the caller's back.
#pragma once

#include <windows.h>

#include <cstddef>

class CWinApp;

namespace netrova::ui {

struct ModuleState {
  HINSTANCE instance = nullptr;  // the module that holds this code
  HINSTANCE resources = nullptr; // searched first for templates and icons
  CWinApp* app = nullptr;        // the module's application object, while it lives
  bool dynamicLink = false;      // the state of a DLL, not of a program
};

// The state current on this thread: the module's own inside an entry, else
// the caller's (the process's state, whose handles start as the program's).
ModuleState& CurrentModuleState();

// The module's own state, once the module frame has made it; until then (a
// program linking the framework directly) the caller's state stands for it.
ModuleState* ModuleOwnState();
void SetModuleOwnState(ModuleState* state);

// Makes the module's own state current on this thread; the state it replaced
// (null: the caller's) goes back with LeaveModuleState. `entry`, when given,
// names the entry in the module trace.
ModuleState* EnterModuleState();
void LeaveModuleState(ModuleState* saved, const char* entry);

// The module's own state current for the object's life.
class ModuleStateScope {
 public:
  explicit ModuleStateScope(const char* entry = nullptr) : entry_(entry), saved_(EnterModuleState()) {}
  ~ModuleStateScope() { LeaveModuleState(saved_, entry_); }
  ModuleStateScope(const ModuleStateScope&) = delete;
  ModuleStateScope& operator=(const ModuleStateScope&) = delete;

 private:
  const char* entry_;
  ModuleState* saved_;
};

// Modules whose resources every lookup searches after the current state's
// handles (the resource chain). Adding may throw std::bad_alloc.
void AddResourceModule(HINSTANCE module);
void RemoveResourceModule(HINSTANCE module);

// The first of the resource handle, the instance handle and the resource
// chain that holds the resource `name` of `type`; null when none does.
HINSTANCE FindResourceHandle(LPCSTR name, LPCSTR type);

// Per-thread data: made by the first switch on a thread. FreeThreadData ends
// the calling thread's (at thread end), FreeAllThreadData every thread's (at
// unload); ThreadDataCount is how many threads hold some.
void FreeThreadData();
void FreeAllThreadData();
size_t ThreadDataCount();

// The module trace: lines through OutputDebugString, when enabled, about the
// module's lifetime and its entries. Off unless the module frame turns it on.
void EnableModuleTrace(bool enabled);
bool ModuleTraceEnabled();
void TraceModule(const char* format, ...);

} // namespace netrova::ui

// First statement of an entry of the module: its body runs in the module's
// own state, and the caller's is current again when it returns or throws.
#define NETROVA_MANAGE_STATE() ::netrova::ui::ModuleStateScope netrovaModuleState_(__func__)
