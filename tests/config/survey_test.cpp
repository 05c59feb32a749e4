// The survey before a write: how many requests it sends, and that the
// answers of all of them are united.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/survey.h"

namespace netrova::config {
namespace {

constexpr uint32_t kSerial = 70005;
constexpr uint32_t kOne = 0xC0A800AF;  // 192.168.0.175
constexpr uint32_t kTwin = 0xC0A800B0; // 192.168.0.176

// One request of a script: whether it went out, and who answered it
// ('1': kOne, '2': kTwin).
struct Request {
  bool sent;
  std::string answered;
};

std::vector<Sighting> AnswersOf(const std::string& answered) {
  std::vector<Sighting> heard;
  for (char c : answered) heard.push_back({kSerial, c == '1' ? kOne : kTwin, 1});
  return heard;
}

// Feeds the script's requests to a tally, as the survey does, until it has
// heard enough (the serial wanted at any address); the scripted requests
// repeat their last one. How many requests were used, and the tally.
int Survey(const SurveyRule& rule, const std::vector<Request>& script, SurveyTally* tally) {
  int used = 0;
  for (int tries = 0; tries < rule.mostRequests && !SurveyEnough(tally->Count(), rule); ++tries, ++used) {
    const Request& r = script[std::min<size_t>(size_t(used), script.size() - 1)];
    tally->Add(r.sent, r.sent ? AnswersOf(r.answered) : std::vector<Sighting>());
    if (!tally->Count().wantedHeard && !AddressesOf(tally->Heard(), kSerial).empty()) tally->WantedHeard();
  }
  return used;
}

TEST(Survey, SendsItsLeastOnACleanLanItsMostOnALossyOneAndCountsOnlyRequestsThatWentOut) {
  const SurveyRule rule{3, 8, 0.1};
  const struct {
    const char* what;
    std::vector<Request> script;
    int requests; // used of the script
    int sent;     // of them, counted
    bool lossSeen;
  } cases[] = {
      {"a clean LAN: the least, the last after the answer", {{true, "1"}}, 3, 3, false},
      {"first answer in the third: one more after it", {{true, ""}, {true, ""}, {true, "1"}}, 8, 8, true},
      {"an answerer that misses one: loss, the most", {{true, "1"}, {true, ""}, {true, "1"}}, 8, 8, true},
      {"nobody: the most", {{true, ""}}, 8, 8, true},
      {"no request can go out: bounded, nothing counted", {{false, ""}}, 8, 0, false},
      {"a failed request between clean ones counts for nothing",
       {{true, "1"}, {false, ""}, {true, "1"}, {true, "1"}},
       4,
       3,
       false},
  };
  for (const auto& c : cases) {
    SurveyTally tally;
    EXPECT_EQ(Survey(rule, c.script, &tally), c.requests) << c.what;
    EXPECT_EQ(tally.Count().sent, c.sent) << c.what;
    EXPECT_EQ(tally.Count().lossSeen, c.lossSeen) << c.what;
  }
}

TEST(Survey, UnitesTheAnswersOfEveryRequest) {
  // The twin answers one request of eight: it is heard, and the loss it shows
  // keeps the survey going to its most.
  SurveyTally tally;
  const int used = Survey({3, 8, 0.1}, {{true, "1"}, {true, "12"}, {true, "1"}}, &tally);
  EXPECT_EQ(used, 8);
  EXPECT_EQ(AddressesOf(tally.Heard(), kSerial), (std::vector<uint32_t>{kOne, kTwin}));
}

} // namespace
} // namespace netrova::config
