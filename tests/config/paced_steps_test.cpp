// The steps of a write for a front that paces them itself: which answers of
// a survey are new for the list, how many requests it sends, and when the
// watch of a command sends it again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/paced_steps.h"

namespace netrova::config {
namespace {

// One survey of three requests: `answers[i]` lists the trackers (by number:
// serial i, address 0x0A000000 + i) that answer request i, once per mention.
TEST(SurveyPlan, ListsEachTrackerOncePerPressUnlessItAnswersARequestTwice) {
  const struct {
    const char* what;
    std::vector<std::vector<uint32_t>> answers; // per request; past the plan's end: ignored
    int requests;                               // sent in all
    std::vector<uint32_t> listed;               // in the order listed
  } cases[] = {
      {"every tracker answers every request", {{1, 2}, {1, 2}, {1, 2}}, 3, {1, 2}},
      {"one answers each request twice", {{1, 1, 2}, {1, 1, 2}, {2, 1, 1}}, 3, {1, 1, 2}},
      {"no loss in the first answers: three requests", {{1}, {1}, {1, 2}}, 3, {1, 2}},
      {"a tracker missed by a first request: six", {{1, 2}, {1}, {1, 2}, {}, {}, {}}, 6, {1, 2}},
      {"nobody answers the first ones", {{}, {}, {3}, {3}, {}, {}}, 6, {3}},
      {"twice only at a later request", {{1}, {1}, {1, 1}}, 3, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SurveyPlan plan;
    std::vector<uint32_t> listed;
    int sent = 0;
    while (!plan.Done()) {
      plan.Sent();
      const size_t request = size_t(sent++);
      if (request >= c.answers.size()) continue;
      for (uint32_t tracker : c.answers[request])
        if (plan.Heard(tracker, 0x0A000000u + tracker)) listed.push_back(tracker);
    }
    EXPECT_EQ(sent, c.requests);
    EXPECT_EQ(listed, c.listed);
  }
}

// After a command the rounds say where the tracker answers; a round that
// shows it at its old address only, past its time to act, sends the command
// again, three in all.
TEST(CommandWatch, SendsAgainOnlyWhatTheRoundsShowUnheeded) {
  constexpr uint32_t kSerial = 7, kNew = 0xC0A80042, kOld = 0xC0A80065, kOther = 0xC0A80099;
  struct Round {
    std::vector<uint32_t> at; // where the serial answered in it
    double sinceLastSend;
    bool sendAgain;
  };
  const struct {
    const char* what;
    std::vector<Round> rounds;
    bool seenAtNew;
    uint32_t answers; // 0: nowhere
  } cases[] = {
      {"moved at once", {{{kNew}, 0, false}}, true, kNew},
      {"too early to tell", {{{kOld}, 0, false}}, false, kOld},
      {"unheeded, then moved", {{{kOld}, 0, false}, {{kOld}, 2, true}, {{kNew}, 0, false}}, true, kNew},
      {"never heeded: three commands in all",
       {{{kOld}, 0, false}, {{kOld}, 2, true}, {{kOld}, 2, true}, {{kOld}, 2, false}},
       false,
       kOld},
      {"silent: nothing to send again for", {{{}, 0, false}, {{}, 2, false}}, false, 0},
      {"elsewhere", {{{kOther}, 0, false}, {{kOther}, 2, false}}, false, kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandWatch watch(kSerial, kNew, kOld);
    for (const Round& round : c.rounds) {
      watch.Heard(kSerial + 1, kNew); // another tracker's answer says nothing
      for (uint32_t at : round.at) watch.Heard(kSerial, at);
      EXPECT_EQ(watch.RoundEnded(round.sinceLastSend), round.sendAgain);
    }
    EXPECT_EQ(watch.SeenAtNew(), c.seenAtNew);
    EXPECT_EQ(watch.Answers().value_or(0), c.answers);
  }
}

// After a DHCP command any address the tracker did not have says it acted;
// answers only where it was send the command again, three in all, and are
// taken as its address kept once the last has had its settling time; a
// closing round past that time that hears it nowhere ends the watch.
TEST(DhcpWatch, JudgesTheRoundsAfterTheCommandAsTheResendRuleDoes) {
  using Verdict = DhcpWatch::Verdict;
  constexpr uint32_t kSerial = 7, kOld = 0xC0A800A8, kLease = 0xC0A80064;
  struct Round {
    std::vector<uint32_t> at; // where the serial answered in it
    double sinceFirst;
    double sinceLast;
    bool closing;
    bool sendAgain;
  };
  const struct {
    const char* what;
    std::vector<Round> rounds;
    Verdict verdict;
    uint32_t answers; // 0: nowhere
    int sends;
  } cases[] = {
      {"leased at once", {{{kLease}, 2, 0, false, false}}, Verdict::Moved, kLease, 1},
      {"old first, then leased", {{{kOld, kLease}, 2, 0, false, false}}, Verdict::Moved, kLease, 1},
      {"too early to tell", {{{kOld}, 2, 0, false, false}}, Verdict::Watching, kOld, 1},
      {"unheeded, then leased",
       {{{kOld}, 2, 0, false, false}, {{kOld}, 4, 2, false, true}, {{kLease}, 6, 0, false, false}},
       Verdict::Moved,
       kLease,
       2},
      {"kept: three commands, then the settling time",
       {{{kOld}, 4, 2, false, true},
        {{kOld}, 6, 2, false, true},
        {{kOld}, 8, 2, false, false},
        {{kOld}, 12, 5, false, false}},
       Verdict::Kept,
       kOld,
       3},
      {"silent while running: nothing is judged",
       {{{}, 2, 0, false, false}, {{}, 8, 6, false, false}},
       Verdict::Watching,
       0,
       1},
      {"silent at the close, too early", {{{}, 2, 0, true, false}}, Verdict::Watching, 0, 1},
      {"silent at the close, past the settling time", {{{}, 8, 6, true, false}}, Verdict::Lost, 0, 1},
      {"seen, then gone at the close",
       {{{kOld}, 2, 0, false, false}, {{}, 8, 6, true, false}},
       Verdict::Lost,
       kOld,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DhcpWatch watch(kSerial, {kOld});
    for (const Round& round : c.rounds) {
      watch.Heard(kSerial + 1, kLease); // another tracker's answer says nothing
      for (uint32_t at : round.at) watch.Heard(kSerial, at);
      EXPECT_EQ(watch.RoundEnded(round.sinceFirst, round.sinceLast, round.closing), round.sendAgain);
    }
    EXPECT_EQ(watch.Seen(), c.verdict);
    EXPECT_EQ(watch.Confirmed(), c.verdict == Verdict::Moved || c.verdict == Verdict::Kept);
    EXPECT_EQ(watch.Answers().value_or(0), c.answers);
    EXPECT_EQ(watch.Sends(), c.sends);
  }
}

} // namespace
} // namespace netrova::config
