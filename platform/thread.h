// A thread with one owner: started once, joined within a bound, and only as
// the last resort ended by force.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace netrova::platform {

class Thread {
 public:
  Thread();
  ~Thread(); // joins without limit if the owner has not: a thread never outlives its owner
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // False when the thread could not be created.
  bool Start(std::function<void()> body);
  bool Started() const;

  // True when the thread has ended within `timeoutMs` (it is then released).
  bool JoinFor(uint32_t timeoutMs);

  // Ends a thread that did not stop in time, and waits for it.
  void Terminate();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts a thread that owns itself: nobody joins it, it ends when `body`
// returns. For work whose last step may release the very object that
// started it.
bool StartDetachedThread(std::function<void()> body);

#ifdef NETROVA_TEST_SEAMS
// Tests of a system that cannot create threads: the next `count` starts (of
// either kind) fail as if the system had refused them.
void FailThreadStartsForTesting(int count);
// True, and one failure used up, while failures are pending. For the
// implementations above.
bool ThreadStartFailsForTesting();
#endif

} // namespace netrova::platform
