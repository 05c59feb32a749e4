// The reachability probe of the dialogs, run on a thread of its own so that
// the dialog that asked keeps painting and taking input for the up to 5
// seconds a probe may take, and can end at once meanwhile.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "link/ping.h"
#include "platform/event.h"
#include "platform/thread.h"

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

  // CPing::Ping, after any probe of another thread has ended. `cancel` (may
  // be null) ends the wait for that probe and the probe itself: false then.
  bool Ping(const char* address, platform::Event* cancel);

 private:
  bool socketsStarted_ = false;
  HANDLE turn_ = nullptr; // a mutex, held for a whole probe; waited for together with a cancel
  CPing ping_;
};

// One probe at a time for one dialog. Start returns at once; the answer comes
// later as `message` posted to the dialog's window, which hands it to Take.
// A probe that is dropped (by Drop, a new Start or the end of this object)
// is cancelled and its thread joined, which takes moments; it posts nothing
// that Take accepts.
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
  // The same for any check that answers yes or no: `check` runs on the
  // probe's thread with the cancel that Drop sets.
  void Start(std::function<bool(platform::Event* cancel)> check, HWND window, UINT message);
  // A probe has been started and its answer not yet taken.
  bool Pending() const { return pending_; }
  // For `message`: true, with the answer, when it comes from the probe
  // pending now, which is then over; false for the answer of a dropped one.
  bool Take(WPARAM wParam, LPARAM lParam, bool* answered);
  // The pending probe is cancelled and its thread joined: its answer will
  // not be taken.
  void Drop();

 private:
  std::unique_ptr<platform::Thread> thread_; // of the latest probe, until joined
  std::unique_ptr<platform::Event> cancel_;  // that probe's cancel
  bool pending_ = false;
  LPARAM id_ = 0; // the latest probe's number, in its answer
};

} // namespace netrova::dialogs
