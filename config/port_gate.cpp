#include "config/port_gate.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"

namespace netrova::config {

namespace {
// Namespace scope: made at load, with no guard object of the runtime.
std::mutex lock;
std::condition_variable released;
bool taken = false;
} // namespace

PortTurn::PortTurn(uint32_t timeoutMs, const Cancel& cancel) {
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

PortTurn::~PortTurn() {
  if (!held_) return;
  {
    std::lock_guard<std::mutex> guard(lock);
    taken = false;
  }
  released.notify_one();
}

} // namespace netrova::config
