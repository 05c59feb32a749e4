// The time of day, for what `netrova watch` stamps and shows.
#pragma once

#include <cstdint>
#include <string>

namespace netrova {

// Milliseconds since 1970-01-01 00:00:00 UTC.
int64_t WallClockMillis();

// "2024-05-06T07:08:09.123Z": UTC, to the millisecond.
std::string UtcStampText(int64_t millis);

// "07:08:09": the local time of day.
std::string LocalTimeOfDayText(int64_t millis);

} // namespace netrova
