// Hostile arguments to the exported autoDetectConnect, in a sandbox LAN with
// one tracker at 192.168.0.168 (every call sends a discovery request).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "tests/reliability/detect_runner.h"
#include "tests/support/sandbox.h"

namespace {

using netrova::test::ClearRecordedCalls;
using netrova::test::MessageCapture;
using netrova::test::RecordedCalls;
using netrova::test::RecordResult;
using netrova::test::StartDiscovery;
using netrova::test::WaitForCalls;

constexpr double kInf = std::numeric_limits<double>::infinity();

// What a call leads to.
enum class Outcome {
  AtOnce,     // no time at all (0, negative, NaN, below a millisecond): the run reports at once
  AfterDelay, // an ordinary delay: the run reports the tracker
  Long,       // a long delay, up to the largest 32-bit count of milliseconds: nothing comes
              // while the test runs, and a later call is a run of its own
};

struct Row {
  const char* what;
  double seconds;
  bool callback; // false: a null callback
  bool user;     // false: a null user pointer
  bool flag;
  Outcome outcome;
};

const Row kRows[] = {
    {"ordinary", 0.3, true, true, false, Outcome::AfterDelay},
    {"flag set", 0.3, true, true, true, Outcome::AfterDelay},
    {"null user", 0.3, true, false, false, Outcome::AfterDelay},
    {"null callback", 0.3, false, true, false, Outcome::AfterDelay},
    {"null callback and user", 0.3, false, false, true, Outcome::AfterDelay},
    {"zero", 0.0, true, true, false, Outcome::AtOnce},
    {"negative zero", -0.0, true, true, false, Outcome::AtOnce},
    {"below a millisecond", 0.0009999, true, true, false, Outcome::AtOnce},
    {"smallest double", std::numeric_limits<double>::denorm_min(), true, true, false, Outcome::AtOnce},
    {"negative", -1.0, true, true, false, Outcome::AtOnce},
    {"hugely negative", -1e300, true, false, false, Outcome::AtOnce},
    {"minus infinity", -kInf, true, true, false, Outcome::AtOnce},
    {"NaN", std::nan(""), true, true, false, Outcome::AtOnce},
    {"negative NaN", -std::nan(""), true, true, true, Outcome::AtOnce},
    {"null callback, NaN", std::nan(""), false, true, false, Outcome::AtOnce},
    {"a minute", 60.0, true, true, false, Outcome::Long},
    {"null callback, a minute", 60.0, false, false, false, Outcome::Long},
    {"past what one timer takes", 1000.001, true, true, false, Outcome::Long},
    {"largest 32-bit milliseconds", 2147483.647, true, true, false, Outcome::Long},
    {"one past them", 2147483.648, true, true, false, Outcome::Long},
    {"huge", 1e300, true, true, false, Outcome::Long},
    {"largest double", std::numeric_limits<double>::max(), true, true, false, Outcome::Long},
    {"infinity", kInf, true, true, false, Outcome::Long},
    {"null callback, infinity", kInf, false, false, false, Outcome::Long},
};

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    netrova::test::RequireSandbox();
    ClearRecordedCalls();
  }
};

// One row: the call returns true, no message appears, and the run ends with
// exactly the reports the row says (none for a null callback).
void RunRow(const Row& row) {
  ClearRecordedCalls();
  MessageCapture capture;
  int user = 0;
  void* const userPointer = row.user ? &user : nullptr;
  ASSERT_TRUE(StartDiscovery(row.seconds, row.callback ? RecordResult : nullptr, userPointer, row.flag));

  int shortener = 0;
  if (row.outcome == Outcome::Long) {
    // Nothing within a second; a second call is reported on its own, while
    // the long run stays pending until the process ends.
    EXPECT_FALSE(WaitForCalls(1, 1000));
    ASSERT_TRUE(StartDiscovery(0.3, RecordResult, &shortener));
  }
  const bool reports = row.callback || row.outcome == Outcome::Long;
  if (reports) {
    ASSERT_TRUE(WaitForCalls(1, 15000)) << "no report";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(reports ? 300 : 1500)); // nothing more follows
  const auto calls = RecordedCalls();
  EXPECT_TRUE(capture.Messages().empty());
  ASSERT_EQ(calls.size(), reports ? 1u : 0u);
  if (!reports) return;
  const NetrovaDetectResult& r = calls[0].result;
  EXPECT_EQ(calls[0].user, row.outcome == Outcome::Long ? static_cast<void*>(&shortener) : userPointer);
  if (row.outcome == Outcome::AtOnce) {
    ASSERT_LE(r.count, 1); // the tracker may have answered before the end
  } else {
    ASSERT_EQ(r.count, 1);
  }
  if (r.count == 1) {
    EXPECT_STREQ(r.addresses[0], "192.168.0.168");
    EXPECT_EQ(r.serials[0], 70001u);
  }
  EXPECT_EQ(r.addresses[r.count][0], '\0');
}

TEST_F(BadInput, EveryArgumentHasADefinedResult) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    RunRow(row);
  }
}

// Calls in quick succession are runs of their own, each reported once to its
// own caller; runs one after another are each reported once.
TEST_F(BadInput, RepeatedCallsAreReportedOncePerCall) {
  int users[20];
  for (int& u : users) ASSERT_TRUE(StartDiscovery(0.4, RecordResult, &u));
  ASSERT_TRUE(WaitForCalls(20, 15000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500)); // nothing more follows
  auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 20u);
  std::set<void*> heard;
  for (const auto& call : calls) {
    heard.insert(call.user);
    EXPECT_EQ(call.result.count, 1);
  }
  EXPECT_EQ(heard.size(), 20u) << "a caller heard twice, another never";

  ClearRecordedCalls();
  constexpr size_t kRuns = 30;
  for (size_t i = 0; i < kRuns; ++i) {
    ASSERT_TRUE(StartDiscovery(0.05, RecordResult, &users[i % 20]));
    ASSERT_TRUE(WaitForCalls(i + 1, 15000)) << "run " << i;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  calls = RecordedCalls();
  ASSERT_EQ(calls.size(), kRuns);
  for (size_t i = 0; i < kRuns; ++i) EXPECT_EQ(calls[i].user, &users[i % 20]) << i;
}

} // namespace
