// The time of day, for what `netrova watch` stamps and shows.
#pragma once

#include <cstdint>
#include <string>

namespace netrova {

// Milliseconds since 1970-01-01 00:00:00 UTC.
int64_t WallClockMillis();

// "2024-05-06T07:08:09.123Z": UTC, to the millisecond.
std::string UtcStampText(int64_t millis);

// Minutes east of UTC of the local time at `millis`: 60 for UTC+01:00.
int LocalOffsetMinutes(int64_t millis);

// "07:08:09": the time of day at `millis` in the zone `offsetMinutes` east
// of UTC.
std::string TimeOfDayText(int64_t millis, int offsetMinutes);

// The zone `offsetMinutes` east of UTC: "UTC", "UTC+01:00", "UTC-03:30".
std::string ZoneText(int offsetMinutes);

} // namespace netrova
