// The probe in a sandbox LAN: host 192.168.0.20, the gateway 192.168.0.1
// (its kernel answers), 192.168.0.5 answered by tests/link/ping_responder.py
// only after it has sent the host an echo reply of someone else's from
// 192.168.0.6, and nobody at 192.168.0.77. Run through ping_lan.sh, which
// builds that LAN and says which way the probe is expected to send:
//
//   ping_network_test --expect=raw|datagram|service|none [--no-raw]
//
// --no-raw gives the probe no raw socket, so that the unprivileged way is
// taken even where the raw socket would open (under Wine as root).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "link/datagram.h"
#include "link/ping.h"
#include "platform/cancel.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/sockets.h"
#include "tests/support/sandbox.h"

namespace netrova {
namespace {

PingRoute expected = PingRoute::RawSocket;
PingRoutes routes;

constexpr char kGateway[] = "192.168.0.1";
constexpr char kBehindNoise[] = "192.168.0.5";
constexpr char kNobody[] = "192.168.0.77";

std::string Text(uint32_t number) {
  char text[kAddressTextSize];
  AddressNumberToText(number, text);
  return text;
}

bool SendsOnSocket() { return expected == PingRoute::RawSocket || expected == PingRoute::DatagramSocket; }

class PingInLan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::StartSockets(nullptr, nullptr));
    if (expected == PingRoute::None && !AllowedWithoutRoute())
      GTEST_SKIP() << "nothing is sent when the probe has no way to send";
  }
  void TearDown() override { platform::StopSockets(); }
  virtual bool AllowedWithoutRoute() const { return false; }
};

class AnsweringGateway : public PingInLan {
  bool AllowedWithoutRoute() const override { return true; }
};

TEST_F(AnsweringGateway, IsTrueOnTheExpectedWay) {
  CPing probe(routes);
  const bool answered = probe.Ping(kGateway);
  EXPECT_EQ(probe.Route(), expected);
  if (expected == PingRoute::None) {
    // Neither the raw socket nor the unprivileged way could be opened.
    EXPECT_FALSE(answered);
    EXPECT_EQ(probe.SocketHandle(), platform::kNoSocket);
    return;
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(Text(probe.ReplySource()), kGateway);
  EXPECT_EQ(probe.PassedOver(), 0u);
  if (expected == PingRoute::RawSocket || expected == PingRoute::EchoService) {
    EXPECT_EQ(probe.ReplyTtl(), 64) << "the gateway's kernel starts at 64";
  }
  // The answer echoes the tick count of our request back.
  uint32_t sentTick = 0;
  std::memcpy(&sentTick, probe.Request() + kEchoTickOffset, 4); // little-endian host
  EXPECT_EQ(probe.EchoedTick(), sentTick);
  EXPECT_LT(probe.RoundTripMs(), kPingWaitMs);
}

TEST_F(PingInLan, SuccessiveProbesCountUpAndReplaceTheSocket) {
  CPing probe(routes);
  ASSERT_TRUE(probe.Ping(kGateway));
  const uint8_t first[] = {0x01, 0x00, 0x01, 0x00};
  EXPECT_EQ(std::memcmp(probe.Request() + 4, first, 4), 0);
  const platform::SocketHandle before = probe.SocketHandle();

  ASSERT_TRUE(probe.Ping(kGateway));
  const uint8_t second[] = {0x02, 0x00, 0x02, 0x00}; // identifier 2, sequence number 2
  EXPECT_EQ(std::memcmp(probe.Request() + 4, second, 4), 0);
  if (SendsOnSocket()) {
    EXPECT_NE(probe.SocketHandle(), platform::kNoSocket) << "the socket stays open after Ping";
    if (probe.SocketHandle() != before) {
      // Not reused: then the socket of the first probe must be closed.
      platform::Socket old(before);
      EXPECT_FALSE(old.SetInt(SOL_SOCKET, SO_BROADCAST, 0)) << "the first probe's socket is still open";
      old.Release();
    }
  }
  probe.Close();
  EXPECT_EQ(probe.SocketHandle(), platform::kNoSocket);
}

TEST_F(PingInLan, AddressWithNobodyIsFalseAfterTheWait) {
  CPing probe(routes);
  const uint64_t start = platform::MonotonicMicros();
  EXPECT_FALSE(probe.Ping(kNobody));
  // A loose lower bound only: on a socket the probe must have waited, not
  // given up at the host-unreachable report its own kernel sends after the
  // failed address resolution. The echo service matches that report to its
  // request and ends the call early, which gives the same false.
  if (SendsOnSocket()) {
    EXPECT_GE(platform::MonotonicMicros() - start, uint64_t(kPingWaitMs - 500) * 1000);
  }
  EXPECT_EQ(Text(probe.Destination()), kNobody);
}

TEST_F(PingInLan, LeadingZeroNeverMatchesThoughTheGatewayAnswers) {
  CPing probe(routes);
  EXPECT_FALSE(probe.Ping("192.168.0.01"));
  // The request went to the parsed address and its answer came back, but
  // "192.168.0.1" is not the text asked about.
  EXPECT_EQ(Text(probe.Destination()), kGateway);
  EXPECT_EQ(Text(probe.ReplySource()), kGateway);
}

TEST_F(PingInLan, AnotherSendersDatagramFirstDoesNotEndTheWait) {
  CPing probe(routes);
  EXPECT_TRUE(probe.Ping(kBehindNoise));
  EXPECT_EQ(Text(probe.ReplySource()), kBehindNoise);
  // A raw socket sees every ICMP datagram the host receives, so the noise
  // from .6 came first and was passed over; the datagram socket and the echo
  // service only ever hand over answers to their own request.
  if (expected == PingRoute::RawSocket) {
    EXPECT_GE(probe.PassedOver(), 1u);
  }
}

// The probe of an address that does not answer, cancelled from another
// thread 300 ms into its 5 s wait, ends at once on every way it may send,
// and says it was cancelled: a cut-short wait is no evidence of silence.
// The cancel is an event another thread sets, or a host's flag. Last of all:
// the host-unreachable report that this host sends itself for the silent
// address comes seconds later, while a later probe would be waiting.
TEST_F(PingInLan, ACancelFromAnotherThreadEndsTheWaitAtOnce) {
  for (const bool byFlag : {false, true}) {
    const char* by = byFlag ? "flag" : "event";
    SCOPED_TRACE(by);
    platform::Event event;
    volatile int flag = 0;
    platform::Cancel cancel;
    if (byFlag)
      cancel.flag = &flag;
    else
      cancel.event = &event;
    CPing probe(routes);
    probe.SetCancel(cancel);
    uint64_t cancelledAt = 0;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the probe is in its wait by then
      cancelledAt = platform::MonotonicMicros();
      if (byFlag)
        __atomic_store_n(&flag, 1, __ATOMIC_SEQ_CST);
      else
        event.Set();
    });
    const uint64_t start = platform::MonotonicMicros();
    const PingResult result = probe.Probe(kNobody);
    const uint64_t returned = platform::MonotonicMicros();
    canceller.join();
    EXPECT_EQ(result.outcome, PingOutcome::Cancelled);
    EXPECT_TRUE(probe.Cancelled());
    EXPECT_EQ(result.route, expected);
    std::printf("cancel by %s: the probe ended %.1f ms after the cancel, %.1f ms after its start\n", by,
                double(returned - cancelledAt) / 1000, double(returned - start) / 1000);
    // Far from both the promise (100 ms) and the wait (5 s).
    EXPECT_LT(returned - cancelledAt, uint64_t(1000) * 1000);
  }
}

} // namespace
} // namespace netrova

int main(int argc, char** argv) {
  netrova::test::RequireSandbox();
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-raw")
      netrova::routes.rawSocket = false;
    else if (arg == "--expect=raw")
      netrova::expected = netrova::PingRoute::RawSocket;
    else if (arg == "--expect=datagram")
      netrova::expected = netrova::PingRoute::DatagramSocket;
    else if (arg == "--expect=service")
      netrova::expected = netrova::PingRoute::EchoService;
    else if (arg == "--expect=none")
      netrova::expected = netrova::PingRoute::None;
    else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
