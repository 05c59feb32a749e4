// Prints how the engine and the auto-detection cope with N trackers answering
// one discovery. Runs in a sandbox LAN (scripts/bench builds one per N).
//
//   discovery_bench N
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "netrova.h"
#include "link/sock_server.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "tests/support/sandbox.h"

using netrova::platform::Event;
using netrova::platform::MonotonicMicros;

namespace {

// Times three things in turn and prints the figures: one discovery that N trackers should answer,
// StopReceiver on engines with no discovery under way, and how late auto-detection calls back. An
// engine is closed before the next one starts, so the measurements don't overlap. Detection
// results come back through OnResult, which fills the Report that main waits on. The exit code is
// 0 only when the number of distinct addresses equals N, so a calling script can tell a lossy run.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes a copy, so sorting leaves the caller's samples in order. An even count gives the upper of
// the two middle values; no samples give 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

struct Report {
  Event done;
  uint64_t at = 0;
};

void OnResult(const NetrovaDetectResult*, void* user) {
  auto* report = static_cast<Report*>(user);
  // Stamped before Set, so the waiter finds the time already written and its own wake-up is not
  // counted.
  report->at = MonotonicMicros();
  report->done.Set();
}

} // namespace

int main(int argc, char** argv) {
  netrova::test::RequireSandbox();
  const size_t expected = argc > 1 ? size_t(std::atoi(argv[1])) : 0;

  // Every reply of one discovery through the engine.
  Event reply;
  CSockServer engine(&reply);
  engine.Start();
  const double cpuBefore = CpuSeconds();
  const uint64_t sent = MonotonicMicros();
  engine.SendDiscovery();
  size_t delivered = 0;
  std::set<std::string> distinct;
  uint64_t last = sent;
  Event* events[] = {&reply};
  // The 3000 limit applies to each wait, not to the whole discovery: every reply starts it afresh.
  // With N = 0 the loop body never runs.
  while (distinct.size() < expected && netrova::platform::WaitAny(events, 1, 3000) == 0) {
    uint32_t serial = 0, status = 0;
    char address[16];
    engine.TakeTrackerInfo(&serial, address, &status);
    ++delivered;
    // A repeated address raises delivered but not distinct, so repeats cannot end the loop early.
    distinct.insert(address);
    last = MonotonicMicros();
  }
  // Read before StopReceiver, so that the shutdown is not charged to the replies.
  const double cpu = CpuSeconds() - cpuBefore;
  const uint64_t stopStart = MonotonicMicros();
  engine.StopReceiver();
  const double firstStopMs = double(MonotonicMicros() - stopStart) / 1000;
  engine.Close();

  // StopReceiver on idle engines.
  std::vector<double> stops{firstStopMs};
  // Ten more samples besides the first stop make eleven, so the median is the true middle one,
  // index 5.
  for (int i = 0; i < 10; ++i) {
    Event e;
    CSockServer idle(&e);
    idle.Start();
    const uint64_t t = MonotonicMicros();
    idle.StopReceiver();
    stops.push_back(double(MonotonicMicros() - t) / 1000);
    idle.Close();
  }

  // How late the callback comes beyond the delay.
  std::vector<double> late;
  for (int i = 0; i < 5; ++i) {
    Report report;
    const uint64_t start = MonotonicMicros();
    autoDetectConnect(0.5, OnResult, &report, false);
    Event* done = &report.done;
    if (netrova::platform::WaitAny(&done, 1, 10000) != 0) {
      std::printf("auto-detection did not report\n");
      return 1;
    }
    // The 0.5 s asked for is taken off: a callback 512.3 ms after the start counts as 12.3 ms
    // late.
    late.push_back(double(report.at - start) / 1000 - 500);
  }

  std::printf("trackers %zu\n", expected);
  std::printf("  replies delivered        %zu (distinct %zu)%s\n", delivered, distinct.size(),
              distinct.size() == expected ? "" : "  <-- LOST REPLIES");
  std::printf("  request to last delivery %.2f ms\n", double(last - sent) / 1000);
  std::printf("  StopReceiver             median %.3f ms, max %.3f ms\n", Median(stops),
              *std::max_element(stops.begin(), stops.end()));
  std::printf("  callback beyond delay    median %.2f ms, max %.2f ms\n", Median(late),
              *std::max_element(late.begin(), late.end()));
  std::printf("  CPU per reply            %.2f us\n", delivered ? cpu * 1e6 / double(delivered) : 0.0);
  return distinct.size() == expected ? 0 : 1;
}
