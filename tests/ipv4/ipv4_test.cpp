// The IPv4 value type: golden tables of each conversion.
#include "ipv4/ipv4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace netrova {
namespace {

constexpr Ipv4Address A(unsigned a, unsigned b, unsigned c, unsigned d) {
  return Ipv4Address::Octets(a, b, c, d);
}

TEST(Ipv4, OctetsAndNumberAgree) {
  EXPECT_EQ(A(192, 168, 0, 10).Number(), 0xC0A8000Au);
  EXPECT_EQ(A(192, 168, 0, 10).Octet(0), 192u);
  EXPECT_EQ(A(192, 168, 0, 10).Octet(1), 168u);
  EXPECT_EQ(A(192, 168, 0, 10).Octet(2), 0u);
  EXPECT_EQ(A(192, 168, 0, 10).Octet(3), 10u);
  EXPECT_LT(A(192, 168, 0, 9), A(192, 168, 0, 10));
  EXPECT_LT(A(10, 255, 255, 255), A(192, 0, 0, 0)) << "ordered by number, not by text";
}

struct StrictCase {
  const char* text;
  std::optional<uint32_t> number; // nothing: not an address
};

const StrictCase kStrictCases[] = {
    {"192.168.0.10", 0xC0A8000A},
    {"0.0.0.0", 0},
    {"255.255.255.255", 0xFFFFFFFF},
    {"1.2.3.4", 0x01020304},
    // Leading zeros are decimal, not octal.
    {"192.168.0.010", 0xC0A8000A},
    {"192.168.000.001", 0xC0A80001},
    {"010.001.002.009", 0x0A010209},
    // What the platform's parser takes and a person does not mean.
    {"192.168.1", std::nullopt},
    {"3232235521", std::nullopt},
    {"0xc0.0xa8.0.1", std::nullopt},
    {"192.168.0.1 ", std::nullopt},
    // Not addresses at all.
    {"192.168.0.256", std::nullopt},
    {"999.1.1.1", std::nullopt},
    {"192.168.0.0010", std::nullopt},
    {"192.168.0.1x", std::nullopt},
    {" 192.168.0.1", std::nullopt},
    {"192. 168.0.1", std::nullopt},
    {"192.168.0.", std::nullopt},
    {".192.168.0.1", std::nullopt},
    {"192..168.1", std::nullopt},
    {"+1.2.3.4", std::nullopt},
    {"1.+2.3.4", std::nullopt},
    {"1.2.3.-4", std::nullopt},
    {"1.2.3.-0", std::nullopt},
    {"1.2.3.4.5", std::nullopt},
    {"1.2.3.4\n", std::nullopt},
    {"", std::nullopt},
};

TEST(Ipv4, StrictParseTakesFourDecimalParts) {
  for (const StrictCase& c : kStrictCases) {
    const std::optional<Ipv4Address> parsed = Ipv4Address::Parse(c.text);
    ASSERT_EQ(parsed.has_value(), c.number.has_value()) << '"' << c.text << '"';
    if (parsed) {
      EXPECT_EQ(parsed->Number(), *c.number) << '"' << c.text << '"';
    }
  }
  EXPECT_FALSE(Ipv4Address::Parse(nullptr));
}

struct PlatformCase {
  const char* text;
  uint32_t number;
};

TEST(Ipv4, PlatformParseReadsCNotation) {
  const PlatformCase cases[] = {
      {"192.168.1.50", 0xC0A80132},
      {"192.168.0.01", 0xC0A80001}, // octal part
      {"010.0.0.1", 0x08000001},
      {"0x7f.1", 0x7F000001}, // the last part fills three bytes
      {"10.1.2", 0x0A010002},
      {"3232235777", 0xC0A80101},
      {"1.2.3.4 ", 0x01020304}, // trailing blanks end the text
      {"1.2.3.4\t\n", 0x01020304},
      {"255.255.255.255", 0xFFFFFFFF},
      {"", 0xFFFFFFFF},
      {"1.2.3.4.5", 0xFFFFFFFF},
      {"1.2.3.256", 0xFFFFFFFF},
      {"1.2.65536", 0xFFFFFFFF},
      {"09.1.1.1", 0xFFFFFFFF}, // 9 is no octal digit
      {"0x", 0xFFFFFFFF},
      {" 1.2.3.4", 0xFFFFFFFF},
      {"99999999999", 0xFFFFFFFF},
  };
  for (const PlatformCase& c : cases)
    EXPECT_EQ(Ipv4Address::ParseAsPlatform(c.text).Number(), c.number) << '"' << c.text << '"';
  EXPECT_EQ(Ipv4Address::ParseAsPlatform(nullptr), kIpv4None);
}

TEST(Ipv4, TextIsPlainDottedDecimal) {
  const PlatformCase cases[] = {
      {"0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFF},
      {"192.168.0.10", 0xC0A8000A},
      {"10.0.100.7", 0x0A006407},
      {"1.20.200.9", 0x0114C809},
  };
  for (const PlatformCase& c : cases) {
    EXPECT_STREQ(Ipv4Address(c.number).Text().c_str(), c.text);
    char out[kIpv4TextSize];
    std::memset(out, 'x', sizeof out);
    Ipv4Address(c.number).WriteText(out);
    EXPECT_STREQ(out, c.text);
    EXPECT_EQ(Ipv4Address::Parse(c.text), Ipv4Address(c.number)) << "the text reads back";
  }
}

struct MaskCase {
  uint32_t mask;
  std::optional<unsigned> prefix; // nothing: not contiguous
};

TEST(Ipv4, MaskAndPrefix) {
  const MaskCase cases[] = {
      {0x00000000, 0u},           {0x80000000, 1u},           {0xFF000000, 8u},
      {0xFFFF0000, 16u},          {0xFFFFFF00, 24u},          {0xFFFFFFFC, 30u},
      {0xFFFFFFFE, 31u},          {0xFFFFFFFF, 32u},          {0xFF00FF00, std::nullopt},
      {0x00FFFFFF, std::nullopt}, {0xFFFFFF01, std::nullopt}, {0xFFFFFEFF, std::nullopt},
      {0x7FFFFFFF, std::nullopt},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(PrefixOfMask(c.mask), c.prefix) << std::hex << c.mask;
    EXPECT_EQ(IsContiguousMask(c.mask), c.prefix.has_value()) << std::hex << c.mask;
    if (c.prefix) {
      EXPECT_EQ(MaskOfPrefix(*c.prefix), c.mask) << *c.prefix;
    }
  }
  EXPECT_EQ(MaskOfPrefix(33), 0xFFFFFFFFu);
}

TEST(Ipv4, SubnetEnds) {
  const struct {
    Ipv4Address address;
    unsigned prefix;
    Ipv4Address network, broadcast;
  } cases[] = {
      {A(192, 168, 0, 20), 24, A(192, 168, 0, 0), A(192, 168, 0, 255)},
      {A(10, 0, 1, 255), 16, A(10, 0, 0, 0), A(10, 0, 255, 255)},
      {A(172, 16, 5, 77), 20, A(172, 16, 0, 0), A(172, 16, 15, 255)},
      {A(192, 168, 0, 6), 30, A(192, 168, 0, 4), A(192, 168, 0, 7)},
      {A(8, 8, 8, 8), 32, A(8, 8, 8, 8), A(8, 8, 8, 8)},
      {A(8, 8, 8, 8), 0, A(0, 0, 0, 0), A(255, 255, 255, 255)},
  };
  for (const auto& c : cases) {
    const uint32_t mask = MaskOfPrefix(c.prefix);
    EXPECT_EQ(NetworkOf(c.address, mask), c.network) << c.address.Text().c_str() << '/' << c.prefix;
    EXPECT_EQ(BroadcastOf(c.address, mask), c.broadcast) << c.address.Text().c_str() << '/' << c.prefix;
    EXPECT_TRUE(InSubnet(c.broadcast, c.address, mask));
  }
  EXPECT_FALSE(InSubnet(A(192, 168, 1, 1), A(192, 168, 0, 1), MaskOfPrefix(24)));
  EXPECT_TRUE(InSubnet(A(192, 168, 1, 1), A(192, 168, 0, 1), MaskOfPrefix(16)));
}

} // namespace
} // namespace netrova
