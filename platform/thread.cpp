// What both thread implementations share.
#include "platform/thread.h"

#include <atomic>

#ifdef NETROVA_TEST_SEAMS
namespace netrova::platform {
namespace {
std::atomic<int> failuresPending{0};
} // namespace

void FailThreadStartsForTesting(int count) { failuresPending = count; }

bool ThreadStartFailsForTesting() {
  int pending = failuresPending.load();
  // A failed exchange reloads `pending`, so racing starts each use up a different failure: with 2
  // pending, three starts get true, true, false.
  while (pending > 0)
    if (failuresPending.compare_exchange_weak(pending, pending - 1)) return true;
  return false;
}

} // namespace netrova::platform
#endif
