#include "dialogs/dialog_platform/framework_state.h"

#include <vector>

namespace netrova::ui {
namespace {

// Objects of namespace scope, made when the module is mapped: a function-local
// static would reach the C++ runtime's thread support on the loading thread,
// which keeps a record (an event and a thread handle) for every thread that
// first uses it, and an unload would leak that record.
SRWLOCK chainLock = SRWLOCK_INIT;
std::vector<HINSTANCE> chain;
std::vector<HINSTANCE>& Chain() { return chain; }

ModuleState MakeCallerState() {
  ModuleState s;
  s.instance = GetModuleHandleA(nullptr);
  s.resources = s.instance;
  return s;
}
ModuleState callerState = MakeCallerState();
ModuleState& CallerState() { return callerState; }

} // namespace

ModuleState& CurrentModuleState() {
  auto* current = static_cast<ModuleState*>(::netrova::platform::CurrentModuleState());
  return current != nullptr ? *current : CallerState();
}

ModuleState* ModuleOwnState() { return static_cast<ModuleState*>(::netrova::platform::ModuleOwnState()); }

void AddResourceModule(HINSTANCE module) {
  AcquireSRWLockExclusive(&chainLock);
  try {
    Chain().push_back(module);
  } catch (...) {
    ReleaseSRWLockExclusive(&chainLock);
    throw;
  }
  ReleaseSRWLockExclusive(&chainLock);
}

void RemoveResourceModule(HINSTANCE module) {
  AcquireSRWLockExclusive(&chainLock);
  std::vector<HINSTANCE>& chain = Chain();
  for (auto it = chain.begin(); it != chain.end(); ++it)
    if (*it == module) {
      chain.erase(it);
      break;
    }
  ReleaseSRWLockExclusive(&chainLock);
}

HINSTANCE FindResourceHandle(LPCSTR name, LPCSTR type) {
  const ModuleState& state = CurrentModuleState();
  for (HINSTANCE candidate : {state.resources, state.instance})
    if (candidate != nullptr && FindResourceA(candidate, name, type) != nullptr) return candidate;
  HINSTANCE found = nullptr;
  AcquireSRWLockShared(&chainLock);
  for (HINSTANCE candidate : Chain())
    if (FindResourceA(candidate, name, type) != nullptr) {
      found = candidate;
      break;
    }
  ReleaseSRWLockShared(&chainLock);
  return found;
}

} // namespace netrova::ui
