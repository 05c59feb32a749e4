#include "config/port_gate.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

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
