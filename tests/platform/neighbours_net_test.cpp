// The neighbour table in a real LAN, natively and under Wine: a prompted
// address is resolved to the hardware of the host that holds it, an address
// nobody holds is not. The LAN (tests/sandbox.cmake) has the host at
// 192.168.0.20 and a host at 192.168.0.7 that ignores echo requests, whose
// hardware address neighbours_lan.sh hands over in NETROVA_QUIET_MAC.
#include "platform/neighbours.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netrova::platform {
namespace {

constexpr uint32_t kQuietHost = 0xC0A80007; // 192.168.0.7
constexpr uint32_t kNobody = 0xC0A8004D;    // 192.168.0.77
// Beyond the time a LAN takes to answer, and beyond Linux' own three ARP
// requests a second apart (where no answer ends the wait early).
constexpr uint32_t kAnswerWaitMs = 3500;

std::string TableText(uint32_t address) {
  std::vector<Neighbour> table;
  if (!ReadNeighbourTable(&table)) return "(no table)";
  const Neighbour* entry = FindNeighbour(table, address);
  return entry ? HardwareAddressText(entry->hardware) : "";
}

TEST(NeighboursNet, APromptedHostIsResolvedToItsHardwareAddress) {
  const std::string expected = test::Env("NETROVA_QUIET_MAC");
  ASSERT_FALSE(expected.empty()) << "NETROVA_QUIET_MAC is not set";
  ASSERT_EQ(TableText(kQuietHost), "") << "resolved before anything was sent to it";
  ResolutionPrompt prompt;
  ASSERT_TRUE(prompt.Send(kQuietHost));
  prompt.AwaitAnswers(kAnswerWaitMs);
  EXPECT_EQ(TableText(kQuietHost), expected);
}

TEST(NeighboursNet, AnAddressNobodyHoldsIsNotResolved) {
  ResolutionPrompt prompt;
  ASSERT_TRUE(prompt.Send(kNobody));
  prompt.AwaitAnswers(kAnswerWaitMs);
  EXPECT_EQ(TableText(kNobody), "");
}

TEST(NeighboursNet, TheSystemsOwnArpRequestNamesTheSameHardware) {
  HardwareAddress hardware;
  const ArpRequest asked = RequestHardwareAddress(kQuietHost, &hardware);
  if (asked == ArpRequest::NotSupported) GTEST_SKIP() << "this system has no ARP request of its own";
  ASSERT_EQ(asked, ArpRequest::Answered);
  EXPECT_EQ(HardwareAddressText(hardware), test::Env("NETROVA_QUIET_MAC"));
  EXPECT_EQ(RequestHardwareAddress(kNobody, &hardware), ArpRequest::Unanswered);
}

} // namespace
} // namespace netrova::platform
