// The two senses of "a network of this host": on-link with the real prefix,
// and the sources that are no tracker's (a network's own or broadcast address).
#include <gtest/gtest.h>

#include "config/host_networks.h"

namespace netrova::config {
namespace {

constexpr uint32_t Address(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

const Interfaces kHost = {
    {2, Address(192, 168, 0, 20), 24},
    {3, Address(10, 0, 0, 20), 16},
    {4, Address(172, 16, 0, 1), 31},
};

TEST(HostNetworks, OnLinkUsesEachInterfacesRealPrefix) {
  const struct {
    uint32_t address;
    bool onLink;
  } cases[] = {
      {Address(192, 168, 0, 168), true}, {Address(192, 168, 1, 168), false},
      {Address(10, 0, 5, 5), true}, // a /16: beyond the /24 of the host's address
      {Address(10, 1, 0, 5), false},     {Address(172, 16, 0, 0), true},
  };
  for (const auto& c : cases) EXPECT_EQ(OnLink(kHost, c.address), c.onLink) << c.address;
}

TEST(HostNetworks, TheNetworkAndBroadcastAddressesOfAHostNetworkAreNoTrackers) {
  const struct {
    uint32_t address;
    bool refused;
  } cases[] = {
      {Address(192, 168, 0, 255), true},  {Address(192, 168, 0, 0), true},
      {Address(192, 168, 0, 168), false}, {Address(10, 0, 0, 255), false}, // a host of the /16
      {Address(10, 0, 255, 255), true},   {Address(10, 0, 0, 0), true},
      {Address(192, 168, 1, 255), false}, // no network of this host: not ours to judge
      {Address(172, 16, 0, 0), false},    // a /31 has no network or broadcast address
      {Address(172, 16, 0, 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNetworkOrBroadcastOfHost(kHost, c.address), c.refused) << c.address;
}

} // namespace
} // namespace netrova::config
