// A thread with one owner: started once, joined within a bound, and only as
// the last resort ended by force.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#ifndef _WIN32
#include <pthread.h>
#endif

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

// What creates the system's threads, for both kinds above. The system's own
// is the default; a program that tests how its code copes with a system that
// refuses threads chooses one that refuses some.
#ifdef _WIN32
using NativeThread = void*;                                 // the thread's HANDLE
using NativeThreadEntry = unsigned long(__stdcall*)(void*); // LPTHREAD_START_ROUTINE
#else
using NativeThread = pthread_t;
using NativeThreadEntry = void* (*)(void*);
#endif
class ThreadStarter {
 public:
  // Creates a thread that runs `entry(argument)` into `thread`; false, with
  // nothing made, when it could not be created.
  virtual bool Create(NativeThread* thread, NativeThreadEntry entry, void* argument) = 0;

 protected:
  ~ThreadStarter() = default; // trivial: the system's is made at compile time, never destroyed
};
ThreadStarter& SystemThreadStarter();
// The threads started from now on are created by `starter`, which must
// outlive the choice; null chooses the system's again.
void ChooseThreadStarter(ThreadStarter* starter);
ThreadStarter& ChosenThreadStarter();

} // namespace netrova::platform
