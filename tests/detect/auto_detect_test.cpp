// The conversion of the host's seconds into the run's delay.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "detect/auto_detect.h"

namespace {

TEST(AutoDetect, SecondsBecomeWholeMillisecondsTruncatedTowardZero) {
  struct Case {
    double seconds;
    int32_t ms;
  };
  const Case cases[] = {
      {2.5, 2500},
      {0.0019, 1},
      {0.0005, 0},
      {1.0, 1000},
      {0.0, 0},
      {-1.0, 0}, // a negative time counts as none
      {-0.0005, 0},
      {std::nan(""), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {1e12, std::numeric_limits<int32_t>::max()}, // saturates instead of wrapping
      {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(DelayFromSeconds(c.seconds), c.ms) << c.seconds;
}

} // namespace
