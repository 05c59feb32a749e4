// Many timed discoveries in one process: every run reports once, and the
// process's threads and handles come back to where they started.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tests/reliability/detect_runner.h"
#include "tests/support/process_counts.h"
#include "tests/support/sandbox.h"

namespace {

constexpr int kRuns = 200;
// Each run listens this long: a loaded machine under Wine has taken more
// than 20 ms to deliver the tracker's reply.
constexpr double kRunSeconds = 0.2;

using netrova::test::ProcessHandleCount;
using netrova::test::ProcessThreadCount;

#ifdef _WIN32
void Pause() { Sleep(20); }
#else
void Pause() { usleep(20000); }
#endif

// A run's worker ends just after its report; let the system's lists catch
// up. On a loaded machine under Wine a thread has still been counted 5 s
// after the last run, so the counts get 15 s (a settled count returns at
// once).
bool Settles(int threads, int handles) {
  for (int i = 0; i < 750; ++i) {
    if (ProcessThreadCount() <= threads && ProcessHandleCount() <= handles) return true;
    Pause();
  }
  return false;
}

TEST(Soak, TwoHundredRunsLeaveNoThreadOrHandleBehind) {
  netrova::test::RequireSandbox();
  netrova::test::MessageCapture boxes;
  // One run first: what stays for the life of the process (the sockets
  // library, the timer service) is in place before counting.
  std::thread([] {}).join();
  netrova::test::ClearRecordedCalls();
  ASSERT_TRUE(netrova::test::StartDiscovery(kRunSeconds, netrova::test::RecordResult, nullptr));
  ASSERT_TRUE(netrova::test::WaitForCalls(1, 10000));
  ASSERT_TRUE(Settles(ProcessThreadCount(), ProcessHandleCount()));
  const int threadsBefore = ProcessThreadCount();
  const int handlesBefore = ProcessHandleCount();

  for (int run = 0; run < kRuns; ++run) {
    netrova::test::ClearRecordedCalls();
    ASSERT_TRUE(netrova::test::StartDiscovery(kRunSeconds, netrova::test::RecordResult, &run));
    ASSERT_TRUE(netrova::test::WaitForCalls(1, 10000)) << "run " << run << " never reported";
    const auto calls = netrova::test::RecordedCalls();
    ASSERT_EQ(calls.size(), 1u) << "run " << run;
    EXPECT_EQ(calls[0].user, &run);
    EXPECT_EQ(calls[0].result.count, 1) << "run " << run;
  }
  const bool settled = Settles(threadsBefore, handlesBefore);
  if (handlesBefore < 0)
    std::printf("soak: %d runs; threads %d -> %d, handles not counted by this system\n", kRuns, threadsBefore,
                ProcessThreadCount());
  else
    std::printf("soak: %d runs; threads %d -> %d, handles %d -> %d\n", kRuns, threadsBefore,
                ProcessThreadCount(), handlesBefore, ProcessHandleCount());
  EXPECT_TRUE(settled);
  EXPECT_TRUE(boxes.Messages().empty()) << boxes.Messages().front();
}

} // namespace
