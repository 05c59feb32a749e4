// The entry point of Kestor_Netrova.dll: loading and unloading the module and
// the end of each thread, on our dialog framework.
//
// Load: memory test; the module's state made current; the module state and
// the application object made, in that order; the framework started for the
// module; InitInstance; the module's resources added to the resource chain;
// the caller's state current again. A failed step refuses the load and runs
// the unload sequence at once.
// Unload: the module's state current; ExitInstance; the framework ended and
// the resources taken off the chain; the objects of the module destroyed,
// newest first (the auto-detection, if a call made it, then the application
// object, then the module state); the caller's state current again.
//
// With NETROVA_MODULE_TRACE=1 in the environment the module describes these
// steps through OutputDebugString (see dialogs/dialog_platform/framework_state.h).
#include <windows.h>

#include <cstdlib>
#include <new>
#include <optional>

#include "dialogs/dialog_platform/framework_state.h"
#include "module/netrova_app.h"
#include "platform/module_state.h"

namespace {

using netrova::ui::ModuleState;

std::optional<ModuleState> moduleState;
std::optional<CNetrovaApp> application;
bool started = false; // the framework start succeeded
bool onResourceChain = false;

bool TraceRequested() {
  char value[8] = {};
  const DWORD n = GetEnvironmentVariableA("NETROVA_MODULE_TRACE", value, sizeof value);
  return n > 0 && n < sizeof value && value[0] == '1';
}

// Step 3 of the load: the module's static objects, each registered for
// destruction at unload.
bool MakeStaticObjects(HINSTANCE instance) {
  moduleState.emplace();
  moduleState->instance = instance;
  moduleState->resources = instance;
  moduleState->dynamicLink = true;
  netrova::platform::SetModuleOwnState(&*moduleState);
  if (!netrova::platform::AtModuleUnload(
          "the module state",
          [](void*) {
            netrova::platform::SetModuleOwnState(nullptr);
            moduleState.reset();
          },
          nullptr))
    return false;
  application.emplace();
  return netrova::platform::AtModuleUnload(
      "CNetrovaApp", [](void*) { application.reset(); }, nullptr);
}

// The framework start for the module: its handles and the application's.
bool StartFramework(HINSTANCE instance) {
  if (instance == nullptr || !moduleState) return false;
  moduleState->instance = instance;
  moduleState->resources = instance;
  if (application) application->m_hInstance = instance;
  started = true;
  netrova::platform::TraceModule("framework started");
  return true;
}

void EndFramework() {
  if (!started) return;
  started = false;
  netrova::platform::TraceModule("framework ended");
}

void ProcessDetach(HINSTANCE instance) {
  void* saved = netrova::platform::SwitchModuleState(netrova::platform::ModuleOwnState());
  if (application) {
    netrova::platform::TraceModule("CNetrovaApp::ExitInstance");
    application->ExitInstance();
  }
  // Our framework keeps no temporary objects; what a thread holds is its
  // framework data, freed below with the module's.
  EndFramework();
  if (onResourceChain) netrova::ui::RemoveResourceModule(instance);
  onResourceChain = false;
  netrova::platform::DestroyModuleObjects();
  netrova::platform::SwitchModuleState(saved);
  netrova::platform::FreeAllThreadModuleStates();
  netrova::platform::TraceModule("unloaded");
}

// The load, steps 2 to 7; false refuses it.
bool ProcessAttach(HINSTANCE instance) {
  netrova::platform::EnableModuleTrace(TraceRequested());
  // The module's own state does not exist yet: the save keeps the caller's,
  // the switch to the own state follows as soon as it is made.
  void* saved = netrova::platform::SwitchModuleState(nullptr);
  bool accepted = MakeStaticObjects(instance);
  netrova::platform::SwitchModuleState(netrova::platform::ModuleOwnState());
  if (accepted && !StartFramework(instance)) {
    EndFramework();
    accepted = false;
  }
  if (accepted && application) {
    netrova::platform::TraceModule("CNetrovaApp::InitInstance");
    if (!application->InitInstance()) {
      application->ExitInstance();
      EndFramework();
      accepted = false;
    }
  }
  if (accepted) {
    try {
      netrova::ui::AddResourceModule(instance);
      onResourceChain = true;
    } catch (const std::bad_alloc&) {
      if (application) application->ExitInstance();
      EndFramework();
      accepted = false;
    }
  }
  netrova::platform::SwitchModuleState(saved);
  netrova::platform::TraceModule(accepted ? "loaded" : "load refused");
  return accepted;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: {
      // Memory test: a load that cannot have 8 KiB refuses at once.
      HLOCAL probe = LocalAlloc(LMEM_FIXED, 8192);
      if (probe == nullptr) return FALSE;
      LocalFree(probe);
      if (ProcessAttach(instance)) return TRUE;
      // A refused load is followed by the unload sequence at once.
      ProcessDetach(instance);
      return FALSE;
    }
    case DLL_THREAD_DETACH:
      // The thread's framework data, if an entry made some; a thread that
      // never called in has none and gets none made here.
      netrova::platform::FreeThreadModuleState();
      return TRUE;
    case DLL_PROCESS_DETACH:
      // At process exit every other thread has already been ended, wherever
      // it stood: the unload then waits for none of them.
      if (reserved != nullptr) netrova::platform::MarkProcessExiting();
      ProcessDetach(instance);
      return TRUE;
    default: return TRUE;
  }
}
