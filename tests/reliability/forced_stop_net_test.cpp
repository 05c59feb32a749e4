// A receive thread that does not end in time is ended by force, and what it
// leaves behind does not hinder the next engine.
#include <gtest/gtest.h>

#include <thread>

#include "link/sock_server.h"
#include "platform/event.h"
#include "tests/support/faulty_engine_io.h"
#include "tests/support/process_counts.h"
#include "tests/support/sandbox.h"

namespace {

// LAN: one tracker, 192.168.0.168, serial 70001.
TEST(ForcedStop, AStuckReceiverIsEndedByForceAndTheNextEngineWorks) {
  netrova::test::RequireSandbox();
  std::thread([] {}).join(); // runtimes that start a helper with the first thread do so now
  const int threadsBefore = netrova::test::ProcessThreadCount();
  {
    netrova::platform::Event reply;
    netrova::test::FaultyEngineIo io;
    CSockServer stuck(&reply, io);
    ASSERT_TRUE(stuck.Start());
    io.StallReceiver();
    ASSERT_TRUE(io.AwaitStall(5000)) << "the receive thread never came to its wait";
    stuck.StopReceiver();
    EXPECT_TRUE(stuck.ReceiverWasForced());
    stuck.Close();
  }
  EXPECT_EQ(netrova::test::ProcessThreadCount(), threadsBefore) << "the forced thread is gone";

  netrova::platform::Event reply;
  CSockServer engine(&reply);
  ASSERT_TRUE(engine.Start()) << "the port is free again";
  ASSERT_TRUE(engine.SendDiscovery());
  netrova::platform::Event* events[] = {&reply};
  ASSERT_EQ(netrova::platform::WaitAny(events, 1, 5000), 0) << "no reply";
  uint32_t serial = 0, status = 0;
  char address[16] = {};
  ASSERT_TRUE(engine.TakeTrackerInfo(&serial, address, &status));
  EXPECT_EQ(serial, 70001u);
  EXPECT_STREQ(address, "192.168.0.168");
  engine.StopReceiver();
  EXPECT_FALSE(engine.ReceiverWasForced()) << "a healthy receiver ends when asked";
  engine.Close();
}

} // namespace
