#include "dates_and_checks/capture_time.h"

#include "platform/file_ticks.h"
#include "platform/platform_calls.h"

namespace qel {

namespace {

constexpr std::uint64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr std::uint64_t kTicksPerDay = 24 * 60 * kTicksPerMinute;
// 1980-01-01 00:00, in ticks since 1601: no camera's date lies before.
constexpr std::uint64_t kEarliestTicks = std::uint64_t{138'426} * kTicksPerDay;
// How far a movie's end, by a local clock in its header, may lie from its
// file's time: the file is written as the recording ends, and time zones
// lie at least 15 minutes apart.
constexpr std::uint64_t kMovieEndSlack = 5 * kTicksPerMinute;

// `time`, read as if it were UTC, in ticks; false where it is no time.
bool TicksOfClock(const SYSTEMTIME& time, std::uint64_t& ticks) {
  FILETIME asFileTime{};
  if (!platform::api.SystemTimeToFileTime(&time, &asFileTime)) return false;
  ticks = TicksOf(asFileTime);
  return true;
}

SYSTEMTIME ClockOf(const CaptureDate& taken) {
  SYSTEMTIME written{};
  written.wYear = taken.year;
  written.wMonth = taken.month;
  written.wDay = taken.day;
  written.wHour = taken.hour;
  written.wMinute = taken.minute;
  written.wSecond = taken.second;
  return written;
}

}  // namespace

bool CaptureDays::Start(const CardClock& clock) {
  clock_ = clock;
  SYSTEMTIME today{};
  platform::api.GetLocalTime(&today);
  today.wHour = today.wMinute = today.wSecond = today.wMilliseconds = 0;
  std::uint64_t midnight = 0;
  if (!TicksOfClock(today, midnight)) return false;
  pastTomorrow_ = midnight + 2 * kTicksPerDay;
  return true;
}

bool CaptureDays::WroteLocalClock(const SYSTEMTIME& written, std::uint32_t durationSeconds,
                                  const FILETIME& lastWrite) const {
  if (!clock_.wallClock) return false;
  std::uint64_t start = 0;
  if (!TicksOfClock(written, start)) return false;
  const std::uint64_t end = start + std::uint64_t{durationSeconds} * kTicksPerSecond;
  const std::uint64_t fileClock =
      TicksOf(lastWrite) + static_cast<std::uint64_t>(std::int64_t{clock_.offsetMinutes} * 60 *
                                                      kTicksPerSecond);
  const std::uint64_t apart = end > fileClock ? end - fileClock : fileClock - end;
  return apart <= kMovieEndSlack;
}

bool CaptureDays::DayOf(const CaptureDate& taken, const FILETIME& lastWrite,
                        SYSTEMTIME& day) const {
  const SYSTEMTIME written = ClockOf(taken);
  if (!taken.utc || WroteLocalClock(written, taken.durationSeconds, lastWrite)) {
    day = written;
  } else if (!platform::api.SystemTimeToTzSpecificLocalTime(nullptr, &written, &day)) {
    return false;
  }
  std::uint64_t ticks = 0;
  return TicksOfClock(day, ticks) && ticks >= kEarliestTicks && ticks < pastTomorrow_;
}

}  // namespace qel
