// The order of a plan's moves: played out step by step, no tracker ever
// moves onto an address another tracker holds, every step comes after the
// one it waits for, and every tracker ends where the plan puts it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/move_order.h"

namespace netrova::config {
namespace {

constexpr uint32_t A(uint32_t last) { return 0xC0A80000u + last; } // 192.168.0.last

struct Case {
  const char* name;
  std::vector<Move> moves;
  std::vector<uint32_t> scratch;
  size_t rings;
  size_t steps;
};

// Plays the steps in their order and fails at the first one that would
// take a held address or come before what it waits for.
void PlayOut(const Case& c, const MoveOrder& order) {
  std::map<size_t, uint32_t> at; // move -> address now
  for (size_t i = 0; i < c.moves.size(); ++i) at[i] = c.moves[i].from;
  std::vector<bool> done(order.steps.size(), false);
  for (size_t s = 0; s < order.steps.size(); ++s) {
    const Step& step = order.steps[s];
    SCOPED_TRACE("step " + std::to_string(s));
    if (step.after != Step::kNone) {
      ASSERT_LT(step.after, s);
      ASSERT_TRUE(done[step.after]);
    }
    ASSERT_EQ(at[step.move], step.from);
    if (step.to != 0) {
      for (const auto& [other, address] : at) ASSERT_FALSE(other != step.move && address == step.to);
    }
    at[step.move] = step.to;
    done[s] = true;
  }
  for (size_t i = 0; i < c.moves.size(); ++i) EXPECT_EQ(at[i], c.moves[i].to) << "move " << i;
}

TEST(MoveOrder, EveryPlanPlaysOutWithoutTakingAHeldAddress) {
  const Case cases[] = {
      {"independent moves", {{A(10), A(60)}, {A(11), A(61)}}, {}, 0, 2},
      {"a chain: each onto the address the next one leaves",
       {{A(10), A(11)}, {A(11), A(12)}, {A(12), A(60)}},
       {},
       0,
       3},
      {"a swap", {{A(10), A(11)}, {A(11), A(10)}}, {A(250)}, 1, 3},
      {"a ring of three", {{A(10), A(11)}, {A(11), A(12)}, {A(12), A(10)}}, {A(250)}, 1, 4},
      {"two swaps share one scratch address",
       {{A(10), A(11)}, {A(11), A(10)}, {A(20), A(21)}, {A(21), A(20)}},
       {A(250)},
       2,
       6},
      {"a ring of three beside a chain",
       {{A(10), A(11)}, {A(11), A(12)}, {A(12), A(10)}, {A(20), A(21)}, {A(21), A(60)}},
       {A(250)},
       1,
       6},
      {"a DHCP move frees its address for another", {{A(10), 0}, {A(11), A(10)}}, {}, 0, 2},
      {"two rings, two scratch addresses",
       {{A(10), A(11)}, {A(11), A(10)}, {A(12), A(13)}, {A(13), A(14)}, {A(14), A(12)}},
       {A(250), A(251)},
       2,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MoveOrder order = OrderMoves(c.moves, c.scratch);
    EXPECT_FALSE(order.scratchMissing);
    EXPECT_EQ(order.rings, c.rings);
    EXPECT_EQ(order.steps.size(), c.steps);
    PlayOut(c, order);
  }
}

TEST(MoveOrder, ARingWithoutAScratchAddressIsSaid) {
  const MoveOrder order = OrderMoves({{A(10), A(11)}, {A(11), A(10)}}, {});
  EXPECT_TRUE(order.scratchMissing);
  EXPECT_EQ(order.rings, 1u);
}

TEST(MoveOrder, TheRingBreakerMovesTwiceThroughScratch) {
  const MoveOrder order = OrderMoves({{A(10), A(11)}, {A(11), A(10)}}, {A(250)});
  ASSERT_EQ(order.steps.size(), 3u);
  EXPECT_TRUE(order.steps[0].toScratch);
  EXPECT_EQ(order.steps[0].to, A(250));
  EXPECT_EQ(order.steps[2].move, order.steps[0].move);
  EXPECT_EQ(order.steps[2].from, A(250));
}

} // namespace
} // namespace netrova::config
