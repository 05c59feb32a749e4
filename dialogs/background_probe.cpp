#include "dialogs/background_probe.h"

#include <atomic>
#include <string>

#include "platform/sockets.h"
#include "platform/win32/event_impl.h"

namespace netrova::dialogs {

namespace {

// Numbers of the probes of the process, so that an answer is never taken
// for that of another probe.
std::atomic<LPARAM> lastProbeId{0};

} // namespace

SharedProbe::SharedProbe() {
  int major = 0, minor = 0;
  socketsStarted_ = platform::StartSockets(&major, &minor);
  turn_ = CreateMutexW(nullptr, FALSE, nullptr);
}

SharedProbe::~SharedProbe() {
  ping_.Close();
  if (turn_ != nullptr) CloseHandle(turn_);
  if (socketsStarted_) platform::StopSockets();
}

bool SharedProbe::Ping(const char* address, platform::Event* cancel) {
  if (turn_ == nullptr) return false;
  HANDLE handles[2] = {turn_, cancel != nullptr ? platform::NativeHandle(*cancel) : nullptr};
  const DWORD waited = WaitForMultipleObjects(cancel != nullptr ? 2 : 1, handles, FALSE, INFINITE);
  // Abandoned: the thread that held it ended by force; the probe is whole all the same.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED_0) return false;
  platform::Cancel cut;
  cut.event = cancel;
  ping_.SetCancel(cut);
  const bool answered = ping_.Ping(address);
  ping_.SetCancel(platform::Cancel());
  ReleaseMutex(turn_);
  return answered;
}

void BackgroundProbe::Start(std::shared_ptr<SharedProbe> probe, const char* address, HWND window,
                            UINT message) {
  std::string target = address != nullptr ? address : "";
  Start([probe,
         target](platform::Event* cancel) { return probe != nullptr && probe->Ping(target.c_str(), cancel); },
        window, message);
}

void BackgroundProbe::Start(std::function<bool(platform::Event* cancel)> check, HWND window, UINT message) {
  Drop();
  id_ = ++lastProbeId;
  pending_ = true;
  cancel_ = std::make_unique<platform::Event>();
  platform::Event* cancel = cancel_.get();
  const LPARAM id = id_;
  // The event lives until the thread is joined (Drop), so the body may use it.
  auto body = [check = std::move(check), cancel, window, message, id] {
    const bool answered = check(cancel);
    if (!cancel->IsSet()) PostMessageA(window, message, answered ? 1 : 0, id);
  };
  thread_ = std::make_unique<platform::Thread>();
  if (!thread_->Start(body)) {
    thread_.reset();
    body();
  }
}

bool BackgroundProbe::Take(WPARAM wParam, LPARAM lParam, bool* answered) {
  if (!pending_ || lParam != id_) return false;
  pending_ = false;
  *answered = wParam != 0;
  return true;
}

void BackgroundProbe::Drop() {
  pending_ = false;
  if (thread_ != nullptr) {
    cancel_->Set();
    thread_->JoinFor(platform::kWaitForever);
    thread_.reset();
  }
  cancel_.reset();
}

} // namespace netrova::dialogs
