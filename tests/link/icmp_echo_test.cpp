// Golden bytes of the echo request, the Internet checksum against a plain
// network-order computation, and reading back what a reply echoes.
#include "link/icmp_echo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netrova {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Payload() {
  Bytes payload;
  for (uint8_t b = 0x20; b <= 0x3F; ++b) payload.push_back(b);
  return payload;
}

Bytes Concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

Bytes Cut(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

Bytes Build(uint16_t identifier, uint16_t sequence, uint32_t tick) {
  Bytes out(kEchoRequestSize);
  EXPECT_EQ(BuildEchoRequest(out.data(), out.size(), identifier, sequence, tick), kEchoRequestSize);
  return out;
}

TEST(EchoRequest, FirstProbeAtTick74565) {
  const Bytes expected = Concat(
      {
          0x08,                   // type 8, echo request
          0x00,                   // code 0
          0xCF, 0xC6,             // checksum
          0x01, 0x00,             // identifier 1
          0x01, 0x00,             // sequence number 1
          0x00,                   // the 0 byte
          0x45, 0x23, 0x01, 0x00, // tick count 74565 = 0x00012345
      },
      Payload()); // 0x20, 0x21, ... 0x3F
  ASSERT_EQ(expected.size(), kEchoRequestSize);
  EXPECT_EQ(Build(1, 1, 74565), expected);
}

TEST(EchoRequest, SecondProbeCarriesIdentifierAndSequenceTwo) {
  const Bytes expected = Concat(
      {
          0x08,                   // type 8, echo request
          0x00,                   // code 0
          0xCD, 0xC6,             // checksum: two more in the sum than the first probe
          0x02, 0x00,             // identifier 2
          0x02, 0x00,             // sequence number 2
          0x00,                   // the 0 byte
          0x45, 0x23, 0x01, 0x00, // tick count 74565
      },
      Payload());
  EXPECT_EQ(Build(2, 2, 74565), expected);
}

TEST(EchoRequest, TooSmallBufferIsLeftUntouched) {
  Bytes out(kEchoRequestSize - 1, 0xAA);
  EXPECT_EQ(BuildEchoRequest(out.data(), out.size(), 1, 1, 74565), 0u);
  EXPECT_EQ(out, Bytes(kEchoRequestSize - 1, 0xAA));
}

// RFC 1071 as it is written: 16-bit words in network order, carries folded
// until none is left; returns the two checksum bytes in wire order.
Bytes ReferenceChecksum(const Bytes& data) {
  uint32_t sum = 0;
  for (size_t i = 0; i < data.size(); i += 2) {
    const uint32_t low = i + 1 < data.size() ? data[i + 1] : 0;
    sum += uint32_t(data[i]) << 8 | low;
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  const uint16_t checksum = uint16_t(~sum);
  return {uint8_t(checksum >> 8), uint8_t(checksum)};
}

Bytes ChecksumBytes(const Bytes& data) {
  const uint16_t checksum = InternetChecksum(data.data(), data.size());
  return {uint8_t(checksum), uint8_t(checksum >> 8)}; // stored little-endian
}

TEST(InternetChecksum, AgreesWithNetworkOrderComputation) {
  Bytes rising(64);
  for (size_t i = 0; i < rising.size(); ++i) rising[i] = uint8_t(i * 37 + 11);
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"one byte, padded", {0xAB}},
      {"one word", {0x12, 0x34}},
      {"odd length", {0x01, 0x02, 0x03}},
      {"all ones: sum folds twice", Bytes(45, 0xFF)},
      {"carry out of every word", {0xFF, 0xFF, 0x00, 0x01}},
      {"sum exactly 0xFFFF", {0xFF, 0x00, 0x00, 0xFF}},
      {"all zero", Bytes(45, 0x00)},
      {"44 scattered bytes", Cut(rising, 44)},
      {"45 scattered bytes", Cut(rising, 45)},
      {"64 scattered bytes", rising},
      {"first probe", Build(1, 1, 74565)},
      {"probe after the counters wrapped", Build(0, 0, 0xFFFFFFFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChecksumBytes(c.data), ReferenceChecksum(c.data));
  }
}

TEST(InternetChecksum, EveryBuiltRequestVerifies) {
  // Summed with its own checksum in place, a correct message gives 0xFFFF,
  // whose complement is 0.
  const struct {
    uint16_t identifier;
    uint32_t tick;
  } cases[] = {{1, 74565}, {2, 74565}, {0xFFFF, 0}, {0, 0xFFFFFFFF}, {0x8000, 0x7FFF8000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    const Bytes request = Build(c.identifier, c.identifier, c.tick);
    EXPECT_EQ(InternetChecksum(request.data(), request.size()), 0);
  }
}

// An echo reply to the first probe as a raw socket delivers it: IPv4 header
// (with `optionWords` words of options), then the ICMP message.
Bytes RawReply(uint8_t ttl, size_t optionWords = 0) {
  Bytes header = {
      uint8_t(0x45 + optionWords), // version 4, header length in words
      0x00,                        // type of service
      0x00,
      0x00, // total length (not read)
      0x00,
      0x00,
      0x00,
      0x00, // identification, fragment
      ttl,  // time-to-live
      0x01, // protocol ICMP
      0x00,
      0x00, // header checksum (not read)
      192,
      168,
      0,
      1, // source
      192,
      168,
      0,
      20, // destination
  };
  header.resize(header.size() + 4 * optionWords, 0x01); // no-operation options
  Bytes reply = Build(1, 1, 74565);
  reply[0] = kEchoReplyType;
  return Concat(header, reply);
}

TEST(EchoReply, RawDatagramGivesTtlAndEchoedTick) {
  const struct {
    const char* name;
    Bytes data;
    bool read;
    uint8_t ttl;
  } cases[] = {
      {"20-byte header", RawReply(64), true, 64},
      {"header with options", RawReply(128, 2), true, 128},
      {"shortest that holds the tick", Cut(RawReply(64), 33), true, 64},
      {"one byte short of the tick", Cut(RawReply(64), 32), false, 0},
      {"options push the tick out", Cut(RawReply(64, 2), 40), false, 0},
      {"shorter than a header", Cut(RawReply(64), 12), false, 0},
      {"empty", {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EchoFields fields;
    fields.echoedTick = 7;
    fields.ttl = 9;
    ASSERT_EQ(ReadRawEchoDatagram(c.data.data(), c.data.size(), &fields), c.read);
    EXPECT_EQ(fields.echoedTick, c.read ? 74565u : 7u);
    EXPECT_EQ(fields.ttl, c.read ? c.ttl : 9);
  }
}

TEST(EchoReply, HeaderThatIsNoIPv4HeaderIsRejected) {
  const struct {
    const char* name;
    uint8_t first;
  } cases[] = {{"version 6", 0x65}, {"header length 4 words", 0x44}, {"header length 0", 0x40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = RawReply(64);
    data[0] = c.first;
    EchoFields fields;
    EXPECT_FALSE(ReadRawEchoDatagram(data.data(), data.size(), &fields));
    EXPECT_EQ(fields.echoedTick, 0u);
  }
}

TEST(EchoReply, OnlyAnEchoReplyBehindAWholeHeaderIsOne) {
  const auto withType = [](uint8_t type, uint8_t code, size_t optionWords = 0) {
    Bytes data = RawReply(64, optionWords);
    data[20 + 4 * optionWords] = type;
    data[21 + 4 * optionWords] = code;
    return data;
  };
  const struct {
    const char* name;
    Bytes data;
    bool reply;
  } cases[] = {
      {"echo reply", RawReply(64), true},
      {"echo reply behind options", RawReply(64, 2), true},
      {"port unreachable", withType(3, 3), false},
      {"someone's echo request", withType(kEchoRequestType, 0), false},
      {"type 0 with a code", withType(kEchoReplyType, 1), false},
      {"header without its message", Cut(RawReply(64, 2), 30), false},
      {"no IPv4 header", Build(1, 1, 74565), false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRawEchoReply(c.data.data(), c.data.size()), c.reply) << c.name;
}

TEST(EchoReply, MessageAndDataGiveEchoedTickOnly) {
  const Bytes message = Build(1, 1, 74565);
  const Bytes data(message.begin() + kEchoHeaderSize, message.end());
  const struct {
    const char* name;
    bool (*read)(const uint8_t*, size_t, EchoFields*);
    Bytes bytes;
    bool read_ok;
  } cases[] = {
      {"message", ReadEchoMessage, message, true},
      {"message cut after the tick", ReadEchoMessage, Cut(message, 13), true},
      {"message cut inside the tick", ReadEchoMessage, Cut(message, 12), false},
      {"data", ReadEchoData, data, true},
      {"data cut after the tick", ReadEchoData, Cut(data, 5), true},
      {"data cut inside the tick", ReadEchoData, Cut(data, 4), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EchoFields fields;
    fields.echoedTick = 7;
    fields.ttl = 9;
    ASSERT_EQ(c.read(c.bytes.data(), c.bytes.size(), &fields), c.read_ok);
    EXPECT_EQ(fields.echoedTick, c.read_ok ? 74565u : 7u);
    EXPECT_EQ(fields.ttl, 9); // neither form carries a time-to-live
  }
}

} // namespace
} // namespace netrova
