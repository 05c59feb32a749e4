// A discovery under a flood: tracker-sim --flood answers the request with
// valid replies of 300 trackers mixed with every malformed kind, and a second
// simulator adds malformed datagrams only from 50 more addresses (the LAN is
// set up in CMakeLists.txt). Exactly the valid trackers come through.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "netrova.h"
#include "link/sock_server.h"
#include "platform/event.h"
#include "tests/support/sandbox.h"

namespace {

using netrova::platform::Event;

constexpr int kValidTrackers = 300; // 192.168.1.1 to 192.168.2.44
constexpr uint32_t kFirstSerial = 500000;
constexpr uint32_t kStatus = 7;
constexpr uint32_t kFloodValid = 100000;
constexpr uint32_t kFloodMalformed = 20000;

// The valid trackers: address text -> serial.
const std::map<std::string, uint32_t>& ValidTrackers() {
  static const std::map<std::string, uint32_t> trackers = [] {
    std::map<std::string, uint32_t> m;
    for (int i = 0; i < kValidTrackers; ++i) {
      const int host = 1 + i; // 192.168.1.1 onwards, across the .1/.2 boundary
      m["192.168." + std::to_string(1 + host / 256) + "." + std::to_string(host % 256)] =
          kFirstSerial + uint32_t(i);
    }
    return m;
  }();
  return trackers;
}

// Fails unless the record is one of the valid trackers, whole.
void ExpectValid(const std::string& address, uint32_t serial, uint32_t status) {
  const auto it = ValidTrackers().find(address);
  ASSERT_NE(it, ValidTrackers().end())
      << "not a valid tracker: " << address << " serial " << serial << " status " << std::hex << status;
  EXPECT_EQ(serial, it->second) << address;
  EXPECT_EQ(status, kStatus) << address;
}

// True when a simulator's log says it sent its whole flood to us.
bool Flooded(uint32_t count) {
  for (int n = 1; n <= 2; ++n)
    for (const std::string& line :
         netrova::test::ReadLines(netrova::test::LanFile("tracker-" + std::to_string(n) + ".log")))
      if (line.find("flooded ") != std::string::npos &&
          line.find(" with " + std::to_string(count) + " datagrams") != std::string::npos &&
          line.find(", 0 failed") != std::string::npos)
        return true;
  return false;
}

class Flood : public ::testing::Test {
 protected:
  void SetUp() override { netrova::test::RequireSandbox(); }
};

// Every record the engine hands over, until the LAN has been quiet for 3 s.
TEST_F(Flood, TheEngineDeliversEveryValidTrackerAndNothingElse) {
  Event reply;
  CSockServer engine(&reply);
  ASSERT_TRUE(engine.Start());
  ASSERT_TRUE(engine.SendDiscovery());
  std::set<std::string> seen;
  size_t delivered = 0;
  Event* events[] = {&reply};
  while (netrova::platform::WaitAny(events, 1, 3000) == 0) {
    uint32_t serial = 0, status = 0;
    char address[CSockServer::kTextSize] = {};
    ASSERT_TRUE(engine.TakeTrackerInfo(&serial, address, &status));
    ExpectValid(address, serial, status);
    seen.insert(address);
    ++delivered;
  }
  engine.StopReceiver();
  engine.Close();
  EXPECT_EQ(seen.size(), size_t(kValidTrackers));
  EXPECT_TRUE(Flooded(kFloodValid));
  EXPECT_TRUE(Flooded(kFloodMalformed));
  std::printf("engine: %zu records delivered, %zu distinct trackers\n", delivered, seen.size());
}

struct Report {
  Event done;
  int calls = 0;
  NetrovaDetectResult result{};
};

void OnResult(const NetrovaDetectResult* result, void* user) {
  auto* report = static_cast<Report*>(user);
  report->result = *result;
  ++report->calls;
  report->done.Set();
}

// The auto-detection keeps the first 100 distinct trackers it hears.
TEST_F(Flood, TheAutoDetectionListsAHundredValidTrackers) {
  Report report;
  ASSERT_TRUE(autoDetectConnect(4.0, OnResult, &report, false));
  Event* done = &report.done;
  ASSERT_EQ(netrova::platform::WaitAny(&done, 1, 30000), 0) << "no report";
  EXPECT_EQ(report.calls, 1);
  ASSERT_EQ(report.result.count, 100);
  std::set<std::string> listed;
  for (int i = 0; i < 100; ++i) {
    ExpectValid(report.result.addresses[i], report.result.serials[i], report.result.statuses[i]);
    listed.insert(report.result.addresses[i]);
  }
  EXPECT_EQ(listed.size(), 100u);
}

} // namespace
