// The checks of many planned addresses at once, in a sandbox LAN with a
// gateway at 192.168.0.1 (answers ping), a host at 192.168.0.7 that ignores
// echo requests (only ARP finds it) and a tracker at 192.168.0.168: every
// check has its own answer, whatever its place in the batch, and a cancel
// during the shared wait leaves nothing taken for free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "config/address_checks.h"
#include "link/datagram.h"
#include "platform/interfaces.h"
#include "platform/sockets.h"

namespace netrova::config {
namespace {

uint32_t Number(const char* text) { return Ipv4Address::ParseAsPlatform(text).Number(); }

class AddressChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::StartSockets(nullptr, nullptr));
    interfaces_ = platform::BroadcastInterfaces();
    ASSERT_FALSE(interfaces_.empty());
  }
  void TearDown() override { platform::StopSockets(); }
  Interfaces interfaces_;
};

TEST_F(AddressChecksTest, EveryAddressOfABatchHasItsOwnAnswer) {
  struct Case {
    std::string address;
    Freedom freedom;
  };
  std::vector<Case> cases = {
      {"192.168.0.1", Freedom::ProbeAnswered},
      {"192.168.0.7", Freedom::ArpAnswered},
  };
  // Free addresses around the taken ones, so that an answer given to the
  // wrong place shows.
  for (int last = 50; last < 90; ++last)
    cases.push_back({"192.168.0." + std::to_string(last), Freedom::Free});
  cases.insert(cases.begin() + 20, {"192.168.0.168", Freedom::ProbeAnswered});
  cases.insert(cases.begin() + 30, {"192.168.0.7", Freedom::ArpAnswered}); // twice in one batch
  cases.push_back({"192.168.0.1", Freedom::ProbeAnswered});
  std::vector<uint32_t> addresses;
  for (const Case& c : cases) addresses.push_back(Number(c.address.c_str()));

  const std::vector<AddressCheck> checks = CheckAddressesFree(addresses, interfaces_, 2000, 8);
  ASSERT_EQ(checks.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(checks[i].freedom, cases[i].freedom)
        << cases[i].address << " at " << i << " arp " << int(checks[i].arp.trouble) << " reach "
        << int(checks[i].probe.reach);
    if (cases[i].freedom == Freedom::Free) {
      EXPECT_EQ(checks[i].probe.reach, Reach::Silent) << cases[i].address;
    }
    if (cases[i].freedom == Freedom::ProbeAnswered) {
      EXPECT_EQ(checks[i].probe.reach, Reach::Answered) << cases[i].address;
    }
  }
}

TEST_F(AddressChecksTest, ACancelDuringTheWaitLeavesNoAddressFree) {
  std::vector<uint32_t> addresses;
  for (int last = 50; last < 90; ++last)
    addresses.push_back(Number(("192.168.0." + std::to_string(last)).c_str()));
  addresses.push_back(Number("192.168.0.7"));
  volatile int flag = 0;
  Cancel cancel;
  cancel.flag = &flag;
  std::thread canceller([&flag] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    __atomic_store_n(&flag, 1, __ATOMIC_RELAXED); // as a host sets the cancel of a call
  });
  const std::vector<AddressCheck> checks = CheckAddressesFree(addresses, interfaces_, 10000, 8, cancel);
  canceller.join();
  for (size_t i = 0; i < checks.size(); ++i) EXPECT_EQ(checks[i].freedom, Freedom::Cancelled) << i;
}

} // namespace
} // namespace netrova::config
