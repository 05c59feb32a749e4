// No module frame here: there is no state to switch and no trace to write.
#include "platform/module_state.h"

namespace netrova::platform {

ModuleStateScope::ModuleStateScope(const char* entry) : entry_(entry), saved_(nullptr) {}
ModuleStateScope::~ModuleStateScope() = default;

void SetModuleOwnState(void*) {}
void* ModuleOwnState() { return nullptr; }
void* CurrentModuleState() { return nullptr; }
void* SwitchModuleState(void*) { return nullptr; }

void FreeThreadModuleState() {}
void FreeAllThreadModuleStates() {}

void EnableModuleTrace(bool) {}
void TraceModule(const char*, ...) {}

} // namespace netrova::platform
