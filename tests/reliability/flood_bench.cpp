// Prints what a flood does to the engine and to the auto-detection: records
// delivered against the valid replies the simulators sent, distinct trackers,
// time to the last delivery, datagrams the kernel dropped for want of socket
// buffer, how long StopReceiver takes while the flood goes on, and peak
// memory. Natively and under Wine, in a sandbox LAN whose simulators answer
// every discovery request with a flood (tests/bench/flood-figures).
//
//   flood_bench VALID-TRACKERS [--stops N] [--engine-only]
//
// --stops N: N stops during a flood (5 by default); --engine-only: only the
// engine's deliveries, for a sweep of flood rates. One figure per line,
// "  name: value", so that scripts can set runs side by side.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "link/sock_server.h"
#include "netrova.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "tests/support/kernel_drops.h"
#include "tests/support/sandbox.h"

using netrova::platform::Event;
using netrova::platform::MonotonicMicros;

namespace {

constexpr uint32_t kQuietMs = 3000; // the flood is over when nothing came for this long

// A field of /proc/self/status in kB (through drive Z: under Wine).
long StatusKb(const char* field) {
#ifdef _WIN32
  const char* path = "Z:/proc/self/status";
#else
  const char* path = "/proc/self/status";
#endif
  for (const std::string& line : netrova::test::ReadLines(path))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  return -1;
}

// The number before `unit` in `line` ("... with 100000 datagrams ..."), or -1.
long NumberBefore(const std::string& line, const char* unit) {
  const size_t at = line.find(unit);
  if (at == std::string::npos || at == 0) return -1;
  const size_t start = line.rfind(' ', at - 1);
  return start == std::string::npos ? -1 : std::atol(line.c_str() + start + 1);
}

// The log lines of every simulator of the LAN, tracker-1.log on.
std::vector<std::vector<std::string>> SimulatorLogs() {
  std::vector<std::vector<std::string>> logs;
  for (int n = 1;; ++n) {
    std::vector<std::string> lines =
        netrova::test::ReadLines(netrova::test::LanFile("tracker-" + std::to_string(n) + ".log"));
    if (lines.empty()) return logs;
    logs.push_back(std::move(lines));
  }
}

// How many floods each simulator has logged so far.
std::vector<size_t> FloodsLogged() {
  std::vector<size_t> counts;
  for (const std::vector<std::string>& lines : SimulatorLogs()) {
    size_t floods = 0;
    for (const std::string& line : lines) floods += line.rfind("flooded ", 0) == 0;
    counts.push_back(floods);
  }
  return counts;
}

// What the simulators logged of the flood that followed the `before` ones
// (FloodsLogged before the request).
struct Sent {
  long datagrams = 0;
  long valid = 0;
  long longestMs = 0; // the slowest simulator's flood
  bool complete = false;
};

Sent FloodSent(const std::vector<size_t>& before) {
  Sent sent;
  size_t flooding = 0, logged = 0;
  const std::vector<std::vector<std::string>> logs = SimulatorLogs();
  for (size_t sim = 0; sim < logs.size(); ++sim) {
    const size_t wanted = (sim < before.size() ? before[sim] : 0) + 1;
    size_t floods = 0;
    for (const std::string& line : logs[sim]) {
      if (line.rfind("flooded ", 0) != 0 || ++floods != wanted) continue;
      sent.datagrams += NumberBefore(line, " datagrams");
      sent.valid += NumberBefore(line, " valid replies");
      sent.longestMs = std::max(sent.longestMs, NumberBefore(line, " ms"));
      ++logged;
    }
    if (floods > 0) ++flooding;
  }
  sent.complete = flooding > 0 && logged == flooding;
  return sent;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

struct Report {
  Event done;
  int count = -1;
};

void OnResult(const NetrovaDetectResult* result, void* user) {
  auto* report = static_cast<Report*>(user);
  report->count = result->count;
  report->done.Set();
}

// StopReceiver of an engine whose receive thread is busy with a flood: the
// engine has handed over `after` records of it when it is stopped.
double StopDuringFlood(size_t after) {
  Event reply;
  CSockServer engine(&reply);
  engine.Start();
  engine.SendDiscovery();
  Event* events[] = {&reply};
  size_t taken = 0;
  while (taken < after && netrova::platform::WaitAny(events, 1, kQuietMs) == 0) {
    uint32_t serial = 0, status = 0;
    char address[CSockServer::kTextSize];
    while (taken < after && engine.TakeTrackerInfo(&serial, address, &status)) ++taken;
  }
  const uint64_t start = MonotonicMicros();
  engine.StopReceiver();
  const double ms = double(MonotonicMicros() - start) / 1000;
  engine.Close();
  return ms;
}

} // namespace

int main(int argc, char** argv) {
  netrova::test::RequireSandbox();
  const size_t expected = argc > 1 ? size_t(std::atoi(argv[1])) : 300;
  int stops = 5;
  bool engineOnly = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stops") == 0 && i + 1 < argc)
      stops = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--engine-only") == 0)
      engineOnly = true;
  }

  // Every record of one discovery's flood, every waiting one per wake, as the
  // auto-detection takes them.
  {
    Event reply;
    CSockServer engine(&reply);
    engine.Start();
    // Earlier floods must be over (the callers wait for quiet).
    const std::vector<size_t> floodsBefore = FloodsLogged();
    const long dropsBefore = netrova::test::KernelReceiveDrops();
    const uint64_t requested = MonotonicMicros();
    engine.SendDiscovery();
    size_t delivered = 0;
    std::set<std::string> distinct;
    uint64_t last = requested;
    Event* events[] = {&reply};
    while (netrova::platform::WaitAny(events, 1, kQuietMs) == 0) {
      uint32_t serial = 0, status = 0;
      char address[CSockServer::kTextSize];
      while (engine.TakeTrackerInfo(&serial, address, &status)) {
        ++delivered;
        distinct.insert(address);
      }
      last = MonotonicMicros();
    }
    const long drops = netrova::test::KernelReceiveDrops() - dropsBefore;
    engine.StopReceiver();
    engine.Close();
    const Sent sent = FloodSent(floodsBefore);
    if (!sent.complete) std::printf("  (a simulator has not logged its flood)\n");
    std::printf("  offered: %ld datagrams in %ld ms (%ld/s)\n", sent.datagrams, sent.longestMs,
                sent.longestMs > 0 ? sent.datagrams * 1000 / sent.longestMs : 0);
    std::printf("  engine, delivered: %zu of %ld valid, %zu of %zu trackers%s\n", delivered, sent.valid,
                distinct.size(), expected,
                long(delivered) == sent.valid && distinct.size() == expected ? "" : "  <-- LOST");
    std::printf("  engine, request to last delivery: %.0f ms\n", double(last - requested) / 1000);
    std::printf("  engine, kernel drops: %ld\n", drops);
  }
  if (engineOnly) return 0;

  // The auto-detection keeps the first 100 (or all) while the flood goes on.
  {
    Report report;
    const long dropsBefore = netrova::test::KernelReceiveDrops();
    autoDetectConnect(6.0, OnResult, &report, false);
    Event* done = &report.done;
    if (netrova::platform::WaitAny(&done, 1, 30000) != 0) {
      std::printf("  auto-detection: did not report\n");
      return 1;
    }
    std::printf("  auto-detection, listed: %d\n", report.count);
    std::printf("  auto-detection, kernel drops: %ld\n", netrova::test::KernelReceiveDrops() - dropsBefore);
  }

  // Last, since every request starts one more flood.
  std::vector<double> stopMs;
  for (int i = 0; i < stops; ++i) stopMs.push_back(StopDuringFlood(500));
  if (!stopMs.empty())
    std::printf("  StopReceiver during a flood: median %.2f ms, max %.2f ms (%d stops)\n", Median(stopMs),
                *std::max_element(stopMs.begin(), stopMs.end()), stops);
  std::printf("  peak memory (VmHWM): %ld kB\n", StatusKb("VmHWM:"));
  return 0;
}
