// tracker-sim obeys the network-setting command for real: after a static
// command it answers from its new address only (and the other trackers of
// its namespace from theirs), after a DHCP command from
// the address the LAN's server leased, or from its fallback address when no
// server answers. Each test runs in the LAN that its CTest entry builds.
#include "link/datagram.h"
#include "tests/support/sandbox.h"
#include "tests/support/udp_socket.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace netrova {
namespace {

constexpr uint32_t kHost = 0xC0A80014; // 192.168.0.20
constexpr uint32_t kSerial = 70001;

uint32_t Ip(const char* text) { return AddressNumberFromText(text); }

std::string Text(uint32_t address) {
  char text[kAddressTextSize];
  AddressNumberToText(address, text);
  return text;
}

// Accepted replies of one discovery round: address -> serial.
using Answers = std::map<uint32_t, uint32_t>;

class Host {
 public:
  bool Open() { return socket_.Open(kTrackerPort); }
  const std::string& error() const { return socket_.error(); }

  Answers Discover() {
    uint8_t request[kRequestSize];
    BuildDiscoveryRequest(request, sizeof request);
    Answers answers;
    if (!socket_.SendTo(0xFFFFFFFF, kTrackerPort, request, sizeof request)) return answers;
    for (const test::Datagram& d : test::ReceiveFor(socket_, 500)) {
      ReplyFields fields;
      if (AcceptReply(d.bytes.data(), d.bytes.size(), d.sender, kHost, &fields) == ReplyVerdict::Accepted)
        answers[d.sender] = fields.serial;
    }
    return answers;
  }

  // Discovery rounds until one is answered by a tracker with `serial` from an
  // address other than `old_address` (bounded: the DHCP client gives up
  // within a few seconds); then the answers of one more, fresh round.
  Answers DiscoverAfterMove(uint32_t serial, uint32_t old_address) {
    for (int round = 0; round < 30; ++round) {
      for (const auto& [address, s] : Discover())
        if (s == serial && address != old_address) return Discover();
    }
    return Answers();
  }

  void Broadcast(const uint8_t* data, size_t length) {
    ASSERT_TRUE(socket_.SendTo(0xFFFFFFFF, kTrackerPort, data, length)) << socket_.error();
  }

 private:
  test::UdpSocket socket_;
};

std::string CommandLine(const uint8_t* command) {
  return "from 192.168.0.20:40975 len 32 hex " + test::HexText(command, kCommandSize);
}

// Adds a tracker namespace to the running LAN; returns its log path.
std::string AddTracker(const std::string& args) {
  const std::string command =
      test::Env("NETROVA_SANDBOX_LAN") + " tracker " + test::Env("NETROVA_LAN") + " '" + args + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
  if (!out) return std::string();
  char line[512] = {};
  if (std::fgets(line, sizeof line, out.get()) == nullptr) return std::string();
  std::string path(line);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

TEST(SimCommand, StaticCommandMovesTheTrackerToItsNewAddress) {
  const std::string log = AddTracker("--address 192.168.0.168/24 --serial 70001");
  ASSERT_FALSE(log.empty());
  Host host;
  ASSERT_TRUE(host.Open()) << host.error();
  ASSERT_EQ(host.Discover(), (Answers{{Ip("192.168.0.168"), kSerial}}));

  uint8_t other[kCommandSize];
  BuildStaticCommand(other, sizeof other, kSerial + 1, Ip("192.168.0.99"), Ip("255.255.255.0"),
                     Ip("192.168.0.1"));
  host.Broadcast(other, sizeof other);
  uint8_t command[kCommandSize];
  BuildStaticCommand(command, sizeof command, kSerial, Ip("192.168.0.77"), Ip("255.255.255.0"),
                     Ip("192.168.0.1"));
  host.Broadcast(command, sizeof command);

  EXPECT_EQ(host.DiscoverAfterMove(kSerial, Ip("192.168.0.168")), (Answers{{Ip("192.168.0.77"), kSerial}}));
  EXPECT_TRUE(test::HasLine(log, CommandLine(other)));
  EXPECT_TRUE(test::HasLine(log, "ignored command for serial 70002"));
  EXPECT_TRUE(test::HasLine(log, CommandLine(command)));
  EXPECT_TRUE(test::HasLine(log, "static 192.168.0.77/24 gw 192.168.0.1"));
}

// Six trackers on one interface: the first address of a range is the one
// the others on its subnet hang on, and moving its tracker must not take
// them away.
TEST(SimCommand, StaticCommandMovesTheFirstOfARangeAndTheOthersStay) {
  const std::string log = AddTracker("--addresses 192.168.0.100/24+6 --serial 80000 --serial-step 1");
  ASSERT_FALSE(log.empty());
  Host host;
  ASSERT_TRUE(host.Open()) << host.error();
  Answers range;
  for (uint32_t i = 0; i < 6; ++i) range[Ip("192.168.0.100") + i] = 80000 + i;
  ASSERT_EQ(host.Discover(), range);

  uint8_t command[kCommandSize];
  BuildStaticCommand(command, sizeof command, 80000, Ip("192.168.0.77"), Ip("255.255.255.0"),
                     Ip("192.168.0.1"));
  host.Broadcast(command, sizeof command);

  Answers moved = range;
  moved.erase(Ip("192.168.0.100"));
  moved[Ip("192.168.0.77")] = 80000;
  EXPECT_EQ(host.DiscoverAfterMove(80000, Ip("192.168.0.100")), moved);
  EXPECT_TRUE(test::HasLine(log, "static 192.168.0.77/24 gw 192.168.0.1"));
}

// The tracker of these LANs: 192.168.0.68 (outside the DHCP server's pool, so
// that a lease is always a new address), serial 70001, fallback 192.168.0.250/24.
struct DhcpOutcome {
  uint32_t address = 0;
  std::string log;
  std::string action; // the simulator's log line for what it did
};

DhcpOutcome SendDhcpCommand() {
  DhcpOutcome outcome;
  outcome.log = test::TrackerLogFor("192.168.0.68");
  Host host;
  EXPECT_TRUE(host.Open()) << host.error();
  EXPECT_EQ(host.Discover(), (Answers{{Ip("192.168.0.68"), kSerial}}));
  uint8_t command[kCommandSize];
  BuildDhcpCommand(command, sizeof command, kSerial);
  host.Broadcast(command, sizeof command);
  Answers after = host.DiscoverAfterMove(kSerial, Ip("192.168.0.68"));
  EXPECT_EQ(after.size(), 1u) << "the tracker answers from exactly one address";
  EXPECT_EQ(after.count(Ip("192.168.0.68")), 0u) << "the old address is gone";
  if (!after.empty()) outcome.address = after.begin()->first;
  EXPECT_TRUE(test::HasLine(outcome.log, CommandLine(command)));
  for (const std::string& line : test::ReadLines(outcome.log))
    if (line.rfind("dhcp lease", 0) == 0 || line.rfind("dhcp fallback", 0) == 0) outcome.action = line;
  return outcome;
}

TEST(SimCommand, DhcpLeaseComesFromTheLansServer) {
  DhcpOutcome outcome = SendDhcpCommand();
  EXPECT_GE(outcome.address, Ip("192.168.0.100"));
  EXPECT_LE(outcome.address, Ip("192.168.0.199"));
  EXPECT_EQ(outcome.action, "dhcp lease " + Text(outcome.address) + "/24 gw 192.168.0.1");
}

TEST(SimCommand, DhcpFallbackWithoutServer) {
  DhcpOutcome outcome = SendDhcpCommand();
  EXPECT_EQ(Text(outcome.address), "192.168.0.250");
  EXPECT_EQ(outcome.action, "dhcp fallback 192.168.0.250/24 gw none");
}

} // namespace
} // namespace netrova
