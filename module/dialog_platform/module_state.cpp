#include "module/dialog_platform/module_state.h"

#include <initializer_list>

namespace netrova::ui {
namespace {

HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

} // namespace

ModuleState& CurrentModuleState() {
  static ModuleState state = [] {
    ModuleState s;
    s.instance = OwnModule();
    s.resources = s.instance;
    return s;
  }();
  return state;
}

HINSTANCE FindResourceHandle(LPCSTR name, LPCSTR type) {
  const ModuleState& state = CurrentModuleState();
  for (HINSTANCE candidate : {state.resources, state.instance})
    if (candidate != nullptr && FindResourceA(candidate, name, type) != nullptr) return candidate;
  return nullptr;
}

} // namespace netrova::ui
