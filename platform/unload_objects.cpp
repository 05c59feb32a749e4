// The objects destroyed at unload, the same on every platform.
#include "platform/module_state.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace netrova::platform {
namespace {

struct UnloadObject {
  const char* name;
  void (*destroy)(void*);
  void* object;
};

// The list's lock is the system's own, constant-initialised: the load and
// unload of the Windows module must not reach the C++ runtime's thread
// support, which keeps a record for each thread that first uses it (an event
// and a thread handle) that nothing frees when the module goes.
#ifdef _WIN32
class ListLock {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
using ListLock = std::mutex;
#endif

// The objects to destroy; of namespace scope for the same reason (a
// function-local static is guarded through that runtime). Run at exit when
// nobody ran them before.
struct UnloadList {
  ListLock lock;
  std::vector<UnloadObject> objects;
  // Runs only at exit: the library stays mapped after dlclose (and a program
  // that links the code has no other unload).
  ~UnloadList() {
    MarkProcessExiting();
    DestroyModuleObjects();
  }
};

UnloadList unloadList;
UnloadList& List() { return unloadList; }

} // namespace

bool AtModuleUnload(const char* name, void (*destroy)(void*), void* object) {
  UnloadList& list = List();
  std::lock_guard<ListLock> lock(list.lock);
  try {
    list.objects.push_back(UnloadObject{name, destroy, object});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void DestroyModuleObjects() {
  UnloadList& list = List();
  for (;;) {
    UnloadObject next{};
    {
      // At exit a thread ended while registering may hold the lock.
      std::unique_lock<ListLock> lock(list.lock, std::defer_lock);
      if (!ProcessExiting()) lock.lock();
      if (list.objects.empty()) return;
      next = list.objects.back();
      list.objects.pop_back();
    }
    TraceModule("destroying %s", next.name);
    next.destroy(next.object);
  }
}

} // namespace netrova::platform
