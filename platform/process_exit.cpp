#include "platform/process_exit.h"

#include <atomic>
#include <cstdlib>

namespace netrova::platform {

namespace {
// Namespace scope, constant-initialised: no guard object of the runtime.
std::atomic<bool> watching{false};
std::atomic<bool> exiting{false};

void MarkExiting() { exiting.store(true); }
} // namespace

void WatchProcessExit() {
  bool expected = false;
  if (watching.compare_exchange_strong(expected, true)) std::atexit(MarkExiting);
}

bool ProcessExiting() { return exiting.load(); }

void MarkProcessExiting() { MarkExiting(); }

} // namespace netrova::platform
