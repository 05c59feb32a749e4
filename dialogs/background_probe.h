// The reachability probe of the dialogs, run on a thread of its own so that
// the dialog that asked keeps painting and taking input for the up to 5
// seconds a probe may take, and can end at once meanwhile.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "link/ping.h"

namespace netrova::dialogs {

// The connection dialog's probe. Shared with the probes that use it, so that
// it outlives a dialog that ends while one of them runs; one probe at a time.
// It keeps the platform's sockets started for as long as it lives, so that
// its socket stays valid whoever stops them meanwhile.
class SharedProbe {
 public:
  SharedProbe();
  ~SharedProbe();
  SharedProbe(const SharedProbe&) = delete;
  SharedProbe& operator=(const SharedProbe&) = delete;

  // CPing::Ping, after any probe of another thread has ended.
  bool Ping(const char* address);

 private:
  bool socketsStarted_ = false;
  SRWLOCK lock_ = SRWLOCK_INIT; // held for a whole probe
  CPing ping_;
};

// One probe at a time for one dialog. Start returns at once; the answer comes
// later as `message` posted to the dialog's window, which hands it to Take.
// A probe that is dropped (by Drop, a new Start or the end of this object)
// posts nothing: its thread ends by itself when the probe's 5 seconds are
// over, keeping the probe and the module alive until then.
class BackgroundProbe {
 public:
  BackgroundProbe() = default;
  ~BackgroundProbe() { Drop(); }
  BackgroundProbe(const BackgroundProbe&) = delete;
  BackgroundProbe& operator=(const BackgroundProbe&) = delete;

  // Probes `address` with `probe`, dropping a probe still pending. Where no
  // thread can be had, probes on the calling thread, and the answer comes as
  // a message all the same.
  void Start(std::shared_ptr<SharedProbe> probe, const char* address, HWND window, UINT message);
  // A probe has been started and its answer not yet taken.
  bool Pending() const { return run_ != nullptr; }
  // For `message`: true, with the answer, when it comes from the probe
  // pending now, which is then over; false for the answer of a dropped one.
  bool Take(WPARAM wParam, LPARAM lParam, bool* answered);
  // The pending probe's answer will not come.
  void Drop();

  // What a probe thread and its owner share: where the answer goes, unless
  // the owner has dropped the probe.
  struct Run;

 private:
  std::shared_ptr<Run> run_; // of the pending probe
  LPARAM id_ = 0;            // its number, in its answer
};

} // namespace netrova::dialogs
