#include "config/c_api_handle.h"

namespace netrova::c_api {

namespace {
thread_local int callbackDepth = 0;
} // namespace

CallbackScope::CallbackScope() { ++callbackDepth; }
CallbackScope::~CallbackScope() { --callbackDepth; }
bool CallbackScope::Inside() { return callbackDepth > 0; }

CallHandle::CallHandle(NetrovaDoneCallback onDone, void* user) : onDone_(onDone), user_(user) {
  platform::WatchProcessExit();
}

CallHandle::~CallHandle() = default;

bool CallHandle::Start(std::function<void()> body) {
  const bool running = thread_.Start([this, body = std::move(body)] {
    // Not before Start has returned: until then the thread object is Start's.
    platform::Event* started[] = {&started_};
    platform::WaitAny(started, 1, platform::kWaitForever);
    body();
    ended_.Set();
    if (onDone_ != nullptr) Deliver([this] { onDone_(user_); });
    Finish();
  });
  started_.Set();
  return running;
}

void CallHandle::Finish() {
  bool release = false;
  {
    std::lock_guard<std::mutex> guard(exitLock_);
    threadDone_ = true;
    release = freeWhenDone_;
  }
  if (!release) return;
  // Freed from a callback: a thread of its own joins this one and releases
  // the handle. Without one the handle stays: a little memory, never a hang.
  platform::StartDetachedThread([this] {
    thread_.JoinFor(platform::kWaitForever);
    delete this;
  });
}

NetrovaStatus CallHandle::Wait(int timeoutMs) {
  if (ended_.IsSet()) return NETROVA_OK;
  if (timeoutMs == 0) return NETROVA_E_TIMEOUT;
  if (CallbackScope::Inside()) return NETROVA_E_IN_CALLBACK;
  platform::Event* events[] = {&ended_};
  const uint32_t limit = timeoutMs < 0 ? platform::kWaitForever : uint32_t(timeoutMs);
  return platform::WaitAny(events, 1, limit) == 0 ? NETROVA_OK : NETROVA_E_TIMEOUT;
}

void CallHandle::Free(CallHandle* handle) {
  if (handle == nullptr) return;
  handle->Cancel();
  if (CallbackScope::Inside()) {
    bool done = false;
    {
      std::lock_guard<std::mutex> guard(handle->exitLock_);
      done = handle->threadDone_;
      if (!done) handle->freeWhenDone_ = true;
    }
    if (!done) return; // its thread releases it at its end
  }
  handle->thread_.JoinFor(platform::kWaitForever);
  delete handle;
}

} // namespace netrova::c_api
