// Timed auto-detection: each call broadcasts one discovery request, collects
// the distinct trackers heard within its own delay, and calls the host's
// function once with its own list.
#pragma once

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "link/link_result.h"
#include "netrova.h"
#include "platform/object.h"

class CAutoDetect : public CObject {
 public:
  CAutoDetect();
  // At a dynamic unload: runs still collecting report to nobody, and their
  // workers are given a bounded time to let go of this object. At process
  // exit: nothing (see ProcessExiting).
  ~CAutoDetect() override;
  CAutoDetect(const CAutoDetect&) = delete;
  CAutoDetect& operator=(const CAutoDetect&) = delete;

  // Starts a run of its own: its callback and user pointer, its delay (a
  // negative one counts as 0), its list. Runs that overlap share one user of
  // the process's engine on the tracker port, as every other call of the
  // process does, and hear every reply that comes to it while they collect;
  // each call sends one request, out of the interfaces of the moment.
  // A call whose engine could not start sends nothing, and later calls do not
  // join that run: they start afresh. The callback comes once, on a thread of
  // the library (a thread of its own, so that a slow callback delays no other
  // run), never before the delay; when no worker thread can be had at all,
  // the run makes no callback. What this call's start and request ran into
  // is returned, for the caller to show outside every lock of the run.
  netrova::LinkResult StartDetection(int32_t delayMs, NetrovaDetectCallback callback, void* user);

  // The one object behind autoDetectConnect, made on first use.
  static CAutoDetect& Instance();

  struct Run;
  struct Session;

 private:
  friend struct Session;

  // In a child after fork(), under the lock: the parent's sessions have no
  // thread here and are forgotten, their sockets closed.
  void ForgetAfterFork();
  static void LockForFork();
  static void UnlockInParent();
  static void ResetInChild();

  std::mutex lock_;                      // guards the pointers below and every session's runs
  std::vector<Session*> sessions_;       // every session whose worker still runs
  Session* session_ = nullptr;           // collecting: takes new runs
  Session* ending_ = nullptr;            // its last run is due; gives the port back
  std::condition_variable_any released_; // a session has let go of the port or of this object
};

// Milliseconds of a delay given in seconds: truncated toward zero, negative
// and NaN as 0, too large as the largest 32-bit count.
int32_t DelayFromSeconds(double seconds);
