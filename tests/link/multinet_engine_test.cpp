// The socket engine on a host with two networks, in the LANs that
// CMakeLists.txt describes: replies from any own address are dropped, a
// network-setting command to a tracker of the second network goes to it alone,
// and an interface gone down is left out while the others carry the request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "link/datagram.h"
#include "link/sock_server.h"
#include "platform/event.h"
#include "platform/sockets.h"
#include "tests/support/sandbox.h"

namespace {

using netrova::platform::Event;

constexpr uint32_t kWaitMs = 10000; // a bound against hanging, never a pace

// A discovery reply as a tracker sends it, with `serial` and status 7.
std::vector<uint8_t> Reply(uint32_t serial) {
  std::vector<uint8_t> r(netrova::kReplySize, 0);
  netrova::WriteWordLE(&r[0], netrova::kFrameStart);
  netrova::WriteWordLE(&r[4], 0x0086009A);
  netrova::WriteWordLE(&r[8], 7);
  netrova::WriteWordLE(&r[16], serial);
  uint32_t sum = 0;
  for (size_t i = 4; i < 20; ++i) sum += r[i];
  netrova::WriteWordLE(&r[20], sum);
  netrova::WriteWordLE(&r[24], netrova::kFrameEnd);
  return r;
}

// Sends a reply from `from` (dotted) to the engine's port on `to`.
bool SendReplyFrom(const char* from, const char* to, uint32_t serial) {
  netrova::platform::Socket socket = netrova::platform::Socket::Open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const std::vector<uint8_t> reply = Reply(serial);
  return socket.Valid() && socket.Bind(netrova::AddressNumberFromText(from), 0) &&
         socket.SendTo(reply.data(), reply.size(), netrova::AddressNumberFromText(to), netrova::kTrackerPort);
}

// Takes records until every address of `wanted` has answered; the addresses
// seen, in order. Stops early when no record comes within kWaitMs.
std::vector<std::string> TakeUntil(CSockServer& engine, Event& reply, std::set<std::string> wanted) {
  std::vector<std::string> seen;
  while (!wanted.empty()) {
    Event* ready = &reply;
    if (netrova::platform::WaitAny(&ready, 1, kWaitMs) != 0) break;
    uint32_t serial = 0, status = 0;
    char address[CSockServer::kTextSize];
    engine.TakeTrackerInfo(&serial, address, &status);
    seen.push_back(address);
    wanted.erase(address);
  }
  return seen;
}

// The lines of the log of the tracker at `address` that record a datagram
// of `length` bytes.
std::vector<std::string> DatagramsHeardBy(const std::string& address, size_t length) {
  std::vector<std::string> found;
  const std::string needle = " len " + std::to_string(length) + " hex ";
  for (const std::string& line : netrova::test::ReadLines(netrova::test::TrackerLogFor(address)))
    if (line.rfind("from ", 0) == 0 && line.find(needle) != std::string::npos) found.push_back(line);
  return found;
}

class Engine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine_.Start()); }
  void TearDown() override {
    engine_.StopReceiver();
    engine_.Close();
  }
  Event reply_;
  CSockServer engine_{&reply_};
};

// LAN for the Engine cases: host 192.168.0.20/24 (eth0) and 10.1.0.20/24
// (eth1); tracker 1001 at 192.168.0.168; 2001 at 10.1.0.168; 2002 at 10.1.0.169.

// Loopback is no address of ours, so the reply from 127.0.0.1, sent last,
// is the one the engine takes; the two before it came from our own addresses.
TEST_F(Engine, AReplyFromEitherOwnAddressIsDropped) {
  ASSERT_TRUE(SendReplyFrom("192.168.0.20", "192.168.0.20", 11));
  ASSERT_TRUE(SendReplyFrom("10.1.0.20", "10.1.0.20", 22));
  ASSERT_TRUE(SendReplyFrom("127.0.0.1", "127.0.0.1", 33));
  Event* ready = &reply_;
  ASSERT_EQ(netrova::platform::WaitAny(&ready, 1, kWaitMs), 0) << "not even the loopback reply was taken";
  uint32_t serial = 0, status = 0;
  char address[CSockServer::kTextSize];
  ASSERT_TRUE(engine_.TakeTrackerInfo(&serial, address, &status));
  EXPECT_EQ(serial, 33u);
  EXPECT_STREQ(address, "127.0.0.1");
  EXPECT_FALSE(reply_.IsSet()) << "another reply waits";
}

// Unicast through the second network: the tracker at 10.1.0.168 hears the
// command, its neighbour 10.1.0.169 and the first network do not (a broadcast
// would have reached one of them). The discovery after it is the fence: a
// tracker that answers it has logged every datagram sent to it before.
TEST_F(Engine, ACommandForATrackerOfTheSecondNetworkGoesToItAlone) {
  char host[CSockServer::kTextSize], probe[CSockServer::kTextSize];
  engine_.GetHostIp(host);
  EXPECT_STREQ(host, "192.168.0.20");
  engine_.GetProbeAddress("10.1.0.168", probe);
  EXPECT_STREQ(probe, "10.1.0.1");
  engine_.GetProbeAddress("192.168.0.168", probe);
  EXPECT_STREQ(probe, "192.168.0.1");

  engine_.SelectTarget("10.1.0.168");
  ASSERT_TRUE(engine_.SendDhcp(9999)); // a serial nobody has: the tracker only logs it
  ASSERT_TRUE(engine_.SendDiscovery());
  const std::vector<std::string> seen =
      TakeUntil(engine_, reply_, {"192.168.0.168", "10.1.0.168", "10.1.0.169"});
  ASSERT_EQ(std::set<std::string>(seen.begin(), seen.end()),
            (std::set<std::string>{"192.168.0.168", "10.1.0.168", "10.1.0.169"}));

  uint8_t command[netrova::kCommandSize];
  netrova::BuildDhcpCommand(command, sizeof command, 9999);
  const std::string expected =
      "from 10.1.0.20:40975 len 32 hex " + netrova::test::HexText(command, sizeof command);
  EXPECT_EQ(DatagramsHeardBy("10.1.0.168", 32), std::vector<std::string>{expected});
  EXPECT_TRUE(DatagramsHeardBy("10.1.0.169", 32).empty());
  EXPECT_TRUE(DatagramsHeardBy("192.168.0.168", 32).empty());
}

// Another LAN: the same trackers and one more, 172.16.5.5 on the second
// network, outside every /24 of the host. A command for it goes by broadcast,
// out of both interfaces as the discovery request does, so the tracker heard
// through the second network hears it too (one broadcast by the default route
// would reach the first network only).
TEST_F(Engine, ABroadcastCommandLeavesThroughEveryInterface) {
  engine_.SelectTarget("172.16.5.5");
  ASSERT_TRUE(engine_.SendDhcp(9999)); // a serial nobody has: the trackers only log it
  ASSERT_TRUE(engine_.SendDiscovery());
  const std::vector<std::string> seen = TakeUntil(engine_, reply_, {"192.168.0.168", "172.16.5.5"});
  const std::set<std::string> answered(seen.begin(), seen.end());
  ASSERT_EQ(answered.count("192.168.0.168") + answered.count("172.16.5.5"), 2u) << "a tracker did not answer";

  uint8_t command[netrova::kCommandSize];
  netrova::BuildDhcpCommand(command, sizeof command, 9999);
  const std::string hex = " len 32 hex " + netrova::test::HexText(command, sizeof command);
  EXPECT_EQ(DatagramsHeardBy("172.16.5.5", 32), std::vector<std::string>{"from 10.1.0.20:40975" + hex});
  EXPECT_EQ(DatagramsHeardBy("192.168.0.168", 32), std::vector<std::string>{"from 192.168.0.20:40975" + hex});
}

// Another LAN, the same trackers; native only: the tests take eth0 down
// with ip(8), which a Windows program under Wine cannot run.

// A discovery kept to eth0 once eth0 has gone down fails, and leaves through
// no other interface instead.
TEST_F(Engine, AFailedInterfaceAskedForAloneFailsAndNoOtherSends) {
  ASSERT_TRUE(engine_.LimitDiscoveryTo("192.168.0.20"));
  ASSERT_EQ(std::system("ip link set eth0 down"), 0);
  const netrova::LinkResult sent = engine_.SendDiscovery();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.begin()->code, netrova::platform::wsa::kAddressNotAvailable);
  Event* ready = &reply_;
  EXPECT_EQ(netrova::platform::WaitAny(&ready, 1, 1500), netrova::platform::kWaitTimedOut)
      << "the request left through eth1";
  ASSERT_EQ(std::system("ip link set eth0 up"), 0);
}

// The interfaces are read at each discovery: eth0, down since the engine
// started, is left out, and eth1 carries the request, which is no failure.
TEST_F(Engine, AFailedInterfaceIsLeftOutAndTheOtherCarriesTheRequest) {
  ASSERT_EQ(std::system("ip link set eth0 down"), 0);
  EXPECT_TRUE(engine_.SendDiscovery());
  const std::vector<std::string> seen = TakeUntil(engine_, reply_, {"10.1.0.168", "10.1.0.169"});
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()),
            (std::set<std::string>{"10.1.0.168", "10.1.0.169"}));
  ASSERT_EQ(std::system("ip link set eth0 up"), 0);
}

} // namespace
