// The engine's behaviour that needs no network: target selection, the
// messages of its failures, and an engine that was never started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/sock_server.h"
#include "link/target_selection.h"
#include "link/link_messages.h"

namespace {

TEST(TargetSelection, UnicastOnlyWithinTheHostsSlash24) {
  struct Case {
    const char* host;
    const char* tracker;
    netrova::TargetKind kind;
    uint32_t address;
  };
  using netrova::TargetKind;
  const Case cases[] = {
      {"192.168.1.20", "192.168.1.77", TargetKind::Unicast, 0xC0A8014D},
      {"192.168.1.20", "192.168.1.255", TargetKind::Unicast, 0xC0A801FF},
      {"192.168.1.20", "192.168.2.77", TargetKind::Broadcast, 0xFFFFFFFF},
      {"192.168.1.20", "10.0.0.5", TargetKind::Broadcast, 0xFFFFFFFF},
      {"192.168.1.20", "not an address", TargetKind::Broadcast, 0xFFFFFFFF},
      {"192.168.1.20", "", TargetKind::Broadcast, 0xFFFFFFFF},
      {"192.168.1.20", nullptr, TargetKind::Broadcast, 0xFFFFFFFF},
      {"", "192.168.1.77", TargetKind::Unchanged, 0},
      {nullptr, "192.168.1.77", TargetKind::Unchanged, 0},
  };
  for (const Case& c : cases) {
    const netrova::TargetChoice choice = netrova::ChooseTarget(c.host, c.tracker);
    EXPECT_EQ(choice.kind, c.kind) << (c.tracker ? c.tracker : "(null)");
    if (c.kind != TargetKind::Unchanged) {
      EXPECT_EQ(choice.address, c.address);
    }
  }
}

// The host on 192.168.0.20 and 10.1.0.20: unicast within either /24.
TEST(TargetSelection, UnicastWithinTheSlash24OfAnyOwnAddress) {
  const uint32_t own[] = {0xC0A80014, 0x0A010014};
  struct Case {
    const char* tracker;
    size_t ownCount;
    netrova::TargetKind kind;
    uint32_t address;
  };
  using netrova::TargetKind;
  const Case cases[] = {
      {"10.1.0.168", 2, TargetKind::Unicast, 0x0A0100A8},
      {"192.168.0.168", 2, TargetKind::Unicast, 0xC0A800A8},
      {"10.1.1.168", 2, TargetKind::Broadcast, 0xFFFFFFFF},
      {"not an address", 2, TargetKind::Broadcast, 0xFFFFFFFF},
      {"10.1.0.168", 1, TargetKind::Broadcast, 0xFFFFFFFF}, // only the first address known
      {"10.1.0.168", 0, TargetKind::Unchanged, 0},
  };
  for (const Case& c : cases) {
    const netrova::TargetChoice choice = netrova::ChooseTarget(own, c.ownCount, c.tracker);
    EXPECT_EQ(choice.kind, c.kind) << c.tracker << " with " << c.ownCount << " own addresses";
    if (c.kind != TargetKind::Unchanged) {
      EXPECT_EQ(choice.address, c.address) << c.tracker;
    }
  }
}

// The DHCP flow probes .1 of the network the tracker shares with the host,
// else of the first address.
TEST(TargetSelection, GatewayToProbeFollowsTheTrackersNetwork) {
  const uint32_t own[] = {0xC0A80014, 0x0A010014}; // 192.168.0.20, 10.1.0.20
  struct Case {
    const char* tracker;
    size_t ownCount;
    uint32_t gateway;
  };
  const Case cases[] = {
      {"10.1.0.168", 2, 0x0A010001},    // 10.1.0.1
      {"192.168.0.168", 2, 0xC0A80001}, // 192.168.0.1
      {"172.16.5.9", 2, 0xC0A80001},    // no shared network: the first address's
      {"", 2, 0xC0A80001},
      {"10.1.0.168", 1, 0xC0A80001},
      {"10.1.0.168", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(netrova::GatewayToProbe(own, c.ownCount, c.tracker), c.gateway)
        << c.tracker << " with " << c.ownCount;
}

// What the user is told for each failed step: the start-up texts under
// "Socket client", the Winsock table under "Qev" (with the error icon), any
// other code as "Unknown error." without one, and nothing for the silent steps.
TEST(LinkMessages, EachFailedStepHasItsTextCaptionAndBox) {
  using netrova::LinkStep;
  struct Case {
    LinkStep step;
    int code;
    const char* text; // null: nothing is shown
    const char* caption;
    unsigned type;
  };
  const Case cases[] = {
      {LinkStep::StartSockets, 0, "Failed to start socket!", "Socket client", 0x0},
      {LinkStep::SocketVersion, 0, "Socket version 1.1 is not supported!", "Socket client", 0x0},
      {LinkStep::Bind, 10055, "No buffer space is available. The socket cannot be created.", "Qev", 0x10},
      {LinkStep::Send, 10024, "No more socket descriptors are available.", "Qev", 0x10},
      {LinkStep::SetBroadcast, 10050, "The network subsystem or the associated service provider has failed.",
       "Qev", 0x10},
      {LinkStep::SetReuseAddress, 10093,
       "A successful WSAStartup call must occur before using this function.", "Qev", 0x10},
      {LinkStep::Bind, 10048, "Unknown error.", "Qev", 0x0}, // address in use: not in the table
      {LinkStep::Send, 10060, "Unknown error.", "Qev", 0x0},
      {LinkStep::SetReceiveTimeout, -1, "Unknown error.", "Qev", 0x0},
      // No socket to be had: said with its reason, since a run whose start
      // failed sends nothing that could say it later.
      {LinkStep::CreateSocket, 10024, "No more socket descriptors are available.", "Qev", 0x10},
      {LinkStep::CreateSocket, 19, "Unknown error.", "Qev", 0x0}, // an errno with no Winsock code
      {LinkStep::CreateSocket, 0, nullptr, nullptr, 0},
      {LinkStep::StartReceiver, 0, nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    netrova::LinkMessage message{};
    const bool shown = netrova::MessageFor({c.step, c.code}, &message);
    ASSERT_EQ(shown, c.text != nullptr);
    if (!shown) continue;
    EXPECT_STREQ(message.text, c.text);
    EXPECT_STREQ(message.caption, c.caption);
    EXPECT_EQ(message.type, c.type);
  }
}

// A result keeps every failure of an operation in order, and is true only
// when there was none.
TEST(LinkMessages, AResultKeepsEveryFailureInOrder) {
  netrova::LinkResult result;
  EXPECT_TRUE(result);
  result.Add(netrova::LinkStep::SetBroadcast, 10050);
  result.Add(netrova::LinkResult(netrova::LinkStep::Send, 10065));
  EXPECT_FALSE(result);
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result.begin()[0].step, netrova::LinkStep::SetBroadcast);
  EXPECT_EQ(result.begin()[1].code, 10065);
  EXPECT_TRUE(result.Failed(netrova::LinkStep::Send));
  EXPECT_FALSE(result.Failed(netrova::LinkStep::Bind));
}

// One request sent out of several interfaces went out when any of them
// carried it; only when none did is it a failure, and then the first one.
TEST(LinkMessages, ABroadcastFailsOnlyWhenNoInterfaceCarriedIt) {
  struct Case {
    std::vector<int> sends; // the code of each interface's send, 0 where it went out
    int failure;            // the code of the result's failure, 0 for none
  };
  const Case cases[] = {
      {{0}, 0},         {{0, 0}, 0},
      {{10065, 0}, 0}, // the first interface went away; the second carried it
      {{0, 10022}, 0},  {{10050, 0, 10065}, 0},
      {{10051}, 10051}, {{10050, 10065}, 10050},
      {{}, 0},
  };
  for (const Case& c : cases) {
    const netrova::LinkResult result = netrova::BroadcastOutcome(c.sends.data(), c.sends.size());
    SCOPED_TRACE(testing::PrintToString(c.sends));
    if (c.failure == 0) {
      EXPECT_TRUE(result);
    } else {
      ASSERT_EQ(result.size(), 1u);
      EXPECT_EQ(result.begin()->step, netrova::LinkStep::Send);
      EXPECT_EQ(result.begin()->code, c.failure);
    }
  }
}

TEST(SockServer, AnEngineNeverStartedStopsAndClosesAtOnceAndHoldsTheEmptyRecord) {
  netrova::platform::Event reply;
  CSockServer engine(&reply);
  uint32_t serial = 99, status = 99;
  char address[16] = "garbage";
  ASSERT_TRUE(engine.GetTrackerInfo(&serial, address, &status));
  EXPECT_EQ(serial, 0u);
  EXPECT_STREQ(address, "");
  EXPECT_EQ(status, 1u);
  EXPECT_FALSE(engine.GetTrackerInfo(nullptr, address, &status));
  engine.StopReceiver();
  engine.StopReceiver();
  EXPECT_TRUE(engine.Close());
  EXPECT_TRUE(engine.Close());
  char host[16] = "x";
  engine.GetHostIp(host);
  EXPECT_STREQ(host, "");
  char probe[16] = "x";
  engine.GetProbeAddress("192.168.0.168", probe);
  EXPECT_STREQ(probe, "");
  EXPECT_FALSE(engine.LimitDiscoveryTo("192.168.0.20"));
  EXPECT_FALSE(reply.IsSet());
}

// An engine that hears what the socket's owner offers it: a consumer that
// falls behind by more than the queue holds loses the oldest replies, never
// the latest, and the reply event stays set while any waits.
TEST(SockServer, OfferedRepliesBeyondTheQueueDropTheOldest) {
  netrova::platform::Event reply;
  CSockServer engine(&reply);
  const uint32_t offered = uint32_t(CSockServer::kOfferedCapacity) + 3;
  for (uint32_t serial = 1; serial <= offered; ++serial)
    engine.Offer(serial, netrova::Ipv4Address(0xC0A800A8), 1);
  EXPECT_TRUE(reply.IsSet());
  EXPECT_EQ(engine.OffersDropped(), 3u);
  uint32_t serial = 0, status = 0, last = 0;
  netrova::Ipv4Address address;
  ASSERT_TRUE(engine.TakeTracker(&serial, &address, &status));
  EXPECT_EQ(serial, 4u);
  EXPECT_EQ(address.Number(), 0xC0A800A8u);
  size_t taken = 1;
  while (engine.TakeTracker(&last, &address, &status)) ++taken;
  EXPECT_EQ(taken, CSockServer::kOfferedCapacity);
  EXPECT_EQ(last, offered);
  EXPECT_FALSE(reply.IsSet());
}

TEST(SockServer, ByteSumIsTheDatagramChecksumHelper) { EXPECT_EQ(CSockServer::ByteSum(0x5085F09A), 607u); }

} // namespace
