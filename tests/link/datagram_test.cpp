// Golden bytes of the three datagrams we send and the rules by which a
// received datagram counts as a discovery reply.
#include "link/datagram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace netrova {
namespace {

using Bytes = std::vector<uint8_t>;

// 192.168.0.20, the host in the examples, and a tracker beside it.
constexpr uint32_t kHost = 0xC0A80014;
constexpr uint32_t kTracker = 0xC0A800A8;

TEST(Datagram, DiscoveryRequestIsAlwaysTheSameSixteenBytes) {
  const Bytes expected = {
      0x80, 0x80, 0x80, 0x80, // frame start
      0x9A, 0xF0, 0x85, 0x50, // command 0x5085F09A
      0x5F, 0x02, 0x00, 0x00, // checksum 607
      0x81, 0x81, 0x81, 0x81, // frame end
  };
  uint8_t out[kRequestSize];
  ASSERT_EQ(BuildDiscoveryRequest(out, sizeof out), kRequestSize);
  EXPECT_EQ(Bytes(out, out + sizeof out), expected);
}

TEST(Datagram, DhcpCommandForSerial70001) {
  const Bytes expected = {
      0x80, 0x80, 0x80, 0x80, // frame start
      0x9A, 0x00, 0x84, 0xFF, // command 0xFF84009A
      0x71, 0x11, 0x01, 0x00, // serial 70001
      0xFD, 0xFF, 0xFF, 0xFF, // address 255.255.255.253
      0xFD, 0xFF, 0xFF, 0xFF, // mask 255.255.255.253
      0xFD, 0xFF, 0xFF, 0xFF, // gateway 255.255.255.253
      0x8E, 0x0E, 0x00, 0x00, // checksum 3726 = 3595 + 131
      0x81, 0x81, 0x81, 0x81, // frame end
  };
  uint8_t out[kCommandSize];
  ASSERT_EQ(BuildDhcpCommand(out, sizeof out, 70001), kCommandSize);
  EXPECT_EQ(Bytes(out, out + sizeof out), expected);
}

TEST(Datagram, StaticCommandForSerial70001) {
  const Bytes expected = {
      0x80, 0x80, 0x80, 0x80, // frame start
      0x9A, 0x00, 0x84, 0xFF, // command 0xFF84009A
      0x71, 0x11, 0x01, 0x00, // serial 70001
      0x32, 0x01, 0xA8, 0xC0, // address 192.168.1.50
      0x00, 0xFF, 0xFF, 0xFF, // mask 255.255.255.0
      0x01, 0x01, 0xA8, 0xC0, // gateway 192.168.1.1
      0xA2, 0x08, 0x00, 0x00, // checksum 2210
      0x81, 0x81, 0x81, 0x81, // frame end
  };
  uint8_t out[kCommandSize];
  ASSERT_EQ(BuildStaticCommand(out, sizeof out, 70001, AddressNumberFromText("192.168.1.50"),
                               AddressNumberFromText("255.255.255.0"), AddressNumberFromText("192.168.1.1")),
            kCommandSize);
  EXPECT_EQ(Bytes(out, out + sizeof out), expected);
}

TEST(Datagram, DhcpChecksumIs3595PlusTheSerialsByteSum) {
  for (uint32_t serial : {0u, 1u, 70001u, 0xFFFFFFFFu, 0x12345678u}) {
    uint8_t out[kCommandSize];
    ASSERT_EQ(BuildDhcpCommand(out, sizeof out, serial), kCommandSize);
    EXPECT_EQ(ReadWordLE(out + 24), 3595 + ByteSum(serial)) << serial;
    for (size_t at : {12, 16, 20}) EXPECT_EQ(ReadWordLE(out + at), kDhcpSentinel);
  }
}

TEST(Datagram, BuildersRefuseASmallBufferAndWriteNothing) {
  uint8_t out[kCommandSize];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(BuildDiscoveryRequest(out, kRequestSize - 1), 0u);
  EXPECT_EQ(BuildDhcpCommand(out, kCommandSize - 1, 1), 0u);
  EXPECT_EQ(BuildStaticCommand(nullptr, kCommandSize, 1, 2, 3, 4), 0u);
  for (uint8_t b : out) EXPECT_EQ(b, 0xEE);
}

TEST(Datagram, ByteSum) {
  EXPECT_EQ(ByteSum(0), 0u);
  EXPECT_EQ(ByteSum(0xFFFFFFFF), 1020u);
  EXPECT_EQ(ByteSum(kDiscoveryCommand), 607u);
  EXPECT_EQ(ByteSum(kDhcpSentinel), 1018u);
  EXPECT_EQ(ByteSum(70001), 131u);
}

// A well-formed 28-byte reply: status 0x01020304, serial 70001.
Bytes Reply() {
  Bytes r = {
      0x80, 0x80, 0x80, 0x80, // frame start
      0x9A, 0x00, 0x86, 0x00, // reply command: byte 4 is 9A, byte 6 is 86
      0x04, 0x03, 0x02, 0x01, // status word
      0xAA, 0xBB, 0xCC, 0xDD, // ignored word
      0x71, 0x11, 0x01, 0x00, // serial 70001
      0xBB, 0x04, 0x00, 0x00, // checksum 1211: the sum of bytes 4 to 19
      0x81, 0x81, 0x81, 0x81, // frame end
  };
  return r;
}

Bytes WithChecksum(Bytes r) {
  uint32_t sum = 0;
  for (size_t i = 4; i < 20; ++i) sum += r[i];
  WriteWordLE(&r[20], sum);
  return r;
}

struct AcceptCase {
  const char* name;
  Bytes data;
  uint32_t sender;
  std::optional<uint32_t> own;
  ReplyVerdict verdict;
};

std::vector<AcceptCase> AcceptCases() {
  std::vector<AcceptCase> cases;
  cases.push_back({"well-formed reply", Reply(), kTracker, kHost, ReplyVerdict::Accepted});
  cases.push_back({"no host address drops nothing", Reply(), kHost, std::nullopt, ReplyVerdict::Accepted});
  cases.push_back({"from our own address", Reply(), kHost, kHost, ReplyVerdict::FromOwnAddress});

  Bytes any57 = Reply();
  any57[5] = 0xFF;
  any57[7] = 0x13;
  cases.push_back({"any bytes 5 and 7", WithChecksum(any57), kTracker, kHost, ReplyVerdict::Accepted});

  uint8_t request[kRequestSize];
  BuildDiscoveryRequest(request, sizeof request);
  cases.push_back({"our own request heard again (too short)", Bytes(request, request + sizeof request),
                   kTracker, kHost, ReplyVerdict::TooShort});
  uint8_t command[kCommandSize];
  BuildDhcpCommand(command, sizeof command, 70001);
  cases.push_back({"a network-setting command (byte 6 is 84)", Bytes(command, command + sizeof command),
                   kTracker, kHost, ReplyVerdict::NotAReply});

  Bytes shortened = Reply();
  shortened.erase(shortened.begin() + 20, shortened.begin() + 24); // 24 bytes, still framed
  cases.push_back({"framed 24 bytes", shortened, kTracker, kHost, ReplyVerdict::TooShort});
  cases.push_back({"8 bytes", Bytes{0x80, 0x80, 0x80, 0x80, 0x81, 0x81, 0x81, 0x81}, kTracker, kHost,
                   ReplyVerdict::TooShort});
  cases.push_back({"empty", Bytes{}, kTracker, kHost, ReplyVerdict::TooShort});

  Bytes oversized = Reply();
  oversized.insert(oversized.begin() + 24, kMaxDatagram, 0x00);
  cases.push_back({"longer than the receive buffer", oversized, kTracker, kHost, ReplyVerdict::TooLong});

  Bytes noStart = Reply();
  noStart[0] = 0x00;
  cases.push_back({"no start marker", noStart, kTracker, kHost, ReplyVerdict::NoStartMarker});
  Bytes noEnd = Reply();
  noEnd[27] = 0x80;
  cases.push_back({"no end marker", noEnd, kTracker, kHost, ReplyVerdict::NoEndMarker});

  Bytes trailing = Reply();
  trailing.insert(trailing.end(), {0x01, 0x02, 0x03, 0x04});
  cases.push_back(
      {"trailing bytes not ending in the marker", trailing, kTracker, kHost, ReplyVerdict::NoEndMarker});
  Bytes marker32 = Reply();
  marker32.insert(marker32.begin() + 24, {0x11, 0x22, 0x33, 0x44}); // word at 24 ignored
  cases.push_back({"32 bytes, end marker at 28", marker32, kTracker, kHost, ReplyVerdict::Accepted});

  Bytes not9A = Reply();
  not9A[4] = 0x9B;
  cases.push_back({"byte 4 not 9A", WithChecksum(not9A), kTracker, kHost, ReplyVerdict::NotAReply});
  Bytes not86 = Reply();
  not86[6] = 0x85;
  cases.push_back({"byte 6 not 86", WithChecksum(not86), kTracker, kHost, ReplyVerdict::NotAReply});

  Bytes badSum = Reply();
  badSum[20] ^= 0x01;
  cases.push_back({"checksum off by one", badSum, kTracker, kHost, ReplyVerdict::BadChecksum});
  Bytes highSum = Reply();
  highSum[22] = 0x01; // no 16 bytes can sum to this
  cases.push_back({"checksum with a high byte", highSum, kTracker, kHost, ReplyVerdict::BadChecksum});
  Bytes payloadChanged = Reply();
  payloadChanged[12] ^= 0xFF; // the ignored word still counts in the checksum
  cases.push_back(
      {"ignored word altered after summing", payloadChanged, kTracker, kHost, ReplyVerdict::BadChecksum});
  return cases;
}

TEST(Datagram, AcceptanceRules) {
  for (const AcceptCase& c : AcceptCases()) {
    ReplyFields fields{0xDEAD, 0xBEEF};
    const ReplyVerdict verdict = AcceptReply(c.data.data(), c.data.size(), c.sender, c.own, &fields);
    EXPECT_EQ(verdict, c.verdict) << c.name << ": got " << VerdictName(verdict);
    if (verdict == ReplyVerdict::Accepted) {
      EXPECT_EQ(fields.serial, 70001u) << c.name;
      EXPECT_EQ(fields.status, 0x01020304u) << c.name;
    } else {
      EXPECT_EQ(fields.serial, 0xDEADu) << c.name << ": a rejected datagram must not touch the record";
      EXPECT_EQ(fields.status, 0xBEEFu) << c.name;
    }
  }
}

// A host on several networks drops a reply from any of its own addresses.
TEST(Datagram, AReplyFromAnyOwnAddressIsDropped) {
  const uint32_t own[] = {kHost, 0x0A010014}; // 192.168.0.20 and 10.1.0.20
  struct Case {
    const char* name;
    uint32_t sender;
    size_t ownCount;
    ReplyVerdict verdict;
  };
  const Case cases[] = {
      {"the first own address", kHost, 2, ReplyVerdict::FromOwnAddress},
      {"the second own address", 0x0A010014, 2, ReplyVerdict::FromOwnAddress},
      {"a tracker beside the second address", 0x0A0100A8, 2, ReplyVerdict::Accepted},
      {"a tracker beside the first address", kTracker, 2, ReplyVerdict::Accepted},
      {"the second address when only the first is known", 0x0A010014, 1, ReplyVerdict::Accepted},
      {"no own address drops nothing", kHost, 0, ReplyVerdict::Accepted},
  };
  const Bytes reply = Reply();
  for (const Case& c : cases)
    EXPECT_EQ(AcceptReply(reply.data(), reply.size(), c.sender, own, c.ownCount, nullptr), c.verdict)
        << c.name;
  EXPECT_EQ(AcceptReply(reply.data(), reply.size(), kHost, nullptr, 2, nullptr), ReplyVerdict::Accepted);
}

TEST(Datagram, NullDataIsRejected) {
  EXPECT_EQ(AcceptReply(nullptr, 28, kTracker, kHost, nullptr), ReplyVerdict::TooShort);
}

struct ConversionCase {
  const char* text;
  uint32_t number;
};

TEST(Datagram, AddressNumberFromTextParsesLikeInetAddr) {
  const ConversionCase cases[] = {
      {"192.168.1.50", 0xC0A80132},
      {"255.255.255.0", 0xFFFFFF00},
      {"255.255.255.253", kDhcpSentinel},
      {"0.0.0.0", 0},
      {"10.0.0.7", 0x0A000007},
      {"192.168.0.01", 0xC0A80001}, // octal part, same address
      {"0x7f.1", 0x7F000001},       // two parts: the last fills three bytes
      {"10.1.2", 0x0A010002},
      {"3232235777", 0xC0A80101}, // one part
      {"010.0.0.1", 0x08000001},
      {"1.2.3.4 ", 0x01020304}, // trailing white space ends the text
      {"255.255.255.255", kAddressNone},
      {"", kAddressNone},
      {"abc", kAddressNone},
      {"1.2.3.4.5", kAddressNone},
      {"256.1.1.1", kAddressNone},
      {"1.2.3.256", kAddressNone},
      {"1..2.3", kAddressNone},
      {"1.2.3.", kAddressNone},
      {"09.1.1.1", kAddressNone}, // 9 is no octal digit
      {"0x", kAddressNone},
      {"1.2.3.4x", kAddressNone},
      {"99999999999", kAddressNone},
  };
  for (const ConversionCase& c : cases) EXPECT_EQ(AddressNumberFromText(c.text), c.number) << c.text;
  EXPECT_EQ(AddressNumberFromText(nullptr), kAddressNone);
}

TEST(Datagram, AddressNumberToTextGivesDottedDecimal) {
  const ConversionCase cases[] = {
      {"192.168.1.50", 0xC0A80132},
      {"0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFF},
      {"10.0.0.7", 0x0A000007},
  };
  for (const ConversionCase& c : cases) {
    char out[kAddressTextSize];
    std::memset(out, 'x', sizeof out);
    AddressNumberToText(c.number, out);
    EXPECT_STREQ(out, c.text);
  }
}

} // namespace
} // namespace netrova
