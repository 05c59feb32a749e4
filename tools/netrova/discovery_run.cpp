#include "tools/netrova/discovery_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "tools/netrova/typed_input.h"

namespace netrova {

namespace {

constexpr int kTickMs = 250;

struct Collected {
  std::mutex lock;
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
  run.code = netrova_discovery_start(&options, OnTracker, nullptr, &collected, &discovery, &run.error);
  if (run.code != NETROVA_OK) return run;
  if (stop != nullptr) stop->OnStop([discovery] { netrova_discovery_cancel(discovery); });
  const auto start = std::chrono::steady_clock::now();
  while ((run.code = netrova_discovery_wait(discovery, kTickMs, &run.error)) == NETROVA_E_TIMEOUT)
    if (tick) tick(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
  if (error.step[0] == '\0') return {}; // no failed step of the system to say
  char text[256];
  netrova_error_text(&error, text, sizeof text);
  return text;
}

void PrintEngineFailure(const NetrovaError& error) {
  const std::string words = EngineFailureWords(error);
  if (!words.empty()) std::fprintf(stderr, "netrova: %s\n", words.c_str());
}

} // namespace netrova
