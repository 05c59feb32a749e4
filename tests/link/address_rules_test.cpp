// What a person may type as an address, and which static settings the command
// line and the "Set IP" dialog refuse.
#include "link/address_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace netrova {
namespace {

constexpr uint32_t Address(unsigned a, unsigned b, unsigned c, unsigned d) {
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d);
}

struct TypedCase {
  const char* text;
  std::optional<uint32_t> number; // nothing: not an address
};

const TypedCase kTypedCases[] = {
    {"192.168.0.10", Address(192, 168, 0, 10)},
    {"0.0.0.0", Address(0, 0, 0, 0)},
    {"255.255.255.255", Address(255, 255, 255, 255)},
    // Leading zeros are decimal, not octal.
    {"192.168.0.010", Address(192, 168, 0, 10)},
    {"192.168.000.001", Address(192, 168, 0, 1)},
    {"192.168.0.020", Address(192, 168, 0, 20)},
    {"010.001.002.009", Address(10, 1, 2, 9)},
    // What inet_addr takes and a person does not mean.
    {"192.168.1", std::nullopt},
    {"192.168", std::nullopt},
    {"3232235521", std::nullopt},
    {"0xc0.0xa8.0.1", std::nullopt},
    {"0xC0A80001", std::nullopt},
    {"192.168.0.1 ", std::nullopt},
    // Not addresses at all.
    {"192.168.0.256", std::nullopt},
    {"192.168.0.0010", std::nullopt},
    {"192.168.0.1x", std::nullopt},
    {" 192.168.0.1", std::nullopt},
    {"192.168.0.", std::nullopt},
    {".192.168.0.1", std::nullopt},
    {"192..168.1", std::nullopt},
    {"+1.2.3.4", std::nullopt},
    {"1.2.3.-4", std::nullopt},
    {"1.2.3.4.5", std::nullopt},
    {"1.2.3.4\n", std::nullopt},
    {"banana", std::nullopt},
    {"", std::nullopt},
};

TEST(AddressRules, TypedTextIsStrictDottedDecimal) {
  for (const TypedCase& c : kTypedCases) {
    uint32_t number = 0x5A5A5A5A;
    const bool parsed = ParseDottedAddress(c.text, &number);
    EXPECT_EQ(parsed, c.number.has_value()) << '"' << c.text << '"';
    if (c.number) {
      EXPECT_EQ(number, *c.number) << '"' << c.text << '"';
    } else {
      EXPECT_EQ(number, 0x5A5A5A5Au) << '"' << c.text << "\" wrote the number";
    }
  }
  uint32_t number = 0;
  EXPECT_FALSE(ParseDottedAddress(nullptr, &number));
}

TEST(AddressRules, MaskContiguity) {
  const struct {
    uint32_t mask;
    bool contiguous;
  } cases[] = {
      {Address(255, 255, 255, 0), true},   {Address(255, 255, 0, 0), true},
      {Address(255, 255, 255, 252), true}, {Address(128, 0, 0, 0), true},
      {Address(255, 255, 255, 255), true}, {Address(0, 0, 0, 0), true},
      {Address(255, 0, 255, 0), false},    {Address(0, 255, 255, 255), false},
      {Address(255, 255, 255, 1), false},  {Address(255, 255, 254, 255), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsContiguousMask(c.mask), c.contiguous) << std::hex << c.mask;
}

TEST(AddressRules, SubnetEnds) {
  EXPECT_EQ(SubnetNetworkAddress(Address(10, 0, 1, 255), Address(255, 255, 0, 0)), Address(10, 0, 0, 0));
  EXPECT_EQ(SubnetBroadcastAddress(Address(10, 0, 1, 255), Address(255, 255, 0, 0)),
            Address(10, 0, 255, 255));
  EXPECT_FALSE(IsSubnetBroadcastAddress(Address(10, 0, 1, 255), Address(255, 255, 0, 0)));
  EXPECT_TRUE(IsSubnetBroadcastAddress(Address(192, 168, 0, 255), Address(255, 255, 255, 0)));
  EXPECT_TRUE(IsSubnetNetworkAddress(Address(192, 168, 0, 0), Address(255, 255, 255, 0)));
  EXPECT_FALSE(IsSubnetNetworkAddress(Address(192, 168, 1, 0), Address(255, 255, 0, 0)));
}

const char* FaultName(SettingFault fault) {
  switch (fault) {
    case SettingFault::None: return "None";
    case SettingFault::MaskNotContiguous: return "MaskNotContiguous";
    case SettingFault::AddressInZeroNetwork: return "AddressInZeroNetwork";
    case SettingFault::AddressIsLoopback: return "AddressIsLoopback";
    case SettingFault::AddressIsMulticastOrReserved: return "AddressIsMulticastOrReserved";
    case SettingFault::AddressIsSubnetNetwork: return "AddressIsSubnetNetwork";
    case SettingFault::AddressIsSubnetBroadcast: return "AddressIsSubnetBroadcast";
    case SettingFault::AddressEndsInOneOr255: return "AddressEndsInOneOr255";
    case SettingFault::GatewayOutsideSubnet: return "GatewayOutsideSubnet";
    case SettingFault::GatewayIsAddress: return "GatewayIsAddress";
    case SettingFault::GatewayIsSubnetNetwork: return "GatewayIsSubnetNetwork";
    case SettingFault::GatewayIsSubnetBroadcast: return "GatewayIsSubnetBroadcast";
    case SettingFault::GatewayNotAHost: return "GatewayNotAHost";
  }
  return "?";
}

struct SettingCase {
  const char* what;
  StaticSetting setting;
  SettingFault commandLine; // what the command line's rules say
  SettingFault dialog;      // what the "Set IP" dialog's rules say
};

constexpr uint32_t kMask24 = Address(255, 255, 255, 0);
constexpr uint32_t kMask16 = Address(255, 255, 0, 0);

const SettingCase kSettingCases[] = {
    {"a host with its gateway",
     {Address(192, 168, 0, 60), kMask24, Address(192, 168, 0, 1)},
     SettingFault::None,
     SettingFault::None},
    {"a host without gateway",
     {Address(192, 168, 0, 60), kMask24, 0},
     SettingFault::None,
     SettingFault::None},
    {".1 of a /24 is a host",
     {Address(192, 168, 0, 1), kMask24, 0},
     SettingFault::None,
     SettingFault::AddressEndsInOneOr255},
    {".255 inside a /16 is a host",
     {Address(10, 0, 1, 255), kMask16, Address(10, 0, 0, 1)},
     SettingFault::None,
     SettingFault::AddressEndsInOneOr255},
    {".0 inside a /16 is a host", {Address(10, 0, 1, 0), kMask16, 0}, SettingFault::None, SettingFault::None},
    {"the /24's broadcast",
     {Address(192, 168, 0, 255), kMask24, 0},
     SettingFault::AddressIsSubnetBroadcast,
     SettingFault::AddressEndsInOneOr255},
    {"the /24's network",
     {Address(192, 168, 0, 0), kMask24, 0},
     SettingFault::AddressIsSubnetNetwork,
     SettingFault::AddressIsSubnetNetwork},
    {"the /16's network",
     {Address(10, 0, 0, 0), kMask16, 0},
     SettingFault::AddressIsSubnetNetwork,
     SettingFault::AddressIsSubnetNetwork},
    {"the /25's broadcast",
     {Address(192, 168, 0, 127), Address(255, 255, 255, 128), Address(192, 168, 0, 2)},
     SettingFault::AddressIsSubnetBroadcast,
     SettingFault::AddressIsSubnetBroadcast},
    {"a /32 has no host",
     {Address(192, 168, 0, 60), Address(255, 255, 255, 255), 0},
     SettingFault::AddressIsSubnetNetwork,
     SettingFault::AddressIsSubnetNetwork},
    {"0.0.0.0", {0, kMask24, 0}, SettingFault::AddressInZeroNetwork, SettingFault::AddressInZeroNetwork},
    {"in 0/8",
     {Address(0, 1, 2, 3), kMask24, 0},
     SettingFault::AddressInZeroNetwork,
     SettingFault::AddressInZeroNetwork},
    {"loopback",
     {Address(127, 0, 0, 5), kMask24, 0},
     SettingFault::AddressIsLoopback,
     SettingFault::AddressIsLoopback},
    {"multicast",
     {Address(224, 0, 0, 5), kMask24, 0},
     SettingFault::AddressIsMulticastOrReserved,
     SettingFault::AddressIsMulticastOrReserved},
    {"reserved",
     {Address(240, 1, 2, 3), kMask24, 0},
     SettingFault::AddressIsMulticastOrReserved,
     SettingFault::AddressIsMulticastOrReserved},
    {"all ones, as text that does not parse reads",
     {Address(255, 255, 255, 255), kMask24, 0},
     SettingFault::AddressIsMulticastOrReserved,
     SettingFault::AddressEndsInOneOr255},
    {"a mask with a hole",
     {Address(192, 168, 0, 60), Address(255, 0, 255, 0), 0},
     SettingFault::MaskNotContiguous,
     SettingFault::MaskNotContiguous},
    {"no mask",
     {Address(192, 168, 0, 60), 0, 0},
     SettingFault::MaskNotContiguous,
     SettingFault::MaskNotContiguous},
    {"a gateway in another subnet",
     {Address(192, 168, 0, 60), kMask24, Address(192, 168, 7, 1)},
     SettingFault::GatewayOutsideSubnet,
     SettingFault::GatewayOutsideSubnet},
    {"the gateway is the address",
     {Address(192, 168, 0, 60), kMask24, Address(192, 168, 0, 60)},
     SettingFault::GatewayIsAddress,
     SettingFault::None},
    {"the gateway is the network",
     {Address(192, 168, 0, 60), kMask24, Address(192, 168, 0, 0)},
     SettingFault::GatewayIsSubnetNetwork,
     SettingFault::None},
    {"the gateway is the broadcast",
     {Address(192, 168, 0, 60), kMask24, Address(192, 168, 0, 255)},
     SettingFault::GatewayIsSubnetBroadcast,
     SettingFault::None},
    {"a gateway in 0/8 of a /1",
     {Address(100, 1, 1, 1), Address(128, 0, 0, 0), Address(0, 0, 0, 5)},
     SettingFault::GatewayNotAHost,
     SettingFault::AddressEndsInOneOr255},
    {"a gateway in 127/8 of a /1",
     {Address(100, 1, 1, 2), Address(128, 0, 0, 0), Address(127, 0, 0, 1)},
     SettingFault::GatewayNotAHost,
     SettingFault::None},
    // The address is judged before the gateway, the mask before both.
    {"a bad address and a bad gateway",
     {Address(127, 0, 0, 5), kMask24, Address(10, 0, 0, 1)},
     SettingFault::AddressIsLoopback,
     SettingFault::AddressIsLoopback},
    {"a bad mask and a bad address",
     {Address(192, 168, 0, 255), Address(255, 0, 255, 0), 0},
     SettingFault::MaskNotContiguous,
     SettingFault::AddressEndsInOneOr255},
};

TEST(AddressRules, CommandLineAndDialogRuleSets) {
  for (const SettingCase& c : kSettingCases) {
    EXPECT_STREQ(FaultName(FirstFault(c.setting, CommandLineRules())), FaultName(c.commandLine))
        << c.what << " (command line)";
    EXPECT_STREQ(FaultName(FirstFault(c.setting, DialogRules())), FaultName(c.dialog))
        << c.what << " (dialog)";
  }
}

} // namespace
} // namespace netrova
