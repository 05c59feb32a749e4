// A discovery round's requests: when each goes out, and when the answers to
// the first ones show loss and the round sends more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/discovery.h"

namespace netrova::config {
namespace {

// The times from the round's start at which its requests go out, and how
// long the round lasts in all.
struct Plan {
  std::vector<double> sendsAt;
  double lasts = 0;
};

Plan PlanOf(double seconds, int requests, bool lossSeen) {
  Plan plan;
  for (int i = 0; i < RequestsInRound(requests, lossSeen); ++i) {
    plan.sendsAt.push_back(plan.lasts);
    plan.lasts += RequestListens(seconds, requests, i, lossSeen);
  }
  return plan;
}

TEST(RequestPlan, TheRequestsSpreadOverTheFirstHalfAndTheExtraOnesOverTheThirdQuarter) {
  const struct {
    double seconds;
    int requests;
    bool lossSeen;
    std::vector<double> sendsAt;
  } cases[] = {
      {2, 1, false, {0}},
      {2, 1, true, {0}}, // one request is only ever one
      {2, 3, false, {0, 0.5, 1}},
      {2, 3, true, {0, 0.5, 1, 7.0 / 6, 8.0 / 6, 1.5}},
      {1, 2, false, {0, 0.5}},
      {1, 2, true, {0, 0.5, 0.625, 0.75}},
      {10, 5, false, {0, 1.25, 2.5, 3.75, 5}},
  };
  for (const auto& c : cases) {
    const Plan plan = PlanOf(c.seconds, c.requests, c.lossSeen);
    const std::string which = std::to_string(c.requests) + (c.lossSeen ? " with loss" : "");
    ASSERT_EQ(plan.sendsAt.size(), c.sendsAt.size()) << which;
    for (size_t i = 0; i < c.sendsAt.size(); ++i)
      EXPECT_NEAR(plan.sendsAt[i], c.sendsAt[i], 1e-9) << which << " #" << i;
    EXPECT_NEAR(plan.lasts, c.seconds, 1e-9) << which; // the round is never longer than asked
  }
}

TEST(RequestPlan, LossIsATrackerThatMissedARequestOrNoAnswerAtAll) {
  const struct {
    std::vector<int> answers; // per tracker heard, the requests it answered
    int requests;
    bool loss;
  } cases[] = {
      {{2, 2, 2}, 2, false}, {{2, 1, 2}, 2, true},
      {{1}, 1, false},       {{}, 2, true}, // every request lost, or nobody there
      {{}, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(AnswersShowLoss(c.answers, c.requests), c.loss) << c.answers.size();
}

} // namespace
} // namespace netrova::config
