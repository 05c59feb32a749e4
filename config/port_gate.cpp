#include "config/port_gate.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>

#include "platform/clock.h"
#include "platform/fork.h"

namespace netrova::config {

namespace {
// Namespace scope: made at load, with no guard object of the runtime.
std::mutex lock;
std::condition_variable released;
bool taken = false;
platform::SocketHandle holder = platform::kNoSocket;

// The lock is held across a fork, so the child's copy of the state is whole.
void BeforeFork() { lock.lock(); }
void InParent() { lock.unlock(); }
void InChild() {
  // The holder's thread is not in the child: its turn and its copy of the
  // socket go, so that the child can take the port once the parent lets go.
  if (holder != platform::kNoSocket) platform::CloseSocketHandle(holder);
  holder = platform::kNoSocket;
  taken = false;
  lock.unlock();
}
const bool forkHandled = (platform::AtFork(BeforeFork, InParent, InChild), true);
} // namespace

uint32_t PortRetryWaitMs(uint32_t meanMs) {
  uint32_t random = 0;
  try {
    // A fresh source each time: a generator's state would be the same in a
    // forked child as in its parent, and both would wait in step.
    std::random_device source;
    random = source();
  } catch (...) {
    random = uint32_t(platform::MonotonicMicros() * 2654435761u);
  }
  const uint32_t least = meanMs / 2;
  return least + (meanMs == 0 ? 0 : random % (meanMs + 1));
}

PortTurn::PortTurn(uint32_t timeoutMs, const Cancel& cancel) {
  (void)forkHandled;
  const uint64_t end = platform::MonotonicMicros() + uint64_t(timeoutMs) * 1000;
  std::unique_lock<std::mutex> guard(lock);
  while (taken) {
    const uint64_t now = platform::MonotonicMicros();
    if (now >= end || cancel.Requested()) return;
    // In slices, so that a cancel (an event or a flag, neither of which
    // notifies this condition) is seen.
    const uint64_t left = (end - now + 999) / 1000;
    released.wait_for(guard, std::chrono::milliseconds(left < Cancel::kFlagSliceMs ? left : Cancel::kFlagSliceMs));
  }
  taken = true;
  held_ = true;
}

void PortTurn::Holding(platform::SocketHandle socket) {
  std::lock_guard<std::mutex> guard(lock);
  if (held_) holder = socket;
}

PortTurn::~PortTurn() {
  if (!held_) return;
  {
    std::lock_guard<std::mutex> guard(lock);
    taken = false;
    holder = platform::kNoSocket;
  }
  released.notify_one();
}

} // namespace netrova::config
