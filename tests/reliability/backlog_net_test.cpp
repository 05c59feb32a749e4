// Datagrams that pile up in the socket while the receive thread is busy are
// taken in drains, not one wait each: under Wine every wait is a round trip
// to the Wine server, and a wait per datagram falls far behind a flood. The
// backlog is made deterministic: the engine's receive thread is held while
// this test sends the replies to it over the LAN host's loopback.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <set>
#include <vector>

#include "link/datagram.h"
#include "link/sock_server.h"
#include "platform/event.h"
#include "tests/support/faulty_engine_io.h"
#include "tests/support/sandbox.h"
#include "tests/support/udp_socket.h"

namespace {

using netrova::platform::Event;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint16_t kSenderPort = 40976;
// Well inside the socket buffer the engine asks for, even where the system
// caps it at Linux's default maximum.
constexpr uint32_t kBacklog = 300;
constexpr uint32_t kStatus = 0x2A;

// A valid 28-byte reply of tracker `serial`.
std::vector<uint8_t> Reply(uint32_t serial) {
  std::vector<uint8_t> r(netrova::kReplySize, 0);
  netrova::WriteWordLE(&r[0], netrova::kFrameStart);
  r[4] = 0x9A; // reply command: byte 4 is 9A, byte 6 is 86
  r[6] = 0x86;
  netrova::WriteWordLE(&r[8], kStatus);
  netrova::WriteWordLE(&r[16], serial);
  uint32_t sum = 0;
  for (size_t i = 4; i < 20; ++i) sum += r[i];
  netrova::WriteWordLE(&r[20], sum);
  netrova::WriteWordLE(&r[24], netrova::kFrameEnd);
  return r;
}

// Takes records until `count` have come, or none came for `quietMs`.
std::vector<uint32_t> TakeSerials(CSockServer& engine, Event& reply, size_t count, uint32_t quietMs) {
  std::vector<uint32_t> serials;
  Event* events[] = {&reply};
  while (serials.size() < count && netrova::platform::WaitAny(events, 1, quietMs) == 0) {
    uint32_t serial = 0, status = 0;
    char address[CSockServer::kTextSize];
    while (serials.size() < count && engine.TakeTrackerInfo(&serial, address, &status)) {
      EXPECT_STREQ(address, "127.0.0.1");
      EXPECT_EQ(status, kStatus);
      serials.push_back(serial);
    }
  }
  return serials;
}

// What a waiting 28-byte reply costs a socket's buffer on Linux (measured
// here: 2 MB held 2 520 of them).
constexpr long kBytesPerWaitingReply = 832;

// Under Wine the Wine server sets the socket's buffer, without the privilege
// to pass the system's maximum: that maximum (net.core.rmem_max, doubled by
// the kernel) in bytes, or -1 where there is no such cap (Windows, Linux).
long WineReceiveBufferCap() {
#ifdef _WIN32
  const std::vector<std::string> lines = netrova::test::ReadLines("Z:/proc/sys/net/core/rmem_max");
  if (!lines.empty()) return 2 * std::atol(lines[0].c_str());
#endif
  return -1;
}

class Backlog : public ::testing::Test {
 protected:
  void SetUp() override { netrova::test::RequireSandbox(); }
};

TEST_F(Backlog, IsTakenInDrainsAndADatagramAfterTheDrainStillComes) {
  Event reply;
  netrova::test::FaultyEngineIo io;
  io.HoldReceiver();
  CSockServer engine(&reply, io);
  ASSERT_TRUE(engine.Start());
  netrova::test::UdpSocket sender;
  ASSERT_TRUE(sender.Open(kSenderPort)) << sender.error();
  for (uint32_t serial = 1; serial <= kBacklog; ++serial) {
    const std::vector<uint8_t> r = Reply(serial);
    ASSERT_TRUE(sender.SendTo(kLoopback, netrova::kTrackerPort, r.data(), r.size())) << sender.error();
  }
  io.ReleaseReceiver();

  const std::vector<uint32_t> serials = TakeSerials(engine, reply, kBacklog, 5000);
  ASSERT_EQ(serials.size(), size_t(kBacklog));
  for (uint32_t i = 0; i < kBacklog; ++i) EXPECT_EQ(serials[i], i + 1) << "in the order sent";
  // Drains of up to kDrainLimit: a handful of wakes. One per datagram was
  // the fault; 8 per wake on average leaves room for stragglers.
  const uint32_t wakes = io.ReceiverWakes();
  std::printf("%u datagrams waiting, taken in %u wakes\n", kBacklog, wakes);
  EXPECT_LE(wakes, kBacklog / 8);

  // Once the socket is empty, a new datagram still wakes the thread (on
  // Windows the socket's event was reset before the drain, not after it).
  const std::vector<uint8_t> late = Reply(kBacklog + 1);
  ASSERT_TRUE(sender.SendTo(kLoopback, netrova::kTrackerPort, late.data(), late.size()));
  EXPECT_EQ(TakeSerials(engine, reply, 1, 5000), std::vector<uint32_t>{kBacklog + 1});

  engine.StopReceiver();
  EXPECT_FALSE(engine.ReceiverWasForced());
  engine.Close();
}

// A big site answers one request with thousands of replies within
// milliseconds, faster than any consumer takes them: the socket's own buffer
// must hold them all while the receive thread is busy. Each waiting reply
// costs the kernel far more than its 28 bytes (about 830 on Linux), so a
// buffer of a few megabytes holds only a few thousand.
TEST_F(Backlog, EveryReplyOfABigSiteWaitsInTheSocketWhileTheReceiverIsBusy) {
  constexpr uint32_t kBigSite = 10000;
  const long cap = WineReceiveBufferCap();
  if (cap >= 0 && cap < long(kBigSite) * kBytesPerWaitingReply)
    GTEST_SKIP() << "under Wine the socket's buffer is at most the system's maximum, " << cap
                 << " bytes here, too little for " << kBigSite << " replies (raise net.core.rmem_max)";
  Event reply;
  netrova::test::FaultyEngineIo io;
  io.HoldReceiver();
  CSockServer engine(&reply, io);
  ASSERT_TRUE(engine.Start());
  netrova::test::UdpSocket sender;
  ASSERT_TRUE(sender.Open(kSenderPort)) << sender.error();
  for (uint32_t serial = 1; serial <= kBigSite; ++serial) {
    const std::vector<uint8_t> r = Reply(serial);
    ASSERT_TRUE(sender.SendTo(kLoopback, netrova::kTrackerPort, r.data(), r.size())) << sender.error();
  }
  io.ReleaseReceiver();

  const std::vector<uint32_t> serials = TakeSerials(engine, reply, kBigSite, 5000);
  EXPECT_EQ(serials.size(), size_t(kBigSite)) << "replies lost to a full socket buffer";
  EXPECT_EQ(std::set<uint32_t>(serials.begin(), serials.end()).size(), serials.size()) << "each once";
  engine.StopReceiver();
  engine.Close();
}

} // namespace
