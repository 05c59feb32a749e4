// Prints how long one discovery takes to reach the engine's consumer: from
// the request to the delivery of the last of N distinct replies. scripts/bench
// alternates it with tests/bench/python_burst.py, a plain receive loop, in
// one sandbox LAN of N trackers, natively and under Wine.
//
//   burst_bench N
//
// It also prints the peak memory of the process (VmHWM), for the table of
// big sites (tests/bench/big-site).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "link/sock_server.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "tests/support/sandbox.h"

using netrova::platform::Event;
using netrova::platform::MonotonicMicros;

namespace {

// The process's peak resident memory (VmHWM of /proc/self/status, through
// drive Z: under Wine) in kB, or -1.
long PeakMemoryKb() {
#ifdef _WIN32
  const char* path = "Z:/proc/self/status";
#else
  const char* path = "/proc/self/status";
#endif
  for (const std::string& line : netrova::test::ReadLines(path))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + std::strlen("VmHWM:"));
  return -1;
}

} // namespace

int main(int argc, char** argv) {
  netrova::test::RequireSandbox();
  const size_t expected = argc > 1 ? size_t(std::atoi(argv[1])) : 1000;
  Event reply;
  CSockServer engine(&reply);
  engine.Start();
  const uint64_t sent = MonotonicMicros();
  engine.SendDiscovery();
  std::set<std::string> distinct;
  uint64_t last = sent;
  Event* events[] = {&reply};
  // Every waiting record per wake, as the auto-detection takes them.
  while (distinct.size() < expected && netrova::platform::WaitAny(events, 1, 3000) == 0) {
    uint32_t serial = 0, status = 0;
    char address[CSockServer::kTextSize];
    while (engine.TakeTrackerInfo(&serial, address, &status)) distinct.insert(address);
    last = MonotonicMicros();
  }
  engine.StopReceiver();
  engine.Close();
  std::printf("request to last delivery %.2f ms, %zu of %zu trackers, peak memory %ld kB\n",
              double(last - sent) / 1000, distinct.size(), expected, PeakMemoryKb());
  return distinct.size() == expected ? 0 : 1;
}
