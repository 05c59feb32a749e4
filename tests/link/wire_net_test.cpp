// The wire format across a real LAN: the host broadcasts the discovery
// request built by link/ and judges what the simulated trackers send back
// with link's acceptance rules. Runs natively and as a Windows program under
// Wine, in the LAN that tests/sandbox.cmake describes:
//   192.168.0.168           serial 70001, status 1
//   192.168.0.100 to .102   serials 80000, 80010, 80020, status 0x2A
//   192.168.0.201 to .208   one malformed kind each (serial = last octet)
//   192.168.0.209           answers twice; 192.168.0.210 stays silent
#include "link/datagram.h"
#include "tests/support/sandbox.h"
#include "tests/support/udp_socket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace netrova {
namespace {

using test::Datagram;

constexpr uint32_t kHost = 0xC0A80014; // 192.168.0.20

uint32_t Ip(const char* text) { return AddressNumberFromText(text); }

std::string Text(uint32_t address) {
  char text[kAddressTextSize];
  AddressNumberToText(address, text);
  return text;
}

ReplyVerdict Judge(const Datagram& d, ReplyFields* fields = nullptr) {
  return AcceptReply(d.bytes.data(), d.bytes.size(), d.sender, kHost, fields);
}

// One discovery round for the whole suite: every tracker hears the same request.
class WireNet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    socket_ = std::make_unique<test::UdpSocket>();
    if (!socket_->Open(kTrackerPort)) return;
    uint8_t request[kRequestSize];
    BuildDiscoveryRequest(request, sizeof request);
    if (!socket_->SendTo(0xFFFFFFFF, kTrackerPort, request, sizeof request)) return;
    heard_ = test::ReceiveFor(*socket_, 1500);
    ready_ = true;
  }
  static void TearDownTestSuite() { socket_.reset(); }

  void SetUp() override { ASSERT_TRUE(ready_) << "discovery round failed: " << socket_->error(); }

  static std::vector<Datagram> From(uint32_t address) {
    std::vector<Datagram> found;
    for (const Datagram& d : heard_)
      if (d.sender == address) found.push_back(d);
    return found;
  }

  static std::unique_ptr<test::UdpSocket> socket_;
  static std::vector<Datagram> heard_;
  static bool ready_;
};

std::unique_ptr<test::UdpSocket> WireNet::socket_;
std::vector<Datagram> WireNet::heard_;
bool WireNet::ready_ = false;

TEST_F(WireNet, TrackerReplyIsAcceptedWithItsSerialStatusAndAddress) {
  auto replies = From(Ip("192.168.0.168"));
  ASSERT_EQ(replies.size(), 1u);
  ReplyFields fields;
  ASSERT_EQ(Judge(replies[0], &fields), ReplyVerdict::Accepted);
  EXPECT_EQ(fields.serial, 70001u);
  EXPECT_EQ(fields.status, 1u);
  EXPECT_EQ(Text(replies[0].sender), "192.168.0.168");
}

TEST_F(WireNet, OwnBroadcastIsHeardAgainAndRejected) {
  auto own = From(kHost);
  ASSERT_EQ(own.size(), 1u);
  uint8_t request[kRequestSize];
  BuildDiscoveryRequest(request, sizeof request);
  EXPECT_EQ(own[0].bytes, std::vector<uint8_t>(request, request + sizeof request));
  EXPECT_EQ(own[0].port, kTrackerPort);
  // 16 bytes: the length rule drops it before the own-address rule is reached.
  EXPECT_EQ(Judge(own[0]), ReplyVerdict::TooShort);
}

TEST_F(WireNet, EveryAddressOfATrackerAnswersWithItsOwnSerial) {
  const struct {
    const char* address;
    uint32_t serial;
  } kCases[] = {{"192.168.0.100", 80000}, {"192.168.0.101", 80010}, {"192.168.0.102", 80020}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.address);
    auto replies = From(Ip(c.address));
    ASSERT_EQ(replies.size(), 1u);
    ReplyFields fields;
    ASSERT_EQ(Judge(replies[0], &fields), ReplyVerdict::Accepted);
    EXPECT_EQ(fields.serial, c.serial);
    EXPECT_EQ(fields.status, 0x2Au);
  }
}

TEST_F(WireNet, EachMalformedReplyGetsItsVerdict) {
  const struct {
    const char* address;
    const char* fault;
    size_t length;
    ReplyVerdict verdict;
  } kCases[] = {
      {"192.168.0.201", "too-short", 24, ReplyVerdict::TooShort},
      {"192.168.0.202", "no-start", 28, ReplyVerdict::NoStartMarker},
      {"192.168.0.203", "no-end", 28, ReplyVerdict::NoEndMarker},
      {"192.168.0.204", "trailing-garbage", 32, ReplyVerdict::NoEndMarker},
      {"192.168.0.205", "not-a-reply", 28, ReplyVerdict::NotAReply},
      {"192.168.0.206", "bad-checksum", 28, ReplyVerdict::BadChecksum},
      {"192.168.0.207", "checksum-high-byte", 28, ReplyVerdict::BadChecksum},
      {"192.168.0.208", "extra-valid32", 32, ReplyVerdict::Accepted},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.address) + " " + c.fault);
    auto replies = From(Ip(c.address));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes.size(), c.length);
    ReplyFields fields;
    EXPECT_EQ(VerdictName(Judge(replies[0], &fields)), std::string(VerdictName(c.verdict)));
    if (c.verdict == ReplyVerdict::Accepted) {
      EXPECT_EQ(fields.serial, 208u);
    }
  }
}

TEST_F(WireNet, DoubleAnswerIsTwoRepliesAndSilenceIsNone) {
  auto twice = From(Ip("192.168.0.209"));
  ASSERT_EQ(twice.size(), 2u);
  for (const Datagram& d : twice) EXPECT_EQ(Judge(d), ReplyVerdict::Accepted);

  EXPECT_TRUE(From(Ip("192.168.0.210")).empty());
  // It did hear the request and chose not to answer.
  const std::string log = test::TrackerLogFor("192.168.0.210");
  ASSERT_FALSE(log.empty());
  uint8_t request[kRequestSize];
  BuildDiscoveryRequest(request, sizeof request);
  EXPECT_TRUE(
      test::HasLine(log, "from 192.168.0.20:40975 len 16 hex " + test::HexText(request, sizeof request)));
  EXPECT_TRUE(test::HasLine(log, "silent: no answer to 192.168.0.20:40975"));
}

} // namespace
} // namespace netrova
