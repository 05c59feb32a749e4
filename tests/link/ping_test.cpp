// The probe without a network: what it does when it never ran and when it
// has no way to send at all. Nothing here can send: the probes below are
// given no way to.
#include "link/ping.h"

#include <gtest/gtest.h>

#include "platform/sockets.h"

namespace netrova {
namespace {

class PingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::StartSockets(nullptr, nullptr)); }
  void TearDown() override { platform::StopSockets(); }
};

TEST_F(PingTest, CloseOnProbeThatNeverPingedClosesNothing) {
  CPing probe;
  // A socket of someone else's, opened after the probe: a probe that took an
  // arbitrary handle for its own would close it.
  platform::Socket other = platform::Socket::Open(AF_INET, SOCK_DGRAM, 0);
  ASSERT_TRUE(other.Valid());
  EXPECT_EQ(probe.SocketHandle(), platform::kNoSocket);
  probe.Close();
  probe.Close();
  EXPECT_EQ(probe.SocketHandle(), platform::kNoSocket);
  EXPECT_TRUE(other.SetInt(SOL_SOCKET, SO_BROADCAST, 1)) << "the other socket was closed";
  EXPECT_EQ(probe.Route(), PingRoute::None);
}

TEST_F(PingTest, NoWayToSendAtAllIsFalseAndBuildsNothing) {
  CPing probe(PingRoutes{false, false});
  EXPECT_FALSE(probe.Ping("192.168.0.1"));
  EXPECT_EQ(probe.Route(), PingRoute::None);
  EXPECT_EQ(probe.SocketHandle(), platform::kNoSocket);
  // The counters only move when a request is built.
  for (size_t i = 0; i < kEchoRequestSize; ++i) EXPECT_EQ(probe.Request()[i], 0) << "byte " << i;
  EXPECT_FALSE(probe.Ping(nullptr)); // and no text at all is no address either
}

} // namespace
} // namespace netrova
