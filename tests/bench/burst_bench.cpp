// Prints how long one discovery takes to reach the engine's consumer: from
// the request to the delivery of the last of N distinct replies. scripts/bench
// alternates it with tests/bench/python_burst.py, a plain receive loop, in
// one sandbox LAN of N trackers, natively and under Wine.
//
//   burst_bench N
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "link/sock_server.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "tests/support/sandbox.h"

using netrova::platform::Event;
using netrova::platform::MonotonicMicros;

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
  std::printf("request to last delivery %.2f ms, %zu of %zu trackers\n", double(last - sent) / 1000,
              distinct.size(), expected);
  return distinct.size() == expected ? 0 : 1;
}
