/*
 * Runs one discovery to its end on a helper thread while the calling thread reports the time gone,
 * then returns the trackers in order. The callback and the waiter share one Collected under its
 * mutex, and the calling thread sleeps on its condition variable until the waiter sets done. A
 * failed start returns at once, with code and error filled in and no trackers.
 */
#include "tools/netrova/discovery_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "tools/netrova/typed_input.h"

namespace netrova {

namespace {

constexpr auto kTick = std::chrono::milliseconds(250);

struct Collected {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::vector<NetrovaTracker> trackers;
};

void OnTracker(const NetrovaTracker* tracker, void* user) {
  auto* collected = static_cast<Collected*>(user);
  std::lock_guard<std::mutex> guard(collected->lock);
  collected->trackers.push_back(*tracker);
}

uint32_t Number(const char* address) {
  TypedAddress read;
  return ReadTypedAddress(address, &read) ? read.number : 0;
}

} // namespace

DiscoveryRun RunDiscovery(const NetrovaDiscoverOptions& options, StopRequest* stop,
                          const std::function<void(double)>& tick) {
  DiscoveryRun run;
  Collected collected;
  NetrovaDiscovery* discovery = nullptr;
  run.code = netrova_discovery_start(&options, OnTracker, &collected, &discovery, &run.error);
  if (run.code != NETROVA_OK) return run;
  if (stop != nullptr) stop->OnStop([discovery] { netrova_discovery_cancel(discovery); });
  // The wait on a thread of our own, so that this one can count the time.
  std::thread waiter([&] {
    run.code = netrova_discovery_wait(discovery, &run.error);
    std::lock_guard<std::mutex> guard(collected.lock);
    collected.done = true;
    collected.ended.notify_all();
  });
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_lock<std::mutex> guard(collected.lock);
    while (!collected.ended.wait_for(guard, kTick, [&] { return collected.done; }))
      if (tick) {
        // The lock is dropped around tick because OnTracker and the waiter need it; a slow
        // callback would otherwise hold up both.
        guard.unlock();
        tick(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        guard.lock();
      }
  }
  waiter.join();
  // The stop action keeps the raw handle, so it is replaced by an empty one before the handle is
  // freed.
  if (stop != nullptr) stop->OnStop({});
  netrova_discovery_free(discovery);
  run.trackers = std::move(collected.trackers);
  std::sort(run.trackers.begin(), run.trackers.end(), [](const NetrovaTracker& a, const NetrovaTracker& b) {
    const uint32_t x = Number(a.address), y = Number(b.address);
    return x != y ? x < y : a.serial < b.serial;
  });
  return run;
}

std::string EngineFailureWords(const NetrovaError& error) {
  char text[256];
  netrova_error_text(&error, text, sizeof text);
  return text;
}

void PrintEngineFailure(const NetrovaError& error) {
  const std::string words = EngineFailureWords(error);
  if (!words.empty()) std::fprintf(stderr, "netrova: %s\n", words.c_str());
}

} // namespace netrova
