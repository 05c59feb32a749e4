// The auto-detection object going away while its runs collect (a dynamic
// unload), in a sandbox LAN with one tracker at 192.168.0.168. The code is
// linked in, so that the test can make and destroy the object itself.
#include <gtest/gtest.h>

#include <atomic>

#include "detect/auto_detect.h"
#include "link/sock_server.h"
#include "platform/event.h"

namespace {

std::atomic<int> orphanCalls{0};

void CountCall(const NetrovaDetectResult*, void*) { ++orphanCalls; }

// Runs still collecting report to nobody: the destructor returns once their
// worker has let go, with no callback then or later, and the port is free.
TEST(Orphan, DestroyingTheObjectWhileRunsCollectReportsToNobodyAndFreesThePort) {
  auto* detection = new CAutoDetect;
  ASSERT_TRUE(detection->StartDetection(30000, CountCall, nullptr));
  ASSERT_TRUE(detection->StartDetection(60000, CountCall, nullptr));
  delete detection;

  netrova::platform::Event reply;
  CSockServer engine(&reply);
  EXPECT_TRUE(engine.Start()) << "the orphaned runs still hold the tracker port";
  engine.StopReceiver();
  engine.Close();

  CAutoDetect next; // a later run of another object reports as usual
  netrova::platform::Event done;
  struct Seen {
    netrova::platform::Event* done;
    int count = -1;
  } seen{&done};
  ASSERT_TRUE(next.StartDetection(
      300,
      [](const NetrovaDetectResult* r, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->count = r->count;
        s->done->Set();
      },
      &seen));
  netrova::platform::Event* wait = &done;
  ASSERT_EQ(netrova::platform::WaitAny(&wait, 1, 10000), 0);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(orphanCalls, 0) << "an orphaned run called back";
}

} // namespace
