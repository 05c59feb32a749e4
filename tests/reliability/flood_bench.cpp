// Prints what a flood does to the engine and to the auto-detection: records
// delivered, distinct trackers, time to the last delivery, datagrams the
// kernel dropped for want of socket buffer, and peak memory. Runs in a
// sandbox LAN with the simulators of tests/reliability/flood-bench.
//
//   flood_bench VALID-TRACKERS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "link/sock_server.h"
#include "netrova.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "tests/support/sandbox.h"

using netrova::platform::Event;
using netrova::platform::MonotonicMicros;

namespace {

// A field of /proc/self/status in kB.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  return -1;
}

// UDP datagrams this namespace dropped because a socket's buffer was full.
long ReceiveBufferErrors() {
  std::ifstream in("/proc/net/snmp");
  std::string names, values, line;
  while (std::getline(in, line)) {
    if (line.rfind("Udp:", 0) != 0) continue;
    if (names.empty())
      names = line;
    else
      values = line;
  }
  std::istringstream n(names), v(values);
  for (std::string name, value; n >> name && v >> value;)
    if (name == "RcvbufErrors") return std::atol(value.c_str());
  return -1;
}

void PrintMemory(const char* when) {
  std::printf("  %-28s VmRSS %ld kB, peak VmHWM %ld kB\n", when, StatusKb("VmRSS:"), StatusKb("VmHWM:"));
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

} // namespace

int main(int argc, char** argv) {
  netrova::test::RequireSandbox();
  const size_t expected = argc > 1 ? size_t(std::atoi(argv[1])) : 300;
  std::printf("flood, %zu valid trackers\n", expected);
  PrintMemory("at start");

  Event reply;
  CSockServer engine(&reply);
  engine.Start();
  const long dropsBefore = ReceiveBufferErrors();
  const uint64_t sent = MonotonicMicros();
  engine.SendDiscovery();
  size_t delivered = 0;
  std::set<std::string> distinct;
  uint64_t last = sent;
  Event* events[] = {&reply};
  while (netrova::platform::WaitAny(events, 1, 3000) == 0) {
    uint32_t serial = 0, status = 0;
    char address[CSockServer::kTextSize];
    engine.TakeTrackerInfo(&serial, address, &status);
    ++delivered;
    distinct.insert(address);
    last = MonotonicMicros();
  }
  engine.StopReceiver();
  engine.Close();
  std::printf("  engine: records delivered    %zu, distinct trackers %zu of %zu\n", delivered,
              distinct.size(), expected);
  std::printf("  engine: request to last      %.0f ms\n", double(last - sent) / 1000);
  std::printf("  engine: kernel drops         %ld datagrams (socket buffer full)\n",
              ReceiveBufferErrors() - dropsBefore);
  PrintMemory("after the engine's flood");

  Report report;
  const long dropsAuto = ReceiveBufferErrors();
  autoDetectConnect(6.0, OnResult, &report, false);
  Event* done = &report.done;
  if (netrova::platform::WaitAny(&done, 1, 30000) != 0) {
    std::printf("  auto-detection did not report\n");
    return 1;
  }
  std::printf("  auto-detection: listed       %d\n", report.count);
  std::printf("  auto-detection: kernel drops %ld datagrams\n", ReceiveBufferErrors() - dropsAuto);
  PrintMemory("after the auto-detection");
  return 0;
}
