// Events over one process-wide mutex and condition variable: a set wakes
// every waiter, each of which re-checks its own events. There are only a
// handful of waiters at any time, so the simplicity is worth more than the
// spurious wake-ups.
#include "platform/event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "platform/posix/event_fork.h"
#include "platform/posix/event_watch.h"

namespace netrova::platform {

namespace {
// Never destroyed: threads that own themselves may still set an event while
// the process runs its exit handlers.
struct Shared {
  std::mutex* lock;
  std::condition_variable* changed;
};

void TakeForFork();
void GiveBackInParent();
void RenewInChild();

Shared& TheShared() {
  static Shared shared = [] {
    pthread_atfork(TakeForFork, GiveBackInParent, RenewInChild);
    return Shared{new std::mutex, new std::condition_variable};
  }();
  return shared;
}

std::mutex& Lock() { return *TheShared().lock; }
std::condition_variable& Changed() { return *TheShared().changed; }

// A child of fork() has only the forking thread, but the condition variable
// still counts the parent's waiters, and a wake would wait for them for
// ever: the child gets a fresh one (the old one is left as it is).
void TakeForFork() { Lock().lock(); }
void GiveBackInParent() { Lock().unlock(); }
void RenewInChild() {
  Lock().unlock();
  TheShared().changed = new std::condition_variable;
}
} // namespace

void ReadyEventsForFork() { TheShared(); }

struct Event::Impl {
  bool set = false;
  std::vector<int> watchers; // descriptors that get a byte at each Set (WatchEvent)
};

namespace {
void Poke(int fd) {
  const char byte = 1;
  (void)!::write(fd, &byte, 1); // non-blocking: a full pipe is readable already
}
} // namespace

Event::Event() : impl_(new Impl) {}
Event::~Event() = default;

void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(Lock());
    impl_->set = true;
    for (int fd : impl_->watchers) Poke(fd);
  }
  Changed().notify_all();
}

void WatchEvent(Event& event, int fd) {
  std::lock_guard<std::mutex> lock(Lock());
  event.impl()->watchers.push_back(fd);
  if (event.impl()->set) Poke(fd);
}

void UnwatchEvent(Event& event, int fd) {
  std::lock_guard<std::mutex> lock(Lock());
  std::vector<int>& watchers = event.impl()->watchers;
  watchers.erase(std::remove(watchers.begin(), watchers.end(), fd), watchers.end());
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(Lock());
  impl_->set = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(Lock());
  return impl_->set;
}

int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs) {
  auto firstSet = [&]() -> int {
    for (size_t i = 0; i < count; ++i)
      if (events[i]->impl()->set) return int(i);
    return kWaitTimedOut;
  };
  std::unique_lock<std::mutex> lock(Lock());
  int index = firstSet();
  if (index != kWaitTimedOut || timeoutMs == 0) return index;
  if (timeoutMs == kWaitForever) {
    Changed().wait(lock, [&] { return (index = firstSet()) != kWaitTimedOut; });
    return index;
  }
  Changed().wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [&] { return (index = firstSet()) != kWaitTimedOut; });
  return index;
}

} // namespace netrova::platform
