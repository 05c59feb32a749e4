// The module's framework state: where the dialogs find their templates and
// icons, and which application object they belong to. Each thread has one
// state current; an entry of the module makes the module's own state current
// for its length (NETROVA_MANAGE_STATE, the one scope of platform/) and puts
// the caller's back.
#pragma once

#include <windows.h>

#include <cstddef>

#include "platform/module_state.h"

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

// The module's own state, once the module frame has made it and registered
// it (platform/module_state.h); null before.
ModuleState* ModuleOwnState();

// Modules whose resources every lookup searches after the current state's
// handles (the resource chain). Adding may throw std::bad_alloc.
void AddResourceModule(HINSTANCE module);
void RemoveResourceModule(HINSTANCE module);

// The first of the resource handle, the instance handle and the resource
// chain that holds the resource `name` of `type`; null when none does.
HINSTANCE FindResourceHandle(LPCSTR name, LPCSTR type);

} // namespace netrova::ui

// First statement of an entry of the module: its body runs in the module's
// own state, and the caller's is current again when it returns or throws.
#define NETROVA_MANAGE_STATE() ::netrova::platform::ModuleStateScope netrovaModuleState_(__func__)
