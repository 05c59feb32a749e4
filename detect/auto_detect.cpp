#include "detect/auto_detect.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>

#include "link/sock_server.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/module_state.h"
#include "platform/one_shot_timer.h"
#include "platform/thread.h"

using netrova::platform::Event;

namespace {
constexpr char kEmptySlot[] = "0.0.0.0"; // what an unfilled slot holds; a reply from it is never stored
// Signalled when a worker lets go of its owner. Never destroyed, like the
// workers it serves, which own themselves.
std::condition_variable_any& RunReleased() {
  static auto* cv = new std::condition_variable_any;
  return *cv;
}
} // namespace

// Everything one run owns, made fresh for each run: its events, engine,
// timer and slots. The run's worker thread deletes it when it has reported.
struct CAutoDetect::Run {
  explicit Run(CAutoDetect* o) : owner(o) {
    for (int i = 0; i < NETROVA_MAX_TRACKERS; ++i) {
      std::memcpy(addresses[i], kEmptySlot, sizeof kEmptySlot);
      serials[i] = 0;
      statuses[i] = 1;
    }
  }

  CAutoDetect* owner;
  Event replyEvent; // set by the engine while records wait
  Event expired;    // set by the timer, or at once when it refused the delay
  netrova::platform::OneShotTimer timer;
  std::unique_ptr<CSockServer> engine;
  uint64_t deadlineMicros = 0; // the callback never comes before this
  uint32_t remainingMs = 0;    // left to wait when the timer fired early
  bool orphaned = false;       // the owner went away: report to nobody

  NetrovaDetectCallback callback = nullptr;
  void* user = nullptr;

  int count = 0;
  char addresses[NETROVA_MAX_TRACKERS][NETROVA_ADDRESS_FIELD];
  uint32_t serials[NETROVA_MAX_TRACKERS];
  uint32_t statuses[NETROVA_MAX_TRACKERS];

  // Takes one record from the engine and stores it if its address is new.
  void Collect() {
    uint32_t serial = 0, status = 0;
    char address[CSockServer::kTextSize] = {};
    netrova::platform::ModuleStateScope state; // the engine is reached in the module's state
    if (!engine->GetTrackerInfo(&serial, address, &status)) return;
    for (int i = 0; i < NETROVA_MAX_TRACKERS; ++i)
      if (std::strcmp(addresses[i], address) == 0) return;
    if (count >= NETROVA_MAX_TRACKERS) return;
    std::memcpy(addresses[count], address, sizeof address);
    serials[count] = serial;
    statuses[count] = status;
    ++count;
  }

  void CollectUntilExpired();
  void Report();
};

// The worker: collects until the time is up, tears the run down in order
// (timer, receive thread, socket, engine), then calls the host.
void CAutoDetect::Run::CollectUntilExpired() {
  Event* events[] = {&replyEvent, &expired}; // a waiting reply is served first
  // When the timer fired early, the rest of the delay is ours to wait out:
  // nothing else will set `expired` again, however many replies come first.
  uint64_t guardUntil = 0;
  for (;;) {
    if (expired.IsSet()) {
      if (owner->TakeExpiredRun(this)) break;
      guardUntil = netrova::platform::MonotonicMicros() + uint64_t(remainingMs) * 1000u;
    }
    uint32_t wait = netrova::platform::kWaitForever;
    if (guardUntil != 0) {
      const uint64_t now = netrova::platform::MonotonicMicros();
      wait = now >= guardUntil ? 0 : uint32_t((guardUntil - now + 999) / 1000);
    }
    const int which = netrova::platform::WaitAny(events, 2, wait);
    if (which == 0) Collect();
    if (which == netrova::platform::kWaitTimedOut || (guardUntil != 0 && wait == 0)) {
      guardUntil = 0;
      expired.Set(); // the early timer's remainder ran out
    }
  }
  timer.Cancel();
  engine->StopReceiver();
  // Replies that arrived in time but were not taken yet still count.
  while (replyEvent.IsSet()) Collect();
  engine->Close();
  engine.reset();
}

void CAutoDetect::Run::Report() {
  if (callback == nullptr || orphaned) return;
  NetrovaDetectResult result;
  std::memset(&result, 0, sizeof result);
  result.count = count;
  for (int i = 0; i < NETROVA_MAX_TRACKERS; ++i) {
    if (i < count) {
      std::memcpy(result.addresses[i], addresses[i], NETROVA_ADDRESS_FIELD);
      result.serials[i] = serials[i];
      result.statuses[i] = statuses[i];
    } else {
      result.statuses[i] = 1; // an empty entry: no text, serial 0, status 1
    }
  }
  callback(&result, user);
}

CAutoDetect::CAutoDetect() { netrova::platform::ModuleStateScope state; }

CAutoDetect::~CAutoDetect() {
  // A run still collecting is told to report to nobody; wait (bounded) until
  // its worker no longer reaches back here.
  std::unique_lock<std::mutex> lock(lock_);
  if (active_ == nullptr) return;
  active_->orphaned = true;
  active_->expired.Set();
  RunReleased().wait_for(lock, std::chrono::seconds(3), [this] { return active_ == nullptr; });
}

CAutoDetect& CAutoDetect::Instance() {
  // Destroyed when the module is unloaded, before the objects the module made
  // at load.
  static CAutoDetect* instance = netrova::platform::MakeModuleObject<CAutoDetect>("CAutoDetect");
  return *instance;
}

bool CAutoDetect::TakeExpiredRun(Run* run) {
  std::lock_guard<std::mutex> lock(lock_);
  const uint64_t now = netrova::platform::MonotonicMicros();
  if (!run->orphaned && now < run->deadlineMicros) {
    // Early, or a later call moved the end: wait out the rest.
    run->expired.Reset();
    run->remainingMs = uint32_t((run->deadlineMicros - now + 999) / 1000);
    return false;
  }
  if (active_ == run) active_ = nullptr;
  RunReleased().notify_all();
  return true;
}

bool CAutoDetect::StartDetection(int32_t delayMs, NetrovaDetectCallback callback, void* user) {
  if (delayMs < 0) delayMs = 0;
  std::unique_lock<std::mutex> lock(lock_);
  Run* run = active_;
  const bool fresh = run == nullptr;
  if (fresh) {
    run = new Run(this);
    run->engine = std::make_unique<CSockServer>(&run->replyEvent);
    run->engine->Start(); // a failure has shown its message; the run still ends with its callback
  }
  run->engine->SendDiscovery();
  run->callback = callback;
  run->user = user;
  run->deadlineMicros = netrova::platform::MonotonicMicros() + uint64_t(delayMs) * 1000u;
  if (!run->timer.Start(uint32_t(delayMs), run->expired)) {
    // A delay the timer refuses ends the run at once.
    run->deadlineMicros = 0;
    run->expired.Set();
  }
  if (!fresh) return true;

  active_ = run;
  if (!netrova::platform::StartDetachedThread([run] {
        run->CollectUntilExpired();
        run->Report();
        delete run;
      })) {
    // No worker: end the run here so that it still reports once.
    active_ = nullptr;
    lock.unlock(); // the host may start another run from its callback
    run->timer.Cancel();
    run->engine->StopReceiver();
    run->engine->Close();
    run->engine.reset();
    run->Report();
    delete run;
  }
  return true;
}

int32_t DelayFromSeconds(double seconds) {
  if (!(seconds > 0)) return 0; // negative, zero and NaN
  const double ms = std::trunc(seconds * 1000.0);
  if (ms >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(ms);
}
