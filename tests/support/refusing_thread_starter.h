// A ThreadStarter for tests of code on a system that cannot create threads
// for a moment: the starts it is told to refuse fail, the others are the
// system's.
#pragma once

#include <atomic>

#include "platform/thread.h"

namespace netrova::test {

class RefusingThreadStarter final : public platform::ThreadStarter {
 public:
  // The next `count` starts (of either kind of thread) fail.
  void Refuse(int count) { refusalsLeft_ = count; }

  bool Create(platform::NativeThread* thread, platform::NativeThreadEntry entry, void* argument) override {
    int left = refusalsLeft_.load();
    while (left > 0)
      if (refusalsLeft_.compare_exchange_weak(left, left - 1)) return false;
    return platform::SystemThreadStarter().Create(thread, entry, argument);
  }

 private:
  std::atomic<int> refusalsLeft_{0};
};

// The process's threads are created by one RefusingThreadStarter from the
// first call on, to the end of the process (a thread may start at exit).
inline RefusingThreadStarter& RefusingThreadStarts() {
  static RefusingThreadStarter* const starter = [] {
    auto* made = new RefusingThreadStarter;
    platform::ChooseThreadStarter(made);
    return made;
  }();
  return *starter;
}

} // namespace netrova::test
