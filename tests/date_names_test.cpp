// Date folder names from the locale's short-date order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "dates_and_checks/date_names.h"
#include "platform/file_ticks.h"
#include "support/fake_clock_and_locale.h"
#include "support/temp_tree.h"
#ifndef _WIN32
#include "support/scoped_env.h"
#include "support/zone_file.h"
#endif

namespace qel::test {
namespace {

TEST(DatePattern, FollowsTheFirstOfYMdInTheShortDateFormat) {
  const struct {
    const WCHAR* format;
    const WCHAR* dayPattern;
    const WCHAR* monthPattern;
  } cases[] = {
      {WIDE("M/d/yyyy"), WIDE("MMddyyyy"), WIDE("MMyyyy")},
      {WIDE("dd.MM.yyyy"), WIDE("ddMMyyyy"), WIDE("MMyyyy")},
      {WIDE("yyyy/MM/dd"), WIDE("yyyyMMdd"), WIDE("yyyyMM")},
      {WIDE("gg yyyy/M/d"), WIDE("yyyyMMdd"), WIDE("yyyyMM")},   // era first: the year decides
      {WIDE("dddd, MMMM d, yyyy"), WIDE("ddMMyyyy"), WIDE("MMyyyy")},  // day name counts as day
      {WIDE("'Year' M/d/Y"), WIDE("MMddyyyy"), WIDE("MMyyyy")},  // Y is no year
      {WIDE("'day:' M/d"), WIDE("ddMMyyyy"), WIDE("MMyyyy")},    // quoted text is not skipped
  };
  for (const auto& c : cases) {
    FakeClockAndLocale fake(c.format, Date(2013, 5, 14));
    WString pattern = WIDE("old");
    ASSERT_TRUE(GetDatePattern(pattern, true)) << Utf8(c.format);
    EXPECT_EQ(c.dayPattern, pattern) << Utf8(c.format);
    ASSERT_TRUE(GetDatePattern(pattern, false)) << Utf8(c.format);
    EXPECT_EQ(c.monthPattern, pattern) << Utf8(c.format);
  }
}

TEST(DatePattern, FailsWithAnEmptyPatternWithoutYMd) {
  FakeClockAndLocale fake(WIDE("HH:mm"), Date(2013, 5, 14));
  WString pattern = WIDE("ddMMyyyy");
  EXPECT_FALSE(GetDatePattern(pattern, true));
  EXPECT_TRUE(pattern.empty());
  fake.FailLocale();
  pattern = WIDE("ddMMyyyy");
  EXPECT_FALSE(GetDatePattern(pattern, false));
  EXPECT_TRUE(pattern.empty());
}

TEST(DateText, FormatsTodayWithEachPattern) {
  const struct {
    const WCHAR* pattern;
    SYSTEMTIME today;
    const WCHAR* text;
  } cases[] = {
      {WIDE("MMddyyyy"), Date(2013, 5, 14), WIDE("05142013")},
      {WIDE("ddMMyyyy"), Date(2013, 5, 14), WIDE("14052013")},
      {WIDE("yyyyMMdd"), Date(2013, 5, 14), WIDE("20130514")},
      {WIDE("MMyyyy"), Date(2013, 5, 14), WIDE("052013")},
      {WIDE("yyyyMM"), Date(2013, 5, 14), WIDE("201305")},
      {WIDE("ddMMyyyy"), Date(2013, 5, 1), WIDE("01052013")},
      {WIDE("ddMMyyyy"), Date(2013, 13, 1), WIDE("")},  // the formatter refuses month 13
  };
  for (const auto& c : cases) {
    FakeClockAndLocale fake(WIDE("d/M/yy"), c.today);
    EXPECT_EQ(c.text, GetTodayText(c.pattern)) << Utf8(c.pattern);
  }
}

const CardClock kUtcCard{};

CardClock WallClockCard(LONG offsetMinutes) { return CardClock{true, offsetMinutes}; }

TEST(DateText, FileDateIsEmptyWhenTheTimeCannotBeConverted) {
  FakeClockAndLocale fake(WIDE("yyyy/MM/dd"), Date(2013, 5, 14));
  const FILETIME noon = UtcFileTime(2013, 5, 14, 12);
  EXPECT_EQ(WIDE("20130514"), GetFileDateText(noon, WIDE("yyyyMMdd"), kUtcCard));
  EXPECT_EQ(WIDE("20130514"), GetFileDateText(noon, WIDE("yyyyMMdd"), WallClockCard(60)));
  // An offset that would take the time before 1601, or a time with the
  // top bit set, is no date.
  EXPECT_EQ(WIDE(""), GetFileDateText(FILETIME{0, 0}, WIDE("yyyyMMdd"), WallClockCard(-1)));
  EXPECT_EQ(WIDE(""), GetFileDateText(FILETIME{0, 0x80000000}, WIDE("yyyyMMdd"), WallClockCard(0)));
  fake.FailFileTimeConversion();
  EXPECT_EQ(WIDE(""), GetFileDateText(noon, WIDE("yyyyMMdd"), kUtcCard));
  EXPECT_EQ(WIDE(""), GetFileDateText(noon, WIDE("yyyyMMdd"), WallClockCard(60)));
}

// The names of one collection's files are those of GetFileDateText, each
// date (or month) formatted once; a date that cannot be formatted is asked
// again.
TEST(DateText, FileDateNamesFormatEachDateOnce) {
  FakeClockAndLocale fake(WIDE("yyyy/MM/dd"), Date(2013, 5, 14));
  static int formats = 0;
  static bool formatFails = false;
  static platform::Calls real;
  real = platform::api;
  PlatformOverride counting;
  counting->GetDateFormatW = [](LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format,
                                LPWSTR text, int size) WINAPI {
    if (size > 0) ++formats;
    return formatFails ? 0 : real.GetDateFormatW(locale, flags, date, format, text, size);
  };
  FileDateNames names;
  names.Reset(WIDE("yyyyMMdd"), kUtcCard);
  const FILETIME times[] = {UtcFileTime(2013, 5, 14, 9), UtcFileTime(2013, 5, 14, 12),
                            UtcFileTime(2013, 5, 15, 12), UtcFileTime(2013, 5, 14, 15)};
  for (const FILETIME& time : times) {
    EXPECT_EQ(GetFileDateText(time, WIDE("yyyyMMdd"), kUtcCard), names.NameOf(time));
  }
  formats = 0;
  for (const FILETIME& time : times) names.NameOf(time);
  EXPECT_EQ(0, formats);
  // A pattern without the day formats each month once.
  names.Reset(WIDE("yyyyMM"), kUtcCard);
  for (const FILETIME& time : times) EXPECT_EQ(WIDE("201305"), names.NameOf(time));
  EXPECT_EQ(1, formats);

  names.Reset(WIDE("ddMMyyyy"), WallClockCard(60));
  formatFails = true;
  EXPECT_EQ(WIDE(""), names.NameOf(times[0]));
  formatFails = false;
  EXPECT_EQ(WIDE("14052013"), names.NameOf(times[0]));
}

// The zone rules at the file's own moment decide its day: a summer night's
// photo stays on its own day whatever the season of the import. Natively
// the test sets the zone; under Wine the test run's TZ is Europe/Berlin.
TEST(DateText, FileDateUsesTheDaylightSavingRulesOfItsOwnMoment) {
#ifndef _WIN32
  const ScopedTimeZone zone("Europe/Berlin");
#endif
  // 22:30 UTC in July is 00:30 CEST the next day; 23:30 UTC in January is
  // 00:30 CET the next day.
  const WCHAR* pattern = WIDE("yyyyMMdd");
  EXPECT_EQ(WIDE("20130715"), GetFileDateText(UtcFileTime(2013, 7, 14, 22, 30), pattern, kUtcCard));
  EXPECT_EQ(WIDE("20130115"), GetFileDateText(UtcFileTime(2013, 1, 14, 23, 30), pattern, kUtcCard));
  EXPECT_EQ(WIDE("20130714"), GetFileDateText(UtcFileTime(2013, 7, 14, 21, 30), pattern, kUtcCard));
}

// Files in the orders a card gives them: scattered over the days, so that
// a day is met before, after or between days already met; then in time
// order, all days met; and afresh UTC day by UTC day backwards, each in
// time order, so that each day is met from its start, the day after it
// already met.
void ExpectOwnDatesInEveryOrder(const std::vector<FILETIME>& times, const std::string& label) {
  const WCHAR* pattern = WIDE("yyyyMMdd");
  const std::size_t count = times.size();
  constexpr std::size_t kStride = 1031;  // a prime: visits every index once
  const auto expect = [&](FileDateNames& names, std::size_t index) {
    ASSERT_EQ(GetFileDateText(times[index], pattern, kUtcCard), names.NameOf(times[index]))
        << label << " time " << index;
  };
  FileDateNames names;
  names.Reset(pattern, kUtcCard);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_NO_FATAL_FAILURE(expect(names, i * kStride % count));
  }
  for (std::size_t i = 0; i < count; ++i) ASSERT_NO_FATAL_FAILURE(expect(names, i));

  std::vector<std::size_t> daysBackwards(count);
  std::iota(daysBackwards.begin(), daysBackwards.end(), std::size_t{0});
  constexpr std::uint64_t kDay = std::uint64_t{24} * 3600 * kTicksPerSecond;
  const auto dayFirst = [&](std::size_t a, std::size_t b) {
    const std::uint64_t ta = TicksOf(times[a]);
    const std::uint64_t tb = TicksOf(times[b]);
    return ta / kDay != tb / kDay ? ta / kDay > tb / kDay : ta < tb;
  };
  std::sort(daysBackwards.begin(), daysBackwards.end(), dayFirst);
  names.Reset(pattern, kUtcCard);
  for (const std::size_t i : daysBackwards) ASSERT_NO_FATAL_FAILURE(expect(names, i));
}

// Every file of a collection gets the date that converting it alone
// gives: on days that change to or from summer time, at 00:00 local, at
// 24:00 local and at other hours, by a whole hour or half of one; in zones
// whose offsets are not whole hours; across the day Samoa left out; and
// across a leap day and a new year.
// Five UTC days around each change, every quarter hour (where every local
// midnight of these zones falls), a tick and a millisecond either side.
TEST(DateText, FileDateNamesKeepEveryFilesOwnDateAroundOffsetChanges) {
  const struct {
    const char* zone;
    int year, month, day;  // the first UTC day
  } cases[] = {
      {"Europe/Berlin", 2013, 3, 29},       {"Europe/Berlin", 2013, 10, 25},
      {"America/Havana", 2013, 3, 8},       {"America/Havana", 2013, 11, 1},     // 00:00, 01:00
      {"America/Santiago", 2013, 4, 26},    {"America/Santiago", 2013, 9, 6},    // 24:00
      {"Asia/Beirut", 2013, 3, 29},         {"Asia/Beirut", 2013, 10, 25},       // 00:00, 24:00
      {"America/Asuncion", 2013, 3, 22},    {"America/Asuncion", 2013, 10, 4},   // 24:00, 00:00
      {"Australia/Lord_Howe", 2013, 4, 5},  {"Australia/Lord_Howe", 2013, 10, 4},  // 30 minutes
      {"America/St_Johns", 2013, 3, 8},     {"Asia/Kathmandu", 2013, 6, 1},
      {"Pacific/Chatham", 2013, 9, 27},     {"Pacific/Apia", 2011, 12, 28},
      {"America/Sao_Paulo", 2017, 10, 13},
      {"Europe/Berlin", 2012, 2, 26},  {"Europe/Berlin", 2012, 12, 29},  // 29 February, New Year
  };
  constexpr std::uint64_t kQuarterHour = std::uint64_t{15} * 60 * kTicksPerSecond;
  constexpr std::uint64_t kMillisecond = kTicksPerSecond / 1000;
  for (const auto& c : cases) {
#ifdef _WIN32
    // Wine follows the test run's TZ, which is Europe/Berlin.
    if (std::string(c.zone) != "Europe/Berlin") continue;
#else
    const ScopedTimeZone zone(c.zone);
#endif
    const std::uint64_t first = TicksOf(UtcFileTime(c.year, c.month, c.day, 0));
    std::vector<FILETIME> times;
    for (std::uint64_t quarter = 1; quarter < 5 * 24 * 4; ++quarter) {
      const std::uint64_t at = first + quarter * kQuarterHour;
      for (const std::uint64_t ticks : {at - kMillisecond, at - 1, at, at + 1, at + kMillisecond}) {
        times.push_back(FileTimeFromTicks(ticks));
      }
    }
    ExpectOwnDatesInEveryOrder(times, c.zone);
  }
}

// A file's day comes from its own offset, not from another file's: half
// an hour past a summer midnight, after winter files and a summer day, is
// the new day, not the one the winter offset would put it on.
TEST(DateText, FileDateNamesTakeTheOffsetOfTheNeighbouringDay) {
#ifndef _WIN32
  const ScopedTimeZone zone("Europe/Berlin");
#endif
  const FILETIME times[] = {
      UtcFileTime(2013, 1, 14, 12),      // winter: the last offset +1
      UtcFileTime(2013, 7, 10, 12),      // a summer day, at +2
      UtcFileTime(2013, 1, 20, 12),      // winter again
      UtcFileTime(2013, 7, 11, 22, 30),  // 00:30 on the 12th; 23:30 on the 11th at +1
      UtcFileTime(2013, 7, 11, 21, 30),  // 23:30 on the 11th
  };
  FileDateNames names;
  names.Reset(WIDE("yyyyMMdd"), kUtcCard);
  for (const FILETIME& time : times) {
    EXPECT_EQ(GetFileDateText(time, WIDE("yyyyMMdd"), kUtcCard), names.NameOf(time));
  }
}

// Near both ends of the range the dates are those of the conversion, and
// none where it fails: before 1601 locally, past 30827, or with the top bit set.
TEST(DateText, FileDateNamesKeepEveryFilesOwnDateAtTheEndsOfTheRange) {
  constexpr std::uint64_t kDay = std::uint64_t{24} * 3600 * kTicksPerSecond;
  constexpr std::uint64_t kTop = ~std::uint64_t{0};
  std::vector<FILETIME> times;
  constexpr std::uint64_t kFarEnd = std::uint64_t{1} << 62;
  for (const std::uint64_t base :
       {std::uint64_t{0}, kDay, 2 * kDay, 3 * kDay, kFarEnd - kDay, kFarEnd, kTop >> 1, kTop}) {
    for (const std::uint64_t step : {std::uint64_t{0}, std::uint64_t{1}, kDay / 4, kDay / 2}) {
      times.push_back(FileTimeFromTicks(base + step));
      times.push_back(FileTimeFromTicks(base - step - 1));
    }
  }
  for (const char* zoneName : {"America/Santiago", "Asia/Kathmandu", "UTC"}) {
#ifdef _WIN32
    if (std::string(zoneName) != "UTC") continue;  // Wine's zone: the run's
#else
    const ScopedTimeZone zone(zoneName);
#endif
    ExpectOwnDatesInEveryOrder(times, zoneName);
  }
}

#ifndef _WIN32
// A zone may change its offset more than twice within a day: every file
// still gets the date of its own moment. Here the offset is +2 for half
// an hour before a UTC midnight and +0 around it, so only the files of
// that half hour fall on the next local day.
TEST(DateText, FileDateNamesFollowAZoneThatChangesItsOffsetTwiceInADay) {
  const std::int64_t day = (TicksOf(UtcFileTime(2013, 6, 10, 0)) / kTicksPerSecond) - 11644473600;
  TempTree folder;
  const std::string zoneFile = Utf8(folder.Path(WIDE("excursion")));
  {
    std::FILE* out = std::fopen(zoneFile.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    const std::string zone = ZoneFile({static_cast<std::int32_t>(day + 22 * 3600 + 1800),
                                       static_cast<std::int32_t>(day + 23 * 3600)},
                                      {0, 7200, 0});
    std::fwrite(zone.data(), 1, zone.size(), out);
    std::fclose(out);
  }
  const ScopedTimeZone zone((":" + zoneFile).c_str());
  const struct {
    FILETIME time;
    const WCHAR* day;
  } cases[] = {
      {UtcFileTime(2013, 6, 10, 12), WIDE("20130610")},      {UtcFileTime(2013, 6, 10, 22, 15), WIDE("20130610")},
      {UtcFileTime(2013, 6, 10, 22, 45), WIDE("20130611")},  {UtcFileTime(2013, 6, 10, 23, 15), WIDE("20130610")},
      {UtcFileTime(2013, 6, 11, 12), WIDE("20130611")},      {UtcFileTime(2013, 6, 9, 12), WIDE("20130609")},
  };
  FileDateNames names;
  names.Reset(WIDE("yyyyMMdd"), kUtcCard);
  for (const auto& c : cases) {
    EXPECT_EQ(c.day, GetFileDateText(c.time, WIDE("yyyyMMdd"), kUtcCard)) << Utf8(c.day);
    EXPECT_EQ(c.day, names.NameOf(c.time)) << Utf8(c.day);
  }
}
#endif

// A FAT card's time is the camera's wall clock less its driver's offset:
// adding the offset back gives the camera's day, whatever the zone's rules
// say of that moment.
TEST(DateText, WallClockCardGivesTheCamerasDay) {
#ifndef _WIN32
  const ScopedTimeZone zone("Europe/Berlin");
#endif
  const struct {
    FILETIME driverTime;
    LONG offsetMinutes;
    const WCHAR* day;
  } cases[] = {
      {UtcFileTime(2013, 7, 14, 22, 30), 60, WIDE("20130714")},   // 23:30, not 00:30 CEST
      {UtcFileTime(2013, 7, 14, 22, 30), 120, WIDE("20130715")},  // 00:30 on the card
      {UtcFileTime(2013, 7, 14, 23, 30), 0, WIDE("20130714")},    // not 01:30 CEST
      {UtcFileTime(2013, 7, 15, 3, 30), -300, WIDE("20130714")},  // 22:30 on the card
      {UtcFileTime(2013, 1, 14, 23, 45), 15, WIDE("20130115")},   // minutes count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.day, GetFileDateText(c.driverTime, WIDE("yyyyMMdd"), WallClockCard(c.offsetMinutes)))
        << c.offsetMinutes;
  }
}

// The user's real locale. Natively each locale is selected in turn through
// the environment; under Wine the locale is the test run's LANG, named in
// QEL_TEST_LOCALE, so each one is its own run.
struct LocaleOrder {
  const char* locale;
  const WCHAR* dayPattern;
  const WCHAR* monthPattern;
};
const LocaleOrder kLocaleOrders[] = {
    {"en_US.UTF-8", WIDE("MMddyyyy"), WIDE("MMyyyy")},
    {"de_DE.UTF-8", WIDE("ddMMyyyy"), WIDE("MMyyyy")},
    {"ja_JP.UTF-8", WIDE("yyyyMMdd"), WIDE("yyyyMM")},
};

void ExpectOrder(const LocaleOrder& order) {
  WString pattern;
  ASSERT_TRUE(GetDatePattern(pattern, true)) << order.locale;
  EXPECT_EQ(order.dayPattern, pattern) << order.locale;
  ASSERT_TRUE(GetDatePattern(pattern, false)) << order.locale;
  EXPECT_EQ(order.monthPattern, pattern) << order.locale;
}

TEST(RealLocale, GivesTheLocalesDateOrder) {
#ifdef _WIN32
  const char* locale = std::getenv("QEL_TEST_LOCALE");
  if (locale == nullptr) GTEST_SKIP() << "runs once per locale, with QEL_TEST_LOCALE set";
  for (const LocaleOrder& order : kLocaleOrders) {
    if (std::string(order.locale) == locale) return ExpectOrder(order);
  }
  FAIL() << "no expectation for " << locale;
#else
  ScopedEnv locales("LOCPATH", QEL_TEST_LOCALES_DIR);
  ScopedEnv locale("LC_ALL", "");
  for (const LocaleOrder& order : kLocaleOrders) {
    locale.Set(order.locale);
    ExpectOrder(order);
  }
#endif
}

}  // namespace
}  // namespace qel::test
