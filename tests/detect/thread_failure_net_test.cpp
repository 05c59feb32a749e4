// The auto-detection on a system that cannot create a thread for a moment,
// or at all, in a sandbox LAN with one tracker at 192.168.0.168. The code is
// linked in, so that the test can choose how threads are created.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "detect/auto_detect.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "tests/support/refusing_thread_starter.h"

namespace {

using netrova::platform::Event;

struct Report {
  Event done;
  std::atomic<int> calls{0};
  std::thread::id thread;
  uint64_t atMicros = 0;
  int count = -1;
};

void OnResult(const NetrovaDetectResult* result, void* user) {
  auto* report = static_cast<Report*>(user);
  report->thread = std::this_thread::get_id();
  report->atMicros = netrova::platform::MonotonicMicros();
  report->count = result->count;
  ++report->calls;
  report->done.Set();
}

bool Reported(Report& report, uint32_t timeoutMs) {
  Event* done = &report.done;
  return netrova::platform::WaitAny(&done, 1, timeoutMs) == 0;
}

// A refused thread is asked for once more: the run reports as usual, on a
// thread of its own and after its delay, never inside the call.
TEST(ThreadFailure, AWorkerRefusedOnceIsAskedForAgain) {
  Report report;
  netrova::test::RefusingThreadStarts().Refuse(1);
  const uint64_t start = netrova::platform::MonotonicMicros();
  ASSERT_TRUE(CAutoDetect::Instance().StartDetection(300, OnResult, &report));
  EXPECT_EQ(report.calls, 0) << "reported inside the call";
  ASSERT_TRUE(Reported(report, 10000));
  EXPECT_NE(report.thread, std::this_thread::get_id());
  EXPECT_GE(report.atMicros - start, 300000u);
  EXPECT_EQ(report.count, 1);
}

// With no thread at all there is nobody to report on: no callback, neither
// in the call nor later, and the next run works.
TEST(ThreadFailure, NoWorkerAtAllMeansNoCallback) {
  Report lost;
  netrova::test::RefusingThreadStarts().Refuse(2);
  ASSERT_TRUE(CAutoDetect::Instance().StartDetection(100, OnResult, &lost));
  EXPECT_EQ(lost.calls, 0) << "reported on the caller's thread";
  Report next;
  ASSERT_TRUE(CAutoDetect::Instance().StartDetection(300, OnResult, &next));
  ASSERT_TRUE(Reported(next, 10000)) << "the next run did not report";
  EXPECT_EQ(next.count, 1);
  EXPECT_EQ(lost.calls, 0);
}

} // namespace
