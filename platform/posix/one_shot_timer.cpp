// A timer thread per armed timer: it sleeps on a condition variable until the
// deadline or a cancel, then sets the event.
#include "platform/one_shot_timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread.h"

namespace netrova::platform {

// The longest delay the Windows multimedia timer takes; kept the same here
// so that both platforms refuse the same delays.
constexpr uint32_t kLongestDelayMs = 1000000;

struct OneShotTimer::Impl {
  std::mutex mutex;
  std::condition_variable changed;
  bool cancelled = false;
  Thread thread; // a failed start is a refusal, never an exception out of Start

  void Stop() {
    if (!thread.Started()) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      cancelled = true;
    }
    changed.notify_all();
    thread.JoinFor(kWaitForever);
  }
};

OneShotTimer::OneShotTimer() : impl_(new Impl) {}
OneShotTimer::~OneShotTimer() { Cancel(); }

bool OneShotTimer::Start(uint32_t delayMs, Event& event) {
  Cancel();
  if (delayMs == 0 || delayMs > kLongestDelayMs) return false;
  impl_->cancelled = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  Impl* impl = impl_.get();
  // No thread to be had: nothing is armed, as for a delay refused.
  return impl->thread.Start([impl, deadline, &event] {
    std::unique_lock<std::mutex> lock(impl->mutex);
    if (!impl->changed.wait_until(lock, deadline, [impl] { return impl->cancelled; })) event.Set();
  });
}

void OneShotTimer::Cancel() { impl_->Stop(); }

} // namespace netrova::platform
