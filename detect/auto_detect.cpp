#include "detect/auto_detect.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "link/engine_share.h"
#include "link/sock_server.h"
#include "link/tracker_list.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/fork.h"
#include "platform/module_state.h"
#include "platform/one_shot_timer.h"
#include "platform/process_exit.h"
#include "platform/thread.h"

using netrova::platform::Event;
using netrova::platform::MonotonicMicros;

namespace {

// The longest delay armed at once, which every system timer takes (Wine's
// multimedia timer refuses more than 65 535 ms); a longer one is re-armed.
constexpr uint32_t kLongestArmMs = 60000;

// The one object behind autoDetectConnect, made by the first call. Of
// namespace scope, not function-local statics: the guard of those goes
// through the C++ runtime's thread support, which keeps a record (an event
// and a thread handle) for the first thread that reaches it, and a host that
// unloads the library while that thread lives would lose the record.
std::mutex instanceLock;
CAutoDetect* instance = nullptr;

} // namespace

// One call: its callback and user pointer, its deadline, the distinct
// trackers heard while it collected.
struct CAutoDetect::Run {
  Run(NetrovaDetectCallback c, void* u) : callback(c), user(u) {}

  // The one call of the host's function, with a record that lives for the call.
  void Report(bool toNobody) const {
    if (callback == nullptr || toNobody || netrova::platform::ProcessExiting()) return;
    NetrovaDetectResult result;
    std::memset(&result, 0, sizeof result);
    result.count = trackers.Count();
    for (int i = 0; i < NETROVA_MAX_TRACKERS; ++i) {
      if (i < result.count) {
        std::memcpy(result.addresses[i], trackers[i].address, sizeof trackers[i].address);
        result.serials[i] = trackers[i].serial;
        result.statuses[i] = trackers[i].status;
      } else {
        result.statuses[i] = 1; // an empty entry: no text, serial 0, status 1
      }
    }
    callback(&result, user);
  }

  NetrovaDetectCallback callback;
  void* user;
  uint64_t deadlineMicros = 0; // the callback never comes before this
  netrova::TrackerList trackers;
};

namespace {

// Reports `run` on a thread of its own, so that a callback that takes its
// time delays no other run; where no thread can be had, on this one.
void ReportApart(std::unique_ptr<CAutoDetect::Run> run, bool toNobody) {
  if (run->callback == nullptr || toNobody) return;
  CAutoDetect::Run* raw = run.release();
  if (netrova::platform::StartDetachedThread(
          [raw] { std::unique_ptr<CAutoDetect::Run>(raw)->Report(false); }))
    return;
  std::unique_ptr<CAutoDetect::Run>(raw)->Report(false);
}

} // namespace

// The runs that overlap in time, with the one user of the process's engine
// (link/engine_share.h) that they share and the worker thread that feeds
// them, reports each when its time is up, and leaves the engine after the
// last. The worker deletes it at its end.
struct CAutoDetect::Session {
  explicit Session(CAutoDetect* o) : owner(o) {}

  void Work();
  void TakeReplies(std::vector<netrova::TrackerList::Entry>* taken);
  // All three under the owner's lock.
  void Arm(uint64_t now);
  uint32_t WaitBound(uint64_t now) const;
  uint64_t EarliestDeadline() const;

  CAutoDetect* owner;
  Event replyEvent;           // set by the engine while records wait
  Event wake;                 // the timer fired, or a run or call ended
  Event started;              // the join of the process's engine has returned
  netrova::EngineShare share; // joined by the call that made the session
  std::mutex sendLock;        // one request at a time on the shared engine

  // Under the owner's lock:
  std::vector<std::unique_ptr<Run>> runs; // collecting
  int callsInFlight = 0;                  // calls between joining and their request
  bool orphaned = false;                  // the owner goes away: report to nobody
  bool failed = false;                    // its engine did not start: it sends nothing and takes no new run
  netrova::platform::OneShotTimer timer;  // sets `wake` when the earliest run may be due
  bool timerArmed = false;
  uint64_t timerFiresMicros = 0;
};

// The deadline of the run that is due first; runs is not empty.
uint64_t CAutoDetect::Session::EarliestDeadline() const {
  uint64_t earliest = runs.front()->deadlineMicros;
  for (const auto& run : runs) earliest = std::min(earliest, run->deadlineMicros);
  return earliest;
}

// The timer wakes the worker when the earliest run may be due; the clock
// decides. A timer that fires early, or a delay longer than one arming, is
// simply armed again for what is left.
void CAutoDetect::Session::Arm(uint64_t now) {
  if (runs.empty()) return;
  const uint64_t earliest = EarliestDeadline();
  if (timerArmed && earliest >= timerFiresMicros) return;
  if (earliest <= now) {
    wake.Set();
    return;
  }
  const uint64_t ms = std::min<uint64_t>((earliest - now + 999) / 1000, kLongestArmMs);
  timerArmed = timer.Start(uint32_t(ms), wake);
  timerFiresMicros = now + ms * 1000;
}

// Where the system gives no timer, the worker's own wait is bounded instead.
uint32_t CAutoDetect::Session::WaitBound(uint64_t now) const {
  if (timerArmed || runs.empty()) return netrova::platform::kWaitForever;
  const uint64_t earliest = EarliestDeadline();
  if (earliest <= now) return 0;
  return uint32_t(std::min<uint64_t>((earliest - now + 999) / 1000, kLongestArmMs));
}

void CAutoDetect::Session::TakeReplies(std::vector<netrova::TrackerList::Entry>* taken) {
  netrova::platform::ModuleStateScope state; // the engine is reached in the module's state
  if (!share.Joined()) return;               // its join failed
  netrova::TrackerList::Entry record;
  while (share.Engine().TakeTracker(&record.serial, &record.at, &record.status)) taken->push_back(record);
}

void CAutoDetect::Session::Work() {
  Event* events[] = {&replyEvent, &wake};         // a waiting reply is served first
  std::vector<netrova::TrackerList::Entry> taken; // every run hears every record
  std::vector<std::unique_ptr<Run>> due;
  bool toNobody = false;
  // Nothing is taken before the call that made the session has joined.
  Event* joined = &started;
  netrova::platform::WaitAny(&joined, 1, netrova::platform::kWaitForever);
  for (;;) {
    uint32_t bound;
    {
      std::lock_guard<std::mutex> lock(owner->lock_);
      bound = WaitBound(MonotonicMicros());
    }
    netrova::platform::WaitAny(events, 2, bound);
    const bool woken = wake.IsSet();
    if (woken) wake.Reset(); // before looking: a later wake is seen next round
    taken.clear();
    TakeReplies(&taken);

    bool last = false;
    {
      std::lock_guard<std::mutex> lock(owner->lock_);
      for (const auto& run : runs)
        for (const netrova::TrackerList::Entry& record : taken)
          run->trackers.Add(record.serial, record.at, record.status);
      if (woken) timerArmed = false;
      const uint64_t now = MonotonicMicros();
      for (size_t i = 0; i < runs.size();) {
        const bool sent = runs[i]->deadlineMicros != std::numeric_limits<uint64_t>::max();
        if ((orphaned && sent) || runs[i]->deadlineMicros <= now) {
          due.push_back(std::move(runs[i]));
          runs.erase(runs.begin() + long(i));
        } else {
          ++i;
        }
      }
      toNobody = orphaned;
      if (runs.empty() && callsInFlight == 0) {
        // New calls from now on start a session of their own, once this one
        // has given the port back (a session that failed to start holds none).
        last = true;
        if (owner->session_ == this) owner->session_ = nullptr;
        if (!failed) owner->ending_ = this;
      } else {
        Arm(now);
      }
    }
    if (last) break;
    for (auto& run : due) ReportApart(std::move(run), toNobody);
    due.clear();
  }

  // The teardown comes before the last reports: when the host hears from
  // the last run, this session no longer holds the port (its engine, with
  // its thread and socket, is gone unless another call of the process
  // still uses it).
  timer.Cancel();
  share.Leave();
  {
    std::lock_guard<std::mutex> lock(owner->lock_);
    if (owner->ending_ == this) owner->ending_ = nullptr;
    auto& sessions = owner->sessions_;
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
      if (*it == this) {
        sessions.erase(it);
        break;
      }
    toNobody = orphaned;
    owner->released_.notify_all();
  }
  // The owner may be gone from here on.
  for (auto& run : due) ReportApart(std::move(run), toNobody);
}

CAutoDetect::CAutoDetect() { netrova::platform::ModuleStateScope state; }

CAutoDetect::~CAutoDetect() {
  if (netrova::platform::ProcessExiting()) return;
  std::unique_lock<std::mutex> lock(lock_);
  for (Session* session : sessions_) {
    session->orphaned = true;
    session->wake.Set();
  }
  released_.wait_for(lock, std::chrono::seconds(3), [this] { return sessions_.empty(); });
}

// fork() copies the sessions but none of their threads: the child forgets
// them (they leak there), so that it does not wait for a timer thread that
// does not exist. The process's engine closes the child's copy of the socket
// itself (link/engine_share.h).
void CAutoDetect::ForgetAfterFork() {
  sessions_.clear();
  session_ = nullptr;
  ending_ = nullptr;
  // A waiter of the parent may have held its inner lock at the fork.
  new (&released_) std::condition_variable_any;
}

void CAutoDetect::LockForFork() {
  instanceLock.lock();
  if (instance != nullptr) instance->lock_.lock();
}

void CAutoDetect::UnlockInParent() {
  if (instance != nullptr) instance->lock_.unlock();
  instanceLock.unlock();
}

void CAutoDetect::ResetInChild() {
  if (instance != nullptr) {
    instance->ForgetAfterFork();
    instance->lock_.unlock();
  }
  instanceLock.unlock();
}

CAutoDetect& CAutoDetect::Instance() {
  // Destroyed when the module is unloaded, before the objects the module made
  // at load; left alone at process exit, where a worker may still run (Linux)
  // or may have been ended holding the lock (Windows).
  std::lock_guard<std::mutex> lock(instanceLock);
  if (instance == nullptr) {
    instance = new CAutoDetect;
    netrova::platform::AtFork(LockForFork, UnlockInParent, ResetInChild);
    netrova::platform::AtModuleUnload(
        "CAutoDetect",
        [](void* p) {
          if (!netrova::platform::ProcessExiting()) delete static_cast<CAutoDetect*>(p);
        },
        instance);
  }
  return *instance;
}

netrova::LinkResult CAutoDetect::StartDetection(int32_t delayMs, NetrovaDetectCallback callback, void* user) {
  if (delayMs < 0) delayMs = 0;
  netrova::platform::WatchProcessExit();
  auto run = std::make_unique<Run>(callback, user);
  run->deadlineMicros = std::numeric_limits<uint64_t>::max(); // collecting; the delay counts from the request
  Run* mine = run.get(); // the session's while it lives; this call's until its request is out
  for (;;) {
    Session* session = nullptr;
    bool creator = false;
    {
      std::unique_lock<std::mutex> lock(lock_);
      // A session that is giving the port back is waited for: the next one binds it.
      released_.wait(lock, [this] { return session_ != nullptr || ending_ == nullptr; });
      if (session_ == nullptr) {
        auto fresh = std::make_unique<Session>(this);
        Session* worker = fresh.get();
        auto body = [worker] {
          worker->Work();
          delete worker;
        };
        // One retry: a system short of threads for a moment may have one again.
        if (!netrova::platform::StartDetachedThread(body) && !netrova::platform::StartDetachedThread(body))
          return {}; // no thread to report on: no callback at all, never one on the caller's thread
        session_ = fresh.release();
        sessions_.push_back(session_);
        creator = true;
      }
      session = session_;
      session->runs.push_back(std::move(run));
      ++session->callsInFlight;
    }

    netrova::LinkResult result;
    if (creator) {
      result.Add(session->share.Join(&session->replyEvent, nullptr, nullptr));
      if (!result) {
        // Nothing goes out of a run whose engine did not start (what it
        // bound is given back at once); its run still reports, after its delay.
        std::lock_guard<std::mutex> lock(lock_);
        session->failed = true;
        if (session_ == session) session_ = nullptr; // later calls start afresh
        released_.notify_all();
      }
      session->started.Set();
    } else {
      Event* started = &session->started;
      netrova::platform::WaitAny(&started, 1, netrova::platform::kWaitForever);
      std::lock_guard<std::mutex> lock(lock_);
      if (session->failed) {
        // Joined a start that failed: this call takes its run back and starts
        // on its own, to succeed or to report its own failure.
        for (auto it = session->runs.begin(); it != session->runs.end(); ++it)
          if (it->get() == mine) {
            run = std::move(*it);
            session->runs.erase(it);
            break;
          }
        --session->callsInFlight;
        session->wake.Set(); // it may have nothing left to wait for
        continue;
      }
    }
    if (!session->failed) { // written before `started` was set
      std::lock_guard<std::mutex> send(session->sendLock);
      result.Add(session->share.Engine().SendDiscovery());
    }
    std::lock_guard<std::mutex> lock(lock_);
    const uint64_t now = MonotonicMicros();
    mine->deadlineMicros = now + uint64_t(delayMs) * 1000u;
    --session->callsInFlight;
    session->Arm(now);
    return result;
  }
}

int32_t DelayFromSeconds(double seconds) {
  if (!(seconds > 0)) return 0; // negative, zero and NaN
  const double ms = std::trunc(seconds * 1000.0);
  if (ms >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(ms);
}
