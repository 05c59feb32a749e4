// autoDetectConnect through the shared library, in a sandbox LAN whose
// trackers the registration of each case sets up (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "netrova.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "tests/support/sandbox.h"

namespace {

using netrova::platform::Event;

struct Report {
  Event done;
  int calls = 0;
  void* user = nullptr;
  uint64_t atMicros = 0;
  NetrovaDetectResult result{};
};

Report* current = nullptr; // where the callback writes; one run at a time

void OnResult(const NetrovaDetectResult* result, void* user) {
  Report* report = current;
  report->result = *result;
  report->user = user;
  report->atMicros = netrova::platform::MonotonicMicros();
  ++report->calls;
  report->done.Set();
}

// Runs one discovery and waits for its report (the delay plus a generous
// bound for teardown; a missing report fails the test instead of hanging it).
void Discover(Report& report, double seconds, void* user = nullptr) {
  current = &report;
  ASSERT_TRUE(autoDetectConnect(seconds, OnResult, user, false));
  Event* done = &report.done;
  ASSERT_EQ(netrova::platform::WaitAny(&done, 1, uint32_t(seconds * 1000) + 10000), 0) << "no report";
}

std::set<std::string> Addresses(const NetrovaDetectResult& r) {
  std::set<std::string> out;
  for (int i = 0; i < r.count; ++i) out.insert(r.addresses[i]);
  return out;
}

void ExpectEmptyFrom(const NetrovaDetectResult& r, int first) {
  for (int i = first; i < NETROVA_MAX_TRACKERS; ++i) {
    EXPECT_EQ(r.addresses[i][0], '\0') << i;
    EXPECT_EQ(r.serials[i], 0u) << i;
    EXPECT_EQ(r.statuses[i], 1u) << i;
  }
}

class Discovery : public ::testing::Test {
 protected:
  void SetUp() override { netrova::test::RequireSandbox(); }
};

// LAN: no tracker.
TEST_F(Discovery, NobodyAnswersGivesAnEmptyRecordAfterTheDelay) {
  Report report;
  int marker = 0;
  const uint64_t start = netrova::platform::MonotonicMicros();
  Discover(report, 2.5, &marker);
  EXPECT_GE(report.atMicros - start, 2500000u); // never before the delay asked
  EXPECT_EQ(report.calls, 1);
  EXPECT_EQ(report.user, &marker);
  EXPECT_EQ(report.result.count, 0);
  ExpectEmptyFrom(report.result, 0);
}

// LAN: no tracker. Runs one after the other each get fresh state.
TEST_F(Discovery, RunsAfterAReportWorkAndPassANullUserThrough) {
  for (int run = 0; run < 3; ++run) {
    Report report;
    Discover(report, 0.2, nullptr);
    EXPECT_EQ(report.calls, 1);
    EXPECT_EQ(report.user, nullptr);
    EXPECT_EQ(report.result.count, 0);
  }
}

// LAN: no tracker. A delay of zero is refused by the timer and ends the run at once;
// a null callback ends the run with no call; both leave the next run working.
TEST_F(Discovery, ZeroDelayAndNullCallbackEndTheirRunsCleanly) {
  Report zero;
  Discover(zero, 0.0005, nullptr);
  EXPECT_EQ(zero.calls, 1);
  EXPECT_EQ(zero.result.count, 0);

  ASSERT_TRUE(autoDetectConnect(0.1, nullptr, nullptr, true));
  Report after;
  Discover(after, 0.3);
  EXPECT_EQ(after.calls, 1);
}

// LAN: one tracker, 192.168.0.168, serial 70001, status 7, answering twice.
TEST_F(Discovery, ATrackerAnsweringTwiceIsOneEntry) {
  Report report;
  Discover(report, 1.0);
  ASSERT_EQ(report.result.count, 1);
  EXPECT_STREQ(report.result.addresses[0], "192.168.0.168");
  EXPECT_EQ(report.result.serials[0], 70001u);
  EXPECT_EQ(report.result.statuses[0], 7u);
  ExpectEmptyFrom(report.result, 1);
}

// Reports of runs that overlap, each to the Report its user pointer names.
void OnOwnResult(const NetrovaDetectResult* result, void* user) {
  Report* report = static_cast<Report*>(user);
  report->result = *result;
  report->user = user;
  report->atMicros = netrova::platform::MonotonicMicros();
  ++report->calls;
  report->done.Set();
}

bool WaitReported(Report& report, uint32_t timeoutMs) {
  Event* done = &report.done;
  return netrova::platform::WaitAny(&done, 1, timeoutMs) == 0;
}

// LAN: one tracker as above. Every call is a run of its own: it is reported
// once, with its own pointer, no sooner than its own delay, whatever other
// calls overlap it.
TEST_F(Discovery, OverlappingCallsAreEachReportedAfterTheirOwnDelay) {
  Report a, b;
  const uint64_t start = netrova::platform::MonotonicMicros();
  ASSERT_TRUE(autoDetectConnect(0.5, OnOwnResult, &a, false));
  ASSERT_TRUE(autoDetectConnect(1.0, OnOwnResult, &b, false));
  ASSERT_TRUE(WaitReported(a, 10000));
  ASSERT_TRUE(WaitReported(b, 10000));
  EXPECT_GE(a.atMicros - start, 500000u);
  EXPECT_GE(b.atMicros - start, 1000000u);
  EXPECT_LT(a.atMicros, b.atMicros);
  EXPECT_EQ(a.result.count, 1);
  EXPECT_EQ(b.result.count, 1);
  // Nothing else follows: the next run is reported on its own.
  Report next;
  Discover(next, 0.3);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(next.calls, 1);
}

// A long run and a short one started a second into it: the short one does
// not end the long one, nor the long one delay the short one.
TEST_F(Discovery, AShortRunInsideALongOneEndsFirstAndBothAreReported) {
  Report a, b;
  const uint64_t start = netrova::platform::MonotonicMicros();
  ASSERT_TRUE(autoDetectConnect(5.0, OnOwnResult, &a, false));
  EXPECT_FALSE(WaitReported(a, 1000));
  ASSERT_TRUE(autoDetectConnect(0.5, OnOwnResult, &b, false));
  ASSERT_TRUE(WaitReported(b, 10000));
  EXPECT_FALSE(a.done.IsSet()) << "the short run ended the long one";
  ASSERT_TRUE(WaitReported(a, 15000));
  EXPECT_GE(b.atMicros - start, 1500000u);
  EXPECT_GE(a.atMicros - start, 5000000u);
  EXPECT_EQ(a.result.count, 1);
  EXPECT_EQ(b.result.count, 1);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
}

// Eight host threads calling at once, then five hundred calls in a tight
// loop: one callback per call, each with its own pointer.
TEST_F(Discovery, EveryCallOfManyGetsItsOwnCallback) {
  {
    Report reports[8];
    std::vector<std::thread> callers;
    Event go;
    for (Report& report : reports)
      callers.emplace_back([&go, &report] {
        Event* start = &go;
        netrova::platform::WaitAny(&start, 1, netrova::platform::kWaitForever);
        autoDetectConnect(0.5, OnOwnResult, &report, false);
      });
    go.Set();
    for (std::thread& caller : callers) caller.join();
    for (Report& report : reports) {
      ASSERT_TRUE(WaitReported(report, 10000));
      EXPECT_EQ(report.user, &report);
      EXPECT_EQ(report.result.count, 1);
    }
  }
  {
    std::vector<Report> reports(500);
    for (Report& report : reports) ASSERT_TRUE(autoDetectConnect(0.2, OnOwnResult, &report, false));
    for (size_t i = 0; i < reports.size(); ++i) ASSERT_TRUE(WaitReported(reports[i], 30000)) << i;
    Report next;
    Discover(next, 0.3); // the last of the many has been reported for a while
    for (const Report& report : reports) EXPECT_EQ(report.calls, 1);
  }
}

// LAN: one tracker as above. A callback that takes its time delays no other
// run: while the first run's callback waits for the third run's report,
// the second and the third report at their own delays.
struct SlowReport {
  Report own;
  Report* awaited = nullptr;
  bool sawAwaited = false;
};

void OnSlowResult(const NetrovaDetectResult* result, void* user) {
  auto* slow = static_cast<SlowReport*>(user);
  Event* awaited = &slow->awaited->done;
  slow->sawAwaited = netrova::platform::WaitAny(&awaited, 1, 10000) == 0;
  OnOwnResult(result, &slow->own);
}

TEST_F(Discovery, ASlowCallbackDelaysNoOtherRun) {
  SlowReport a;
  Report b, c;
  a.awaited = &c;
  const uint64_t start = netrova::platform::MonotonicMicros();
  ASSERT_TRUE(autoDetectConnect(0.3, OnSlowResult, &a, false));
  ASSERT_TRUE(autoDetectConnect(1.0, OnOwnResult, &b, false));
  ASSERT_TRUE(autoDetectConnect(2.0, OnOwnResult, &c, false));
  ASSERT_TRUE(WaitReported(a.own, 20000));
  ASSERT_TRUE(WaitReported(b, 20000));
  ASSERT_TRUE(WaitReported(c, 20000));
  EXPECT_TRUE(a.sawAwaited) << "the third run waited for the first run's callback";
  EXPECT_LT(b.atMicros, c.atMicros);
  EXPECT_GE(b.atMicros - start, 1000000u);
  EXPECT_GE(c.atMicros - start, 2000000u);
  EXPECT_EQ(b.result.count, 1);
  EXPECT_EQ(c.result.count, 1);
}

#ifndef _WIN32
// LAN: one tracker as above. A child forked while a run collects (as
// Python's multiprocessing does) has the library to itself: its call does
// not wait for the parent's threads, which it has not, and once the parent's
// run is over its own finds the tracker on the port the parent gave back.
TEST_F(Discovery, AChildForkedDuringARunDiscoversOnItsOwn) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer loses track of threads made in a child of a threaded parent.
  GTEST_SKIP() << "ThreadSanitizer cannot follow a forked child's threads";
#endif
  Report parent;
  ASSERT_TRUE(autoDetectConnect(1.0, OnOwnResult, &parent, false));
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(30); // a child that hangs ends instead of holding the test up
    char byte;
    if (read(go[0], &byte, 1) != 1) _exit(10);
    Report own;
    autoDetectConnect(0.5, OnOwnResult, &own, false);
    if (!WaitReported(own, 15000)) _exit(11);
    _exit(own.result.count == 1 && std::strcmp(own.result.addresses[0], "192.168.0.168") == 0 ? 0 : 12);
  }
  ASSERT_TRUE(WaitReported(parent, 15000));
  EXPECT_EQ(parent.result.count, 1);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child hung in autoDetectConnect (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no go, 11: no report, 12: not the tracker";
  close(go[0]);
  close(go[1]);
  Report after; // the parent's later runs are untouched
  Discover(after, 0.3);
  EXPECT_EQ(after.result.count, 1);
}
#endif

// LAN: three trackers 192.168.0.168, .169, .170 (serials 1, 2, 3).
TEST_F(Discovery, ThreeTrackersAreThreeEntries) {
  Report report;
  Discover(report, 1.0);
  ASSERT_EQ(report.result.count, 3);
  EXPECT_EQ(Addresses(report.result),
            (std::set<std::string>{"192.168.0.168", "192.168.0.169", "192.168.0.170"}));
  const std::map<std::string, uint32_t> serialOf = {
      {"192.168.0.168", 1}, {"192.168.0.169", 2}, {"192.168.0.170", 3}};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(report.result.serials[i], serialOf.at(report.result.addresses[i])) << i;
  ExpectEmptyFrom(report.result, 3);
}

// LAN: 150 addresses 192.168.0.100 to .249 in one tracker namespace, answering in
// that order. Only the first 100 are kept, in the order they were heard.
TEST_F(Discovery, OnlyTheFirstHundredOfManyAreKept) {
  Report report;
  Discover(report, 2.0);
  ASSERT_EQ(report.result.count, 100);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(std::string(report.result.addresses[i]), "192.168.0." + std::to_string(100 + i)) << i;
}

// LAN: trackers that answer with every malformed kind, and one good tracker at
// 192.168.0.168. Only the good one is listed.
TEST_F(Discovery, MalformedRepliesAreNeverListed) {
  Report report;
  Discover(report, 1.0);
  ASSERT_EQ(report.result.count, 1);
  EXPECT_STREQ(report.result.addresses[0], "192.168.0.168");
  EXPECT_EQ(report.result.serials[0], 70001u);
}

} // namespace
