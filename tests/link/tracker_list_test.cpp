// The list of a timed auto-detection run and of a netrova round: distinct
// addresses, first heard first, at most a hundred.
#include <gtest/gtest.h>

#include <string>

#include "link/tracker_list.h"

namespace {

using netrova::TrackerList;

TEST(TrackerList, KeepsEachAddressOnceInTheOrderFirstHeard) {
  TrackerList list;
  EXPECT_TRUE(list.Add(9, "192.168.0.100", 0x2A));
  EXPECT_TRUE(list.Add(10, "192.168.0.101", 7));
  EXPECT_FALSE(list.Add(11, "192.168.0.100", 5)) << "a second reply from one address is one tracker";
  EXPECT_FALSE(list.Add(12, "0.0.0.0", 1)) << "the unspecified address is no tracker's";
  EXPECT_FALSE(list.Add(13, nullptr, 1));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_STREQ(list[0].address, "192.168.0.100");
  EXPECT_EQ(list[0].serial, 9u); // the first reply's fields stay
  EXPECT_EQ(list[0].status, 0x2Au);
  EXPECT_STREQ(list[1].address, "192.168.0.101");
}

TEST(TrackerList, TheFirstHundredAreKeptAndTheRestDropped) {
  TrackerList list;
  for (int i = 0; i < 150; ++i) {
    const std::string address = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    EXPECT_EQ(list.Add(uint32_t(i), address.c_str(), 1), i < TrackerList::kCapacity) << i;
  }
  EXPECT_EQ(list.Count(), TrackerList::kCapacity);
  EXPECT_TRUE(list.Full());
  EXPECT_STREQ(list[99].address, "10.0.0.100");
}

} // namespace
