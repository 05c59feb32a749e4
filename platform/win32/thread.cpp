// Threads hold a reference to the module whose code they run and leave
// through FreeLibraryAndExitThread, so a host that unloads the library while
// one of them still runs does not pull the code from under it.
#include "platform/thread.h"

#include <windows.h>

#include <atomic>
#include <memory>

namespace netrova::platform {

struct Thread::Impl {
  HANDLE handle = nullptr;
  std::function<void()> body;
  HMODULE module = nullptr;         // the reference the thread holds while it runs
  std::atomic<bool> leaving{false}; // the thread has begun to give that reference back
};

namespace {

HMODULE PinOwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&PinOwnModule),
                     &module);
  return module;
}

struct Launch {
  std::function<void()>* body;
  bool ownsBody; // a detached thread's body is its own to free
  HMODULE module;
  std::atomic<bool>* leaving; // null for a detached thread
};

DWORD WINAPI Run(void* argument) {
  Launch launch = *static_cast<Launch*>(argument);
  delete static_cast<Launch*>(argument);
  (*launch.body)();
  if (launch.ownsBody) delete launch.body;
  if (launch.leaving) *launch.leaving = true;
  if (launch.module) FreeLibraryAndExitThread(launch.module, 0);
  return 0;
}

class SystemStarter final : public ThreadStarter {
 public:
  constexpr SystemStarter() = default;
  bool Create(NativeThread* thread, NativeThreadEntry entry, void* argument) override {
    *thread = CreateThread(nullptr, 0, entry, argument, 0, nullptr);
    return *thread != nullptr;
  }
};

// Made at compile time and never destroyed: threads start at exit too, and a
// function-local static would leave a record of the C++ runtime per thread,
// leaked at each unload.
SystemStarter systemStarter;

} // namespace

ThreadStarter& SystemThreadStarter() { return systemStarter; }

Thread::Thread() : impl_(new Impl) {}

Thread::~Thread() {
  if (Started()) JoinFor(INFINITE);
}

bool Thread::Start(std::function<void()> body) {
  if (impl_->handle) return false;
  impl_->body = std::move(body);
  impl_->module = PinOwnModule();
  impl_->leaving = false;
  auto* launch = new Launch{&impl_->body, false, impl_->module, &impl_->leaving};
  if (!ChosenThreadStarter().Create(&impl_->handle, Run, launch)) {
    impl_->handle = nullptr;
    if (launch->module) FreeLibrary(launch->module);
    delete launch;
    return false;
  }
  return true;
}

bool Thread::Started() const { return impl_->handle != nullptr; }

bool Thread::JoinFor(uint32_t timeoutMs) {
  if (!impl_->handle) return true;
  if (WaitForSingleObject(impl_->handle, timeoutMs) != WAIT_OBJECT_0) return false;
  CloseHandle(impl_->handle);
  impl_->handle = nullptr;
  return true;
}

void Thread::Terminate() {
  if (!impl_->handle) return;
  TerminateThread(impl_->handle, 0);
  WaitForSingleObject(impl_->handle, INFINITE);
  // A thread ended by force never gave back its reference to the module.
  if (!impl_->leaving && impl_->module) FreeLibrary(impl_->module);
  CloseHandle(impl_->handle);
  impl_->handle = nullptr;
}

bool StartDetachedThread(std::function<void()> body) {
  auto* owned = new std::function<void()>(std::move(body));
  auto* launch = new Launch{owned, true, PinOwnModule(), nullptr};
  HANDLE handle = nullptr;
  if (!ChosenThreadStarter().Create(&handle, Run, launch)) {
    if (launch->module) FreeLibrary(launch->module);
    delete launch;
    delete owned;
    return false;
  }
  CloseHandle(handle);
  return true;
}

} // namespace netrova::platform
