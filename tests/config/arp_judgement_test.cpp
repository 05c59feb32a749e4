// The ARP side of set-ip's conflict check: what the neighbour table's entry
// for the new address, before the check and after it, says.
#include <gtest/gtest.h>

#include <optional>

#include "config/arp_check.h"

namespace netrova::config {
namespace {

using platform::HardwareAddress;

TEST(ArpJudgement, AnEntryThatCameOrChangedDuringTheCheckIsAnAnswer) {
  const HardwareAddress a{{0x02, 0, 0, 0, 0, 0x0a}}, b{{0x02, 0, 0, 0, 0, 0x0b}};
  const struct {
    const char* what;
    std::optional<HardwareAddress> before, after;
    ArpFinding finding;
  } cases[] = {
      {"no entry before or after: nobody answered", std::nullopt, std::nullopt, ArpFinding::Silent},
      {"an entry came: a host answered", std::nullopt, a, ArpFinding::Answered},
      {"the entry changed: another host answered", a, b, ArpFinding::Answered},
      {"the same entry all along: remembered, maybe from earlier traffic", a, a, ArpFinding::Remembered},
      {"the entry went: it failed when asked again", a, std::nullopt, ArpFinding::Silent},
  };
  for (const auto& c : cases) EXPECT_EQ(JudgeNeighbourEntries(c.before, c.after), c.finding) << c.what;
}

} // namespace
} // namespace netrova::config
