// discover's output: the columns stay where they are whether or not a
// tracker's hardware address is known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/netrova/tracker_rows.h"

namespace netrova {
namespace {

const std::vector<NetrovaTracker> kTrackers = {
    {sizeof(NetrovaTracker), 70001, 1, "192.168.0.168", "62:6b:a2:29:2b:57"},
    {sizeof(NetrovaTracker), 70002, 3, "192.168.0.169", ""},
};

TEST(TrackerRows, AnUnknownHardwareAddressKeepsItsColumn) {
  const struct {
    const char* what;
    std::string printed, wanted;
  } cases[] = {
      {"rows, without a header", TrackerRowsText(kTrackers, false),
       "70001      192.168.0.168   1          62:6b:a2:29:2b:57\n"
       "70002      192.168.0.169   3          -\n"},
      {"rows with the header of a terminal", TrackerRowsText({kTrackers[1]}, true),
       "serial     address         status     mac\n"
       "70002      192.168.0.169   3          -\n"},
      {"CSV", TrackerCsvText(kTrackers),
       "serial,address,status,mac\n"
       "70001,192.168.0.168,1,62:6b:a2:29:2b:57\n"
       "70002,192.168.0.169,3,\n"},
      {"JSON: null", TrackerJsonText(kTrackers),
       "[\n"
       "  {\"serial\": 70001, \"address\": \"192.168.0.168\", \"status\": 1, \"mac\": "
       "\"62:6b:a2:29:2b:57\"},\n"
       "  {\"serial\": 70002, \"address\": \"192.168.0.169\", \"status\": 3, \"mac\": null}\n"
       "]\n"},
      {"JSON: none is an empty array", TrackerJsonText({}), "[]\n"},
      // The plan template: the mask and gateway of the host's network that
      // holds each address (the longest mask), none for a tracker off them.
      {"a plan template",
       TrackerPlanText(
           {kTrackers[0],
            {sizeof(NetrovaTracker), 70003, 1, "10.1.0.5", ""},
            {sizeof(NetrovaTracker), 70004, 1, "172.16.0.9", ""}},
           {{0xC0A80014, 0xFFFF0000, 0}, {0xC0A80014, 0xFFFFFF00, 0xC0A80001}, {0x0A010014, 0xFFFFFF00, 0}}),
       "serial,address,mask,gateway,mac,status,new_address\n"
       "70001,192.168.0.168,255.255.255.0,192.168.0.1,62:6b:a2:29:2b:57,1,\n"
       "70003,10.1.0.5,255.255.255.0,,,1,\n"
       "70004,172.16.0.9,,,,1,\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.printed, c.wanted) << c.what;
}

} // namespace
} // namespace netrova
