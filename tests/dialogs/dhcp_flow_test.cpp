// The arithmetic of "Set DHCP" runs without a window: presses, probe answers
// and ticks against the counter, the tick that completes and the closing text.
#include "dialogs/dhcp_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using netrova::DhcpFlow;

// One step of a script: a press whose probe is answered or not, or ticks.
struct Action {
  enum Kind { Press, Ticks } kind;
  int value; // Press: 1 answered, 0 silent; Ticks: how many, none completing
};

struct Case {
  const char* name;
  std::vector<Action> before; // none of these ticks completes
  int completingTick;         // ticks after `before` until the run completes
  int completedAt;            // the counter on the completing tick
  const char* closing;
};

const Case kCases[] = {
    {"answered press from 0", {{Action::Press, 1}}, 99, 600, DhcpFlow::kDone},
    {"silent press from 0", {{Action::Press, 0}}, 594, 600, DhcpFlow::kDefaultApplied},
    {"three silent ticks, then an answered press",
     {{Action::Press, 0}, {Action::Ticks, 3}, {Action::Press, 1}},
     98,
     603,
     DhcpFlow::kDone},
    {"closed at 100 silent, then an answered press",
     {{Action::Press, 0}, {Action::Ticks, 94}, {Action::Press, 1}},
     83,
     604,
     DhcpFlow::kDone},
    {"an answered run turned silent by a second press",
     {{Action::Press, 1}, {Action::Ticks, 10}, {Action::Press, 0}},
     528,
     600,
     DhcpFlow::kDefaultApplied},
    // Presses alone may carry the counter past the end: the next tick completes.
    {"presses past the end", std::vector<Action>(101, {Action::Press, 0}), 1, 607, DhcpFlow::kDefaultApplied},
};

TEST(DhcpFlow, EveryRunCompletesOnItsTickAndStartsTheNextFromZero) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DhcpFlow flow;
    for (int round = 0; round < 2; ++round) { // the second round starts from the reset counter
      int expected = 0;
      for (const Action& a : c.before) {
        if (a.kind == Action::Press) {
          expected += DhcpFlow::kPressStep;
          EXPECT_EQ(flow.Press(), expected);
          EXPECT_STREQ(flow.Probed(a.value != 0), a.value != 0 ? DhcpFlow::kStarting : DhcpFlow::kNoDhcp);
        } else {
          for (int i = 0; i < a.value; ++i) {
            expected += flow.Gateway() ? 6 : 1;
            const DhcpFlow::Tick t = flow.Advance();
            ASSERT_EQ(t.position, expected);
            ASSERT_FALSE(t.completes);
          }
        }
      }
      DhcpFlow::Tick t{};
      for (int i = 1; i <= c.completingTick; ++i) {
        t = flow.Advance();
        ASSERT_EQ(t.completes, i == c.completingTick) << "tick " << i << " at " << t.position;
      }
      EXPECT_EQ(t.position, c.completedAt);
      EXPECT_STREQ(flow.Complete(), c.closing);
      EXPECT_EQ(flow.Counter(), 0);
    }
  }
}

// One pair for every thread: presses of two threads at the same time are
// each counted once, and the process's pair is the same on every thread.
TEST(DhcpFlow, PressesOfSeveralThreadsAreEachCountedOnce) {
  constexpr int kPresses = 100000;
  DhcpFlow flow;
  auto presses = [&flow] {
    for (int i = 0; i < kPresses; ++i) flow.Press();
  };
  std::thread a(presses), b(presses);
  a.join();
  b.join();
  EXPECT_EQ(flow.Counter(), 2 * kPresses * DhcpFlow::kPressStep);
  DhcpFlow* elsewhere = nullptr;
  std::thread([&] { elsewhere = &DhcpFlow::Shared(); }).join();
  EXPECT_EQ(elsewhere, &DhcpFlow::Shared());
}

} // namespace
