#include "tools/netrova/wall_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace netrova {

namespace {

// The broken-down time of `seconds`, in UTC or local time.
std::tm BrokenDown(std::time_t seconds, bool utc) {
  std::tm parts{};
#ifdef _WIN32
  if (utc)
    gmtime_s(&parts, &seconds);
  else
    localtime_s(&parts, &seconds);
#else
  if (utc)
    gmtime_r(&seconds, &parts);
  else
    localtime_r(&seconds, &parts);
#endif
  return parts;
}

} // namespace

int64_t WallClockMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string UtcStampText(int64_t millis) {
  const std::tm t = BrokenDown(std::time_t(millis / 1000), true);
  char text[96]; // room for any value the fields can hold
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, int(millis % 1000));
  return text;
}

std::string LocalTimeOfDayText(int64_t millis) {
  const std::tm t = BrokenDown(std::time_t(millis / 1000), false);
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

} // namespace netrova
