// GetLocaleInfoW and GetDateFormatW over the locales the build compiles
// for the tests (de_DE, en_US and ja_JP, all UTF-8).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/date_pictures.h"
#include "platform/posix/posix_calls.h"
#include "support/fake_clock_and_locale.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

// glibc's newlocale loses the list it builds from LOCPATH on every call
// (glibc 2.36); only these tests set LOCPATH. Read by LeakSanitizer only.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace qel::posix {

namespace {

using test::ScopedEnv;
using test::Utf8;

// The Windows ids for the system's default locale and for the long date. The first must answer
// just as the user's default does; the second is a real type that this GetLocaleInfoW refuses with
// ERROR_INVALID_FLAGS.
constexpr LCID kLocaleSystemDefault = 0x0800;
constexpr LCTYPE kLocaleLongDate = 0x20;

// A date whose day of week and time hold nonsense: both must be ignored.
SYSTEMTIME Date(int year, int month, int day) {
  SYSTEMTIME date = test::Date(year, month, day);
  // Day 6 is Saturday, and the dates whose weekday names are checked fall on other days: 4
  // September 2005 must print "Sunday", so a formatter that trusted this field would be caught.
  date.wDayOfWeek = 6;
  // Out of range on purpose: a valid day must still be formatted, so these two may not lead to
  // ERROR_INVALID_PARAMETER.
  date.wHour = 25;
  date.wMinute = 61;
  return date;
}

// Reads the last error, so it has to run straight after the failed call, before anything else can
// set it. The helpers below evaluate it only when their call returned 0.
std::string ErrorText() { return "error " + std::to_string(GetLastError()); }

// The call's text, or its error.
std::string ShortDate(LCID locale = LOCALE_USER_DEFAULT, LCTYPE type = LOCALE_SSHORTDATE) {
  WCHAR buffer[100];
  return GetLocaleInfoW(locale, type, buffer, 100) > 0 ? Utf8(buffer) : ErrorText();
}

// The pointer form can pass what the reference form cannot: a null date (today) and flags. A null
// picture asks for the locale's short date.
std::string FormatDate(const SYSTEMTIME* date, LPCWSTR picture, DWORD flags = 0) {
  WCHAR buffer[100];
  return GetDateFormatW(LOCALE_USER_DEFAULT, flags, date, picture, buffer, 100) > 0
             ? Utf8(buffer)
             : ErrorText();
}

std::string FormatDate(const SYSTEMTIME& date, LPCWSTR picture) {
  return FormatDate(&date, picture);
}

// Worded as ErrorText words them, so that one string comparison checks either a text or a failure.
const std::string kInvalidFlags = "error " + std::to_string(ERROR_INVALID_FLAGS);
const std::string kInvalidParameter = "error " + std::to_string(ERROR_INVALID_PARAMETER);

// Points the C library at the test locales; each variable that picks the
// dates locale starts out empty, which counts as unset.
class LocaleDatesTest : public ::testing::Test {
 protected:
  // LC_ALL outranks LC_TIME and LANG, so setting it alone decides the locale.
  void UseLocale(const char* name) { lcAll_.Set(name); }

  // glibc looks here for its locales, which keeps the results independent of those installed on
  // the machine.
  ScopedEnv locPath_{"LOCPATH", QEL_TEST_LOCALES_DIR};
  ScopedEnv lcAll_{"LC_ALL", ""};
  ScopedEnv lcTime_{"LC_TIME", ""};
  ScopedEnv lang_{"LANG", ""};
};

TEST_F(LocaleDatesTest, ShortDateOfEachLocale) {
  const struct {
    const char* locale;
    const char* picture;
  } cases[] = {
      {"de_DE.UTF-8", "dd.MM.yyyy"},
      {"en_US.UTF-8", "MM/dd/yyyy"},
      {"ja_JP.UTF-8", "yyyy年MM月dd日"},
      {"C", "MM/dd/yy"},
      {"xx_XX.UTF-8", "MM/dd/yy"},  // not installed: the C locale
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    UseLocale(c.locale);
    EXPECT_EQ(ShortDate(), c.picture);
    // LOCALE_NOUSEROVERRIDE is a flag bit added to the type; it must not make the type unknown.
    EXPECT_EQ(ShortDate(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE | LOCALE_NOUSEROVERRIDE),
              c.picture);
    EXPECT_EQ(ShortDate(kLocaleSystemDefault), c.picture);
    EXPECT_EQ(ShortDate(0), c.picture);
  }
  // A null locale only queries. setlocale would change the whole process, the host's other threads
  // included, so the lookup may not leave it altered.
  EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "C") << "the process locale must stay";
}

TEST_F(LocaleDatesTest, LcAllThenLcTimeThenLang) {
  // Each row sets one more variable of higher rank, to a locale with a different picture, so the
  // picture shows which variable won.
  const struct {
    const char* lcAll;
    const char* lcTime;
    const char* lang;
    const char* picture;
  } cases[] = {
      {"", "", "", "MM/dd/yy"},
      {"", "", "de_DE.UTF-8", "dd.MM.yyyy"},
      {"", "ja_JP.UTF-8", "de_DE.UTF-8", "yyyy年MM月dd日"},
      {"en_US.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", "MM/dd/yyyy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll) + "|" + c.lcTime + "|" + c.lang);
    lcAll_.Set(c.lcAll);
    lcTime_.Set(c.lcTime);
    lang_.Set(c.lang);
    EXPECT_EQ(ShortDate(), c.picture);
  }
}

TEST(DatePictureFromStrftimeTest, TranslatesConversionsAndQuotesLetters) {
  // Letters in literal text are quoted, as a picture would read them as fields; a quote inside is
  // doubled, so a lone one becomes four. Two fields of the same letter need an empty literal
  // between them: "%d%d" run together would be "dddd", the weekday's name, while "%d%m" can stay
  // "ddMM".
  const struct {
    const char* strftime;
    const char16_t* picture;
  } cases[] = {
      {"%e.%b %Y", u"d.MMM yyyy"},
      {"%a %A %h %B", u"ddd dddd MMM MMMM"},
      {"%F|%D", u"yyyy-MM-dd|MM/dd/yy"},
      {"%Ey %Od.%Om", u"yy dd.MM"},          // alternative digits read as plain
      {"%-d/%-m/%-y", u"d/M/y"},              // glibc's flag for no padding
      {"%_d %5Y", u"dd yyyy"},                // other flags and widths ignored
      {"%a, %Y.eko %bren %da", u"ddd, yyyy.'eko' MMM'ren' dd'a'"},
      {"it's %d", u"'it''s' dd"},
      {"%d'%m", u"dd''''MM"},
      {"%d%d %e%d %-m%m%B", u"dd''dd d''dd M''MM''MMMM"},  // one picture letter apart
      {"%F%d %y%Y %d%m", u"yyyy-MM-dd''dd yy''yyyy ddMM"},
      {"100%% %Y年", u"100% yyyy年"},
      {"%C%y %H%", u"yy "},                   // no picture for them: dropped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8(DatePictureFromStrftime(c.strftime)), Utf8(c.picture)) << c.strftime;
  }
}

TEST_F(LocaleDatesTest, QuotedPicturesReadBackAsTheirLiterals) {
  // What the translation writes must come out of GetDateFormatW as strftime
  // would print it.
  UseLocale("en_US.UTF-8");
  // Day and month have one digit, so padded and unpadded fields print differently: "%-m%m%B"
  // becomes "M''MM''MMMM" and prints 9, 09 and September.
  const SYSTEMTIME date = Date(2005, 9, 4);
  const struct {
    const char* strftime;
    const char* text;
  } cases[] = {
      {"%a, %Y.eko %bren %da", "Sun, 2005.eko Sepren 04a"},
      {"it's %d", "it's 04"},
      {"%d'%m", "04'09"},
      {"'%d'", "'04'"},
      {"%d%d|%-m%m%B|%F%d|%y%Y", "0404|909September|2005-09-0404|052005"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDate(date, DatePictureFromStrftime(c.strftime).c_str()), c.text)
        << c.strftime;
  }
}

TEST_F(LocaleDatesTest, FormatsEachPicture) {
  UseLocale("en_US.UTF-8");
  const SYSTEMTIME date = Date(2005, 9, 4);  // a Sunday
  // Runs longer than four letters act like four, and "yyy" already gives the full year. Time
  // letters are copied as they stand. Inside quotes a doubled quote is one quote, outside it is
  // nothing; an unclosed quote runs to the end, so "'''dd" gives "'dd".
  const struct {
    const char16_t* picture;
    const char* text;
  } cases[] = {
      {u"d|dd|ddd|dddd|ddddd", "4|04|Sun|Sunday|Sunday"},
      {u"M|MM|MMM|MMMM|MMMMM", "9|09|Sep|September|September"},
      {u"y|yy|yyy|yyyy|yyyyy", "5|05|2005|2005|2005"},
      {u"dMy", "495"},
      {u"h:m:s tt, d-M", "h:m:s tt, 4-9"},
      {u"yyyy年M月d日", "2005年9月4日"},
      {u"'d' d", "d 4"},
      {u"'It''s' dddd", "It's Sunday"},
      {u"'', d''d", ", 44"},  // empty literal text outside quotes
      {u"'''' '''d' dd'''dd", "' 'd 04'dd"},
      {u"'unclosed d", "unclosed d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDate(date, c.picture), c.text) << Utf8(c.picture);
  }
  // The last year allowed: "yyyy" does not cut it to four digits, and "y" takes it modulo 100.
  EXPECT_EQ(FormatDate(Date(30827, 12, 31), u"yyyy y"), "30827 27");
}

TEST_F(LocaleDatesTest, NamesComeFromTheLocale) {
  // The Japanese month name brings its own 月, so the picture adds none.
  const SYSTEMTIME date = Date(2013, 5, 14);  // a Tuesday
  const struct {
    const char* locale;
    const char* text;
  } cases[] = {
      {"de_DE.UTF-8", "Dienstag, Di, 14. Mai"},
      {"en_US.UTF-8", "Tuesday, Tue, 14. May"},
      {"ja_JP.UTF-8", "火曜日, 火, 14. 5月"},
  };
  for (const auto& c : cases) {
    UseLocale(c.locale);
    EXPECT_EQ(FormatDate(date, u"dddd, ddd, d. MMMM"), c.text) << c.locale;
  }
}

TEST_F(LocaleDatesTest, NullFormatIsTheShortDate) {
  const SYSTEMTIME date = Date(2013, 5, 14);
  const struct {
    const char* locale;
    const char* text;
  } cases[] = {
      {"de_DE.UTF-8", "14.05.2013"},
      {"ja_JP.UTF-8", "2013年05月14日"},
      {"C", "05/14/13"},
  };
  for (const auto& c : cases) {
    UseLocale(c.locale);
    EXPECT_EQ(FormatDate(date, nullptr), c.text) << c.locale;
  }
}

TEST_F(LocaleDatesTest, NullDateIsToday) {
  const auto today = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return std::string(text);
  };
  // Today is read before and after the call, in local time, so that a run across midnight still
  // matches one of the two.
  const std::string before = today();
  const std::string formatted = FormatDate(nullptr, u"yyyy-MM-dd");
  const std::string after = today();
  EXPECT_TRUE(formatted == before || formatted == after) << formatted;
}

TEST_F(LocaleDatesTest, RejectsInvalidDates) {
  // Valid dates run from 1601-01-01 to 30827-12-31. 1900 has no 29 February, being divisible by
  // 100 but not by 400; 2000 has one.
  const struct {
    int year, month, day;
    bool valid;
  } cases[] = {
      {2013, 2, 30, false}, {2013, 13, 1, false}, {2013, 0, 1, false},
      {2013, 5, 0, false},  {2013, 4, 31, false}, {1600, 12, 31, false},
      {30828, 1, 1, false}, {2013, 2, 29, false}, {1900, 2, 29, false},
      {2012, 2, 29, true},  {2000, 2, 29, true},  {1601, 1, 1, true},
      {30827, 12, 31, true},
  };
  for (const auto& c : cases) {
    const std::string text = FormatDate(Date(c.year, c.month, c.day), u"yyyy-M-d");
    const std::string expected =
        c.valid ? std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                      std::to_string(c.day)
                : kInvalidParameter;
    EXPECT_EQ(text, expected);
  }
}

TEST_F(LocaleDatesTest, RejectsUnsupportedRequests) {
  const SYSTEMTIME date = Date(2013, 5, 14);
  EXPECT_EQ(FormatDate(&date, u"d", 1), kInvalidFlags);  // DATE_SHORTDATE
  // An unquoted era field is refused, not dropped or copied; in quotes, as in the next line, it is
  // plain text.
  EXPECT_EQ(FormatDate(date, u"d gg"), kInvalidParameter);
  EXPECT_EQ(FormatDate(date, u"d 'gg'"), "14 gg");
  EXPECT_EQ(ShortDate(LOCALE_USER_DEFAULT, kLocaleLongDate), kInvalidFlags);
  EXPECT_EQ(ShortDate(0x0409), kInvalidParameter);  // only the user's locale is known
}

TEST_F(LocaleDatesTest, SizeProtocol) {
  UseLocale("de_DE.UTF-8");
  const SYSTEMTIME date = Date(2013, 5, 14);
  const struct {
    const char* call;
    std::function<int(LPWSTR, int)> invoke;
    std::u16string text;
  } cases[] = {
      {"GetLocaleInfoW",
       [](LPWSTR buffer, int size) {
         return GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buffer, size);
       },
       u"dd.MM.yyyy"},
      {"GetDateFormatW",
       [&date](LPWSTR buffer, int size) {
         return GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, u"MMMM d", buffer, size);
       },
       u"Mai 14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Sizes count UTF-16 units with the terminator: "dd.MM.yyyy" needs 11, "Mai 14" needs 7.
    const int needed = static_cast<int>(c.text.size()) + 1;
    EXPECT_EQ(c.invoke(nullptr, 0), needed);

    std::u16string buffer(needed, u'#');
    // Cleared first, so that an error left by an earlier call cannot pass for this one's.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(c.invoke(buffer.data(), needed - 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    EXPECT_EQ(c.invoke(buffer.data(), needed), needed);
    // The terminator is compared too: had the call not written it, the last unit would still be
    // "#".
    EXPECT_EQ(buffer, c.text + u'\0');
  }
}

}  // namespace
}  // namespace qel::posix
