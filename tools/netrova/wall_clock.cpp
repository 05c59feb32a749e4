#include "tools/netrova/wall_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace netrova {

namespace {

// The broken-down time of `seconds`, in UTC or local time.
std::tm BrokenDown(std::time_t seconds, bool utc) {
  // The Windows functions take the result first, the POSIX ones last; both fill this struct
  // instead of a shared static one.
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

int LocalOffsetMinutes(int64_t millis) {
  const std::time_t seconds = std::time_t(millis / 1000);
  const std::tm local = BrokenDown(seconds, false), utc = BrokenDown(seconds, true);
  // The two differ by less than a day: a year apart only across new year.
  int days = local.tm_yday - utc.tm_yday;
  // tm_yday restarts at new year: local 1 January (0) against UTC 31 December (364) would give
  // -364 days instead of 1.
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  // Local 01:30 a day ahead of UTC 20:00 gives 1440 - 1140 + 30 = 330, which is UTC+05:30.
  return days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
}

std::string TimeOfDayText(int64_t millis, int offsetMinutes) {
  constexpr int64_t kDay = 24 * 60 * 60;
  int64_t second = (millis >= 0 ? millis / 1000 : (millis - 999) / 1000) + int64_t(offsetMinutes) * 60;
  second %= kDay;
  if (second < 0) second += kDay;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(second / 3600), int(second / 60 % 60),
                int(second % 60));
  return text;
}

std::string ZoneText(int offsetMinutes) {
  if (offsetMinutes == 0) return "UTC";
  const int size = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[24];
  std::snprintf(text, sizeof text, "UTC%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', size / 60 % 100,
                size % 60);
  return text;
}

} // namespace netrova
