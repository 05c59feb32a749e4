// autoDetectConnect on a host with two networks, through the shared library:
// every network's trackers are listed, and each network hears the request
// exactly once, from the host's address on it. The LANs are described in
// CMakeLists.txt; each suite runs in its own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "netrova.h"
#include "platform/event.h"
#include "tests/support/sandbox.h"

namespace {

using netrova::platform::Event;

const char kRequestHex[] = "80 80 80 80 9A F0 85 50 5F 02 00 00 81 81 81 81";

struct Report {
  Event done;
  NetrovaDetectResult result{};
};

void OnResult(const NetrovaDetectResult* result, void* user) {
  auto* report = static_cast<Report*>(user);
  report->result = *result;
  report->done.Set();
}

// One timed discovery; false when it did not report back.
bool Discover(Report& report) {
  if (!autoDetectConnect(1.5, OnResult, &report, false)) return false;
  Event* done = &report.done;
  return netrova::platform::WaitAny(&done, 1, 20000) == 0;
}

std::set<std::string> Addresses(const NetrovaDetectResult& r) {
  std::set<std::string> out;
  for (int i = 0; i < r.count; ++i) out.insert(r.addresses[i]);
  return out;
}

// The discovery requests a tracker's log shows, as the "from ADDRESS:PORT"
// of each; a datagram of 16 bytes that is not the request counts too, so
// that a garbled request fails the comparison.
std::vector<std::string> RequestsHeardBy(const std::string& tracker) {
  std::vector<std::string> senders;
  const std::string log = netrova::test::TrackerLogFor(tracker);
  for (const std::string& line : netrova::test::ReadLines(log)) {
    const size_t len = line.find(" len 16 hex ");
    if (line.rfind("from ", 0) != 0 || len == std::string::npos) continue;
    const std::string sender = line.substr(5, len - 5);
    senders.push_back(line.compare(len + 12, std::string::npos, kRequestHex) == 0 ? sender
                                                                                  : sender + " (garbled)");
  }
  return senders;
}

// LAN: host 192.168.0.20/24 on eth0 and 10.1.0.20/24 on eth1; tracker 1001
// at 192.168.0.168, trackers 2001 and 2002 at 10.1.0.168 and 10.1.0.169.
class TwoNetworks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { discovered_ = Discover(report_); }
  void SetUp() override { ASSERT_TRUE(discovered_) << "the discovery did not report back"; }
  static Report report_;
  static bool discovered_;
};
Report TwoNetworks::report_;
bool TwoNetworks::discovered_ = false;

TEST_F(TwoNetworks, TheTrackersOfBothNetworksAreListed) {
  EXPECT_EQ(Addresses(report_.result), (std::set<std::string>{"192.168.0.168", "10.1.0.168", "10.1.0.169"}));
  std::set<uint32_t> serials;
  for (int i = 0; i < report_.result.count; ++i) serials.insert(report_.result.serials[i]);
  EXPECT_EQ(serials, (std::set<uint32_t>{1001, 2001, 2002}));
}

TEST_F(TwoNetworks, EachNetworkHearsOneRequestFromTheHostsAddressOnIt) {
  using Senders = std::vector<std::string>;
  EXPECT_EQ(RequestsHeardBy("192.168.0.168"), Senders{"192.168.0.20:40975"});
  EXPECT_EQ(RequestsHeardBy("10.1.0.168"), Senders{"10.1.0.20:40975"});
  EXPECT_EQ(RequestsHeardBy("10.1.0.169"), Senders{"10.1.0.20:40975"});
}

// LAN: one interface holding two addresses, 192.168.0.20/24 and
// 192.168.0.21/24; tracker 1001 at 192.168.0.168. One interface, one
// datagram, the bytes as always.
TEST(OneNetwork, OneInterfaceSendsExactlyOneRequest) {
  Report report;
  ASSERT_TRUE(Discover(report));
  EXPECT_EQ(Addresses(report.result), (std::set<std::string>{"192.168.0.168"}));
  EXPECT_EQ(RequestsHeardBy("192.168.0.168"), std::vector<std::string>{"192.168.0.20:40975"});
}

} // namespace
