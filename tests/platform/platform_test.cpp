// The OS layer keeps the Win32 meaning on both platforms.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/one_shot_timer.h"
#include "platform/sockets.h"
#include "platform/thread.h"
#include "tests/support/refusing_thread_starter.h"

namespace netrova::platform {
namespace {

TEST(Platform, EventStaysSetUntilResetAndTheFirstSetEventWins) {
  Event a, b;
  Event* both[] = {&a, &b};
  EXPECT_EQ(WaitAny(both, 2, 0), kWaitTimedOut);
  b.Set();
  a.Set();
  EXPECT_EQ(WaitAny(both, 2, kWaitForever), 0); // both set: the first handle is served first
  EXPECT_EQ(WaitAny(both, 2, 0), 0);            // manual reset: still set
  a.Reset();
  EXPECT_EQ(WaitAny(both, 2, 0), 1);
  EXPECT_TRUE(b.IsSet());
}

TEST(Platform, ThreadWakesOnAnEventFromAnotherThreadAndJoins) {
  Event go, done;
  Thread worker;
  ASSERT_TRUE(worker.Start([&] {
    Event* e = &go;
    if (WaitAny(&e, 1, kWaitForever) == 0) done.Set();
  }));
  EXPECT_TRUE(worker.Started());
  go.Set();
  EXPECT_TRUE(worker.JoinFor(kWaitForever));
  EXPECT_TRUE(done.IsSet());
  EXPECT_FALSE(worker.Started());
}

TEST(Platform, JoinForGivesUpOnAThreadThatDoesNotEnd) {
  Event never;
  Thread stuck;
  ASSERT_TRUE(stuck.Start([&] {
    Event* e = &never;
    WaitAny(&e, 1, kWaitForever);
  }));
  EXPECT_FALSE(stuck.JoinFor(20));
  never.Set();
  EXPECT_TRUE(stuck.JoinFor(kWaitForever));
}

TEST(Platform, OneShotTimerSetsItsEventOnceAfterTheDelay) {
  Event fired;
  OneShotTimer timer;
  const uint64_t start = MonotonicMicros();
  ASSERT_TRUE(timer.Start(30, fired));
  Event* e = &fired;
  ASSERT_EQ(WaitAny(&e, 1, 5000), 0);
  // A Win32 timer may fire a little early; the callers guard for it.
  EXPECT_GE(MonotonicMicros() - start, 20000u);
}

TEST(Platform, CancelledTimerNeverFiresAndZeroDelayIsRefused) {
  Event fired;
  OneShotTimer timer;
  ASSERT_TRUE(timer.Start(40, fired));
  timer.Cancel();
  Event* e = &fired;
  EXPECT_EQ(WaitAny(&e, 1, 120), kWaitTimedOut);
  EXPECT_FALSE(timer.Start(0, fired));
}

#if !defined(_WIN32)
// errno becomes the Winsock code of the same meaning; one that has none
// stays what it is, an unknown code, instead of passing for another error.
TEST(Platform, ErrnoBecomesItsWinsockCodeAndAnUnknownOneStaysUnknown) {
  struct Case {
    int error;
    int code;
  };
  const Case cases[] = {
      {EMFILE, 10024}, {ENFILE, 10024},  {EADDRINUSE, 10048}, {ENETUNREACH, 10051},
      {EINVAL, 10022}, {ENODEV, ENODEV}, {ENXIO, ENXIO},      {EIO, EIO},
  };
  for (const Case& c : cases) {
    errno = c.error;
    EXPECT_EQ(LastSocketError(), c.code) << c.error;
  }
}

// Here the timer is a thread: when none can be had, it says so and arms
// nothing (an exception would end the host), and the next arming works.
TEST(Platform, TimerWithoutAThreadIsRefusedAndTheNextOneFires) {
  Event fired;
  OneShotTimer timer;
  netrova::test::RefusingThreadStarts().Refuse(1);
  EXPECT_FALSE(timer.Start(10, fired));
  Event* e = &fired;
  EXPECT_EQ(WaitAny(&e, 1, 60), kWaitTimedOut);
  ASSERT_TRUE(timer.Start(10, fired));
  EXPECT_EQ(WaitAny(&e, 1, 5000), 0);
}
#endif

// A waiter that cannot watch its socket must say so at once: one that only
// ever timed out would leave the receive loop never receiving.
TEST(Platform, ReceiveWaiterThatCouldNotAttachFailsAtOnce) {
  ReceiveWaiter waiter;
  EXPECT_FALSE(waiter.Attach(kNoSocket));
  EXPECT_EQ(waiter.Wait(2000), ReceiveWaiter::Result::Failed);
}

} // namespace
} // namespace netrova::platform
