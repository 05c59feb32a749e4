#include "platform/module_state.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace netrova::platform {
namespace {

struct UnloadObject {
  const char* name;
  void (*destroy)(void*);
  void* object;
};

const ModuleStateHooks* installed = nullptr;
std::atomic<bool> processExiting{false};

// The objects to destroy; run at exit when nobody ran them before.
struct UnloadList {
  std::mutex lock;
  std::vector<UnloadObject> objects;
  // Runs only at exit: the library stays mapped after dlclose (and a program
  // that links the code has no other unload).
  ~UnloadList() {
    MarkProcessExiting();
    DestroyModuleObjects();
  }
};

UnloadList& List() {
  static UnloadList list;
  return list;
}

} // namespace

ModuleStateScope::ModuleStateScope(const char* entry)
    : entry_(entry), saved_(installed != nullptr ? installed->enter() : nullptr) {}

ModuleStateScope::~ModuleStateScope() {
  if (installed != nullptr) installed->leave(saved_, entry_);
}

void InstallModuleStateHooks(const ModuleStateHooks* hooks) { installed = hooks; }

bool AtModuleUnload(const char* name, void (*destroy)(void*), void* object) {
  UnloadList& list = List();
  std::lock_guard<std::mutex> lock(list.lock);
  try {
    list.objects.push_back(UnloadObject{name, destroy, object});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void MarkProcessExiting() { processExiting = true; }
bool ProcessExiting() { return processExiting; }

void DestroyModuleObjects() {
  UnloadList& list = List();
  for (;;) {
    UnloadObject next{};
    {
      // At exit a thread ended while registering may hold the lock.
      std::unique_lock<std::mutex> lock(list.lock, std::defer_lock);
      if (!ProcessExiting()) lock.lock();
      if (list.objects.empty()) return;
      next = list.objects.back();
      list.objects.pop_back();
    }
    if (installed != nullptr && installed->destroyed != nullptr) installed->destroyed(next.name);
    next.destroy(next.object);
  }
}

} // namespace netrova::platform
