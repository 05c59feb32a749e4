#include "tools/netrova/stop_request.h"

#include <chrono>

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#else
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <system_error>
#include <thread>
#endif

namespace netrova {

bool StopRequest::Stopped() {
  std::lock_guard<std::mutex> guard(lock_);
  return stop_;
}

bool StopRequest::WaitFor(uint32_t milliseconds) {
  std::unique_lock<std::mutex> guard(lock_);
  return stopped_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return stop_; });
}

void StopRequest::OnStop(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(lock_);
  hook_ = std::move(hook);
  if (stop_ && hook_) hook_();
}

void StopRequest::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  stop_ = true;
  if (hook_) hook_();
  stopped_.notify_all();
}

#ifdef _WIN32

// The console calls the handler on a thread of its own.
struct StopRequest::Impl {
  static std::atomic<StopRequest*> target;

  static BOOL WINAPI OnControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
    if (StopRequest* stop = target.load()) stop->Stop();
    return TRUE;
  }
};

std::atomic<StopRequest*> StopRequest::Impl::target{nullptr};

StopRequest::StopRequest() : impl_(nullptr) {
  Impl::target.store(this);
  SetConsoleCtrlHandler(Impl::OnControl, TRUE);
}

StopRequest::~StopRequest() {
  SetConsoleCtrlHandler(Impl::OnControl, FALSE);
  Impl::target.store(nullptr);
}

#else

// One thread takes the blocked signals with sigwait: nothing runs in a
// signal handler, so setting the event is as safe as anywhere.
struct StopRequest::Impl {
  sigset_t signals;
  std::atomic<bool> closing{false};
  std::thread waiter;
};

StopRequest::StopRequest() : impl_(new Impl) {
  sigemptyset(&impl_->signals);
  sigaddset(&impl_->signals, SIGINT);
  sigaddset(&impl_->signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &impl_->signals, nullptr);
  try {
    impl_->waiter = std::thread([this] {
      // Every signal is a stop: a command may take a second one as "now".
      for (;;) {
        int signal = 0;
        sigwait(&impl_->signals, &signal);
        if (impl_->closing) return;
        Stop();
      }
    });
  } catch (const std::system_error&) {
    // No thread to take them: the signals end the process, as they did.
    pthread_sigmask(SIG_UNBLOCK, &impl_->signals, nullptr);
  }
}

StopRequest::~StopRequest() {
  impl_->closing = true;
  if (impl_->waiter.joinable()) {
    // Wakes the waiter if no signal has come; a signal directed at a thread
    // that has already ended is dropped.
    pthread_kill(impl_->waiter.native_handle(), SIGTERM);
    impl_->waiter.join();
  }
  delete impl_;
}

#endif

} // namespace netrova
