// What every started call of the C face shares: its own thread, a cancel,
// the host's callbacks delivered one at a time and never after a cancel, a
// wait with a time limit, and a free that never waits from inside a
// callback.
#pragma once

#include <functional>
#include <mutex>

#include "netrova_config.h"
#include "platform/event.h"
#include "platform/process_exit.h"
#include "platform/thread.h"

namespace netrova::c_api {

// Marks the running thread as inside a host callback for the scope's life.
class CallbackScope {
 public:
  CallbackScope();
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

  // True on a thread that is running a host callback: a call from there
  // must not wait for anything that may wait for that callback.
  static bool Inside();
};

class CallHandle {
 public:
  CallHandle(NetrovaDoneCallback onDone, void* user);
  virtual ~CallHandle();
  CallHandle(const CallHandle&) = delete;
  CallHandle& operator=(const CallHandle&) = delete;

  // Runs `body` on the call's own thread, then the done callback; false when
  // no thread could be had.
  bool Start(std::function<void()> body);

  // Calls `callback` as a callback of this call: one at a time, not once
  // the call is cancelled, not once the process has begun to exit.
  template <class Callback>
  void Deliver(Callback&& callback) {
    std::lock_guard<std::mutex> one(delivering_);
    if (cancel_.IsSet() || platform::ProcessExiting()) return;
    CallbackScope inside;
    callback();
  }

  // NETROVA_OK once the body has ended; NETROVA_E_TIMEOUT while it runs after
  // `timeoutMs` (negative: no limit); NETROVA_E_IN_CALLBACK when asked to
  // block from inside a callback.
  NetrovaStatus Wait(int timeoutMs);

  void Cancel() { cancel_.Set(); }
  platform::Event* CancelEvent() { return &cancel_; }
  bool Cancelled() const { return cancel_.IsSet(); }
  // The host's value given with the callbacks.
  void* User() const { return user_; }

  // Cancels and releases `handle` once its thread has ended: at once from a
  // host thread, later (by the call's thread) from inside a callback.
  static void Free(CallHandle* handle);

 private:
  void Finish();

  NetrovaDoneCallback onDone_;
  void* user_;
  platform::Event cancel_;
  platform::Event started_; // Start has returned
  platform::Event ended_;   // the body has returned; the result may be read
  std::mutex delivering_;
  std::mutex exitLock_;     // guards the two flags below
  bool threadDone_ = false; // the thread touches this handle no more
  bool freeWhenDone_ = false;
  platform::Thread thread_;
};

// The host's handle of a started call. The header only declares the
// handle's type (NetrovaSet, ...), and the library never defines it: the
// call behind it is no part of the ABI that hosts see.
template <class Call, class Handle>
Call* CallOf(Handle* handle) {
  return reinterpret_cast<Call*>(handle);
}
template <class Handle, class Call>
Handle* HandleOf(Call* call) {
  return reinterpret_cast<Handle*>(call);
}

// Runs a started call to its end for a blocking call: refused from inside a
// callback before anything starts.
inline bool BlockingAllowed() { return !CallbackScope::Inside(); }

} // namespace netrova::c_api
