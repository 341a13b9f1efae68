// GetLocaleInfoW and GetDateFormatW over the C library's LC_TIME data.
//
// The user's locale for dates is the one the environment names (LC_ALL,
// then LC_TIME, then LANG), looked up at every call and opened on its own
// with newlocale, so the process locale is never touched. A locale that is
// not installed falls back to the C locale, as the C library does. Only
// the user's locale is known: LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT
// and 0 all name it, any other identifier fails with
// ERROR_INVALID_PARAMETER.
//
// The short date is the locale's D_FMT translated from strftime into date
// pictures. A conversion no picture can express (%C, %H, ...) is dropped:
// a date with a part missing reads better than one showing "%C".
// GetDateFormatW has no source for era names and fails on the era
// pictures g and gg with ERROR_INVALID_PARAMETER; a run of three or more
// y's gives the full year.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <iterator>
#include <memory_resource>
#include <string>
#include <string_view>

#include "platform/posix/calendar.h"
#include "platform/posix/date_pictures.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"

namespace qel::posix {

namespace {

constexpr LCID kLocaleSystemDefault = 0x0800;
constexpr LCID kLocaleNeutral = 0;

bool IsUserLocale(LCID locale) {
  return locale == LOCALE_USER_DEFAULT || locale == kLocaleSystemDefault ||
         locale == kLocaleNeutral;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// The locale the environment names for dates; "C" when it names none.
const char* TimeLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// The user's LC_TIME data for the length of one call, opened at its first
// use: a digits-only picture, as every date folder name is, never needs
// it, so formatting a file's date costs no locale lookup.
class TimeLocale {
 public:
  TimeLocale() = default;
  ~TimeLocale() {
    if (locale_ != nullptr) freelocale(locale_);
  }
  TimeLocale(const TimeLocale&) = delete;
  TimeLocale& operator=(const TimeLocale&) = delete;

  // Opens the data unless it is open. False only when even the C locale
  // could not be had (out of memory).
  bool Open() {
    if (locale_ == nullptr) locale_ = newlocale(LC_TIME_MASK, TimeLocaleName(), nullptr);
    if (locale_ == nullptr) locale_ = newlocale(LC_TIME_MASK, "C", nullptr);
    return locale_ != nullptr;
  }
  // Both need the data open.
  std::string_view Bytes(nl_item item) const { return nl_langinfo_l(item, locale_); }
  std::u16string Text(nl_item item) const { return DecodeUtf8Escaped(Bytes(item)); }

 private:
  locale_t locale_ = nullptr;
};


// A formatted date, kept on the caller's stack while it is short (see
// GetDateFormatW).
using DateText = std::pmr::u16string;

// Copies `text` with its NUL into `buffer` under the Win32 size rules.
int CopyOut(std::u16string_view text, LPWSTR buffer, int size) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (size == 0) return needed;
  if (size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  text.copy(buffer, text.size());
  buffer[text.size()] = u'\0';
  return needed;
}

// Appends `value`, not negative, with zeros before it up to `minDigits`:
// written from its last digit on into a buffer, appended at once.
void AppendNumber(DateText& out, int value, std::size_t minDigits) {
  char16_t digits[16];
  std::size_t first = std::size(digits);
  do {
    digits[--first] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (first > 0 && std::size(digits) - first < minDigits) digits[--first] = u'0';
  out.append(digits + first, std::size(digits) - first);
}

// Appends the locale's text for `item`; ERROR_SUCCESS, or
// ERROR_NOT_ENOUGH_MEMORY when the locale could not be opened.
DWORD AppendName(TimeLocale& locale, nl_item item, DateText& out) {
  if (!locale.Open()) return ERROR_NOT_ENOUGH_MEMORY;
  out += locale.Text(item);
  return ERROR_SUCCESS;
}

// Appends the picture of `count` repetitions of `letter`;
// ERROR_INVALID_PARAMETER for an unsupported picture.
DWORD AppendPicture(char16_t letter, std::size_t count, const SYSTEMTIME& date,
                    TimeLocale& locale, DateText& out) {
  switch (letter) {
    case u'd':
      if (count > 2) {
        const int day = DayOfWeek(date.wYear, date.wMonth, date.wDay);
        return AppendName(locale, (count == 3 ? ABDAY_1 : DAY_1) + day, out);
      }
      AppendNumber(out, date.wDay, count);
      return ERROR_SUCCESS;
    case u'M':
      if (count > 2) return AppendName(locale, (count == 3 ? ABMON_1 : MON_1) + date.wMonth - 1, out);
      AppendNumber(out, date.wMonth, count);
      return ERROR_SUCCESS;
    case u'y':
      if (count <= 2) {
        AppendNumber(out, date.wYear % 100, count);
      } else {
        AppendNumber(out, date.wYear, 4);
      }
      return ERROR_SUCCESS;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

bool IsPictureLetter(char16_t c) { return c == u'd' || c == u'M' || c == u'y' || c == u'g'; }

// Formats `date` after `picture`; ERROR_SUCCESS or why not. A quote opens
// literal text and a lone quote ends it; inside, two quotes are one quote.
// So "''" outside literal text is empty literal text, as Windows reads it.
DWORD FormatDate(std::u16string_view picture, const SYSTEMTIME& date, TimeLocale& locale,
                 DateText& out) {
  bool quoted = false;
  for (std::size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      if (quoted && i + 1 < picture.size() && picture[i + 1] == u'\'') {
        out += u'\'';
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    } else if (quoted || !IsPictureLetter(c)) {
      out += c;
      ++i;
    } else {
      std::size_t count = 1;
      while (i + count < picture.size() && picture[i + count] == c) ++count;
      if (const DWORD error = AppendPicture(c, count, date, locale, out)) return error;
      i += count;
    }
  }
  return ERROR_SUCCESS;
}

std::u16string ShortDatePicture(const TimeLocale& locale) {
  return DatePictureFromStrftime(locale.Bytes(D_FMT));
}

}  // namespace


int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int dataSize) {
  if ((type & ~LOCALE_NOUSEROVERRIDE) != LOCALE_SSHORTDATE) return Fail(ERROR_INVALID_FLAGS);
  if (!IsUserLocale(locale) || dataSize < 0 || (dataSize > 0 && data == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  TimeLocale timeLocale;
  if (!timeLocale.Open()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  return CopyOut(ShortDatePicture(timeLocale), data, dataSize);
}

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format,
                   LPWSTR dateStr, int dateSize) {
  if (flags != 0) return Fail(ERROR_INVALID_FLAGS);
  if (!IsUserLocale(locale) || dateSize < 0 || (dateSize > 0 && dateStr == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  SYSTEMTIME day;
  if (date != nullptr) {
    day = *date;
  } else {
    GetLocalTime(&day);
  }
  if (!IsValidDate(day)) return Fail(ERROR_INVALID_PARAMETER);

  TimeLocale timeLocale;
  std::u16string shortDate;
  std::u16string_view picture;
  if (format != nullptr) {
    picture = format;
  } else if (timeLocale.Open()) {
    shortDate = ShortDatePicture(timeLocale);
    picture = shortDate;
  } else {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  // Room for every date folder's name, so that formatting one (once a
  // day folder) takes nothing from the heap; a longer text takes it there.
  char16_t room[32];
  std::pmr::monotonic_buffer_resource roomResource(room, sizeof room);
  DateText text(&roomResource);
  if (const DWORD error = FormatDate(picture, day, timeLocale, text)) return Fail(error);
  return CopyOut(text, dateStr, dateSize);
}

}  // namespace qel::posix
