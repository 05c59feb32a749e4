#include "dialogs/background_probe.h"

#include <atomic>
#include <string>

#include "dialogs/srw_hold.h"
#include "platform/sockets.h"
#include "platform/thread.h"

namespace netrova::dialogs {

struct BackgroundProbe::Run {
  SRWLOCK lock = SRWLOCK_INIT; // held while the answer is posted, and to drop it
  HWND window = nullptr;
  UINT message = 0;
  bool dropped = false;

  void Answer(bool answered, LPARAM id) {
    SrwHold hold(lock);
    if (!dropped) PostMessageA(window, message, answered ? 1 : 0, id);
  }
};

namespace {

// Numbers of the probes of the process, so that an answer is never taken
// for that of another probe.
std::atomic<LPARAM> lastProbeId{0};

} // namespace

SharedProbe::SharedProbe() {
  int major = 0, minor = 0;
  socketsStarted_ = platform::StartSockets(&major, &minor);
}

SharedProbe::~SharedProbe() {
  ping_.Close();
  if (socketsStarted_) platform::StopSockets();
}

bool SharedProbe::Ping(const char* address) {
  SrwHold hold(lock_);
  return ping_.Ping(address);
}

void BackgroundProbe::Start(std::shared_ptr<SharedProbe> probe, const char* address, HWND window,
                            UINT message) {
  Drop();
  auto run = std::make_shared<Run>();
  run->window = window;
  run->message = message;
  run_ = run;
  id_ = ++lastProbeId;
  const LPARAM id = id_;
  std::string target = address != nullptr ? address : "";
  auto body = [run, probe, target, id] { run->Answer(probe != nullptr && probe->Ping(target.c_str()), id); };
  if (!platform::StartDetachedThread(body)) body();
}

bool BackgroundProbe::Take(WPARAM wParam, LPARAM lParam, bool* answered) {
  if (run_ == nullptr || lParam != id_) return false;
  run_.reset();
  *answered = wParam != 0;
  return true;
}

void BackgroundProbe::Drop() {
  if (run_ == nullptr) return;
  {
    SrwHold hold(run_->lock);
    run_->dropped = true;
  }
  run_.reset();
}

} // namespace netrova::dialogs
