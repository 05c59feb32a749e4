// The module's framework state: where the dialogs find their templates and
// icons. One record for the module; the resource handle can be pointed
// elsewhere for the length of a call and put back.
#pragma once

#include <windows.h>

namespace netrova::ui {

struct ModuleState {
  HINSTANCE instance = nullptr;  // the module that holds this code
  HINSTANCE resources = nullptr; // searched first for templates and icons
};

// The state in force. There is one per module; both handles start as the
// module's own.
ModuleState& CurrentModuleState();

// The first of the resource handle and the instance handle that holds the
// resource `name` of `type`; null when neither does.
HINSTANCE FindResourceHandle(LPCSTR name, LPCSTR type);

} // namespace netrova::ui
