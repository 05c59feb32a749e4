// Prints what a flood does to the engine and to the auto-detection: records
// delivered against the valid datagrams the simulators sent, distinct
// trackers, time to the last delivery, datagrams the kernel dropped for want
// of socket buffer, how long StopReceiver takes while the flood goes on, and
// peak memory. Natively and under Wine, in a sandbox LAN whose simulators
// answer every discovery request with a flood (tests/reliability/flood-bench,
// scripts/bench).
//
//   flood_bench VALID-TRACKERS [STOPS]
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

void PrintMemory(const char* when) {
  std::printf("  %-28s VmRSS %ld kB, peak VmHWM %ld kB\n", when, StatusKb("VmRSS:"), StatusKb("VmHWM:"));
}

// The valid replies the simulators say they sent in their last floods, or -1
// before every simulator has logged its flood.
long ValidSent(size_t floods) {
  long valid = 0;
  size_t logged = 0;
  for (int n = 1;; ++n) {
    const std::vector<std::string> lines =
        netrova::test::ReadLines(netrova::test::LanFile("tracker-" + std::to_string(n) + ".log"));
    if (lines.empty()) break;
    long last = -1;
    for (const std::string& line : lines) {
      const size_t at = line.find(" valid replies");
      if (line.rfind("flooded ", 0) != 0 || at == std::string::npos) continue;
      const size_t start = line.rfind(' ', at - 1) + 1;
      last = std::atol(line.c_str() + start);
      ++logged;
    }
    if (last > 0) valid += last;
  }
  return logged >= floods ? valid : -1;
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
// engine has taken `after` records of it when it is stopped.
double StopDuringFlood(size_t after) {
  Event reply;
  CSockServer engine(&reply);
  engine.Start();
  engine.SendDiscovery();
  Event* events[] = {&reply};
  for (size_t taken = 0; taken < after && netrova::platform::WaitAny(events, 1, kQuietMs) == 0; ++taken) {
    uint32_t serial = 0, status = 0;
    char address[CSockServer::kTextSize];
    engine.TakeTrackerInfo(&serial, address, &status);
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
  const int stops = argc > 2 ? std::atoi(argv[2]) : 5;
  size_t floods = 0;
  std::printf("flood, %zu valid trackers\n", expected);
  PrintMemory("at start");

  // Every record of one discovery's flood.
  {
    Event reply;
    CSockServer engine(&reply);
    engine.Start();
    const long dropsBefore = netrova::test::KernelReceiveDrops();
    const uint64_t sent = MonotonicMicros();
    engine.SendDiscovery();
    ++floods;
    size_t delivered = 0;
    std::set<std::string> distinct;
    uint64_t last = sent;
    Event* events[] = {&reply};
    // Every waiting record per wake, as the auto-detection takes them.
    while (netrova::platform::WaitAny(events, 1, kQuietMs) == 0) {
      uint32_t serial = 0, status = 0;
      char address[CSockServer::kTextSize];
      while (engine.TakeTrackerInfo(&serial, address, &status)) {
        ++delivered;
        distinct.insert(address);
      }
      last = MonotonicMicros();
    }
    engine.StopReceiver();
    engine.Close();
    const long valid = ValidSent(floods);
    std::printf("  engine: records delivered    %zu of %ld valid sent%s, distinct trackers %zu of %zu\n",
                delivered, valid, long(delivered) == valid ? "" : "  <-- LOST", distinct.size(), expected);
    std::printf("  engine: request to last      %.0f ms\n", double(last - sent) / 1000);
    std::printf("  engine: kernel drops         %ld datagrams (socket buffer full)\n",
                netrova::test::KernelReceiveDrops() - dropsBefore);
    PrintMemory("after the engine's flood");
  }

  // The auto-detection keeps its 100 while the flood goes on.
  {
    Report report;
    const long dropsBefore = netrova::test::KernelReceiveDrops();
    autoDetectConnect(6.0, OnResult, &report, false);
    ++floods;
    Event* done = &report.done;
    if (netrova::platform::WaitAny(&done, 1, 30000) != 0) {
      std::printf("  auto-detection did not report\n");
      return 1;
    }
    std::printf("  auto-detection: listed       %d\n", report.count);
    std::printf("  auto-detection: kernel drops %ld datagrams\n",
                netrova::test::KernelReceiveDrops() - dropsBefore);
    PrintMemory("after the auto-detection");
  }

  // Last, since every request starts one more flood.
  std::vector<double> stopMs;
  for (int i = 0; i < stops; ++i) stopMs.push_back(StopDuringFlood(1000));
  if (!stopMs.empty())
    std::printf("  StopReceiver during a flood  median %.2f ms, max %.2f ms (%d stops)\n", Median(stopMs),
                *std::max_element(stopMs.begin(), stopMs.end()), stops);
  return 0;
}
