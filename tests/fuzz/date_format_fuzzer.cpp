// The Linux GetDateFormatW against a reference over random pictures, dates
// and buffer sizes. The reference follows the picture language as Windows
// reads it and takes the calendar and the names from the C library
// (timegm, strftime), not from the code under test. The size protocol:
// size 0 asks for the size with the NUL; one unit less fails with
// ERROR_INSUFFICIENT_BUFFER and writes nothing beyond the buffer; that
// size or more gives the text; a negative size, or a size without a
// buffer, fails with ERROR_INVALID_PARAMETER.
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_locales.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"

namespace {

using qel::posix::DecodeUtf8Escaped;
using qel::posix::GetDateFormatW;
using qel::posix::GetLastError;
using qel::posix::SetLastError;

struct Answer {
  DWORD error;  // ERROR_SUCCESS when `text` holds the date
  std::u16string text;
};

// The calendar fields of the date, or nothing when it names no day from
// 1601-01-01 to 30827-12-31.
std::optional<tm> Calendar(const SYSTEMTIME& date) {
  if (date.wYear < 1601 || date.wYear > 30827) return std::nullopt;
  tm calendar{};
  calendar.tm_year = date.wYear - 1900;
  calendar.tm_mon = date.wMonth - 1;
  calendar.tm_mday = date.wDay;
  timegm(&calendar);
  if (calendar.tm_mon != date.wMonth - 1 || calendar.tm_mday != date.wDay) return std::nullopt;
  return calendar;
}

std::u16string Number(int value, int minDigits) {
  const std::string digits = std::to_string(value);
  std::u16string text(
      digits.size() < static_cast<std::size_t>(minDigits) ? minDigits - digits.size() : 0, u'0');
  return text + DecodeUtf8Escaped(digits);
}

std::u16string Name(const char* conversion, const tm& calendar, locale_t locale) {
  char text[256];
  return DecodeUtf8Escaped(
      std::string(text, strftime_l(text, sizeof text, conversion, &calendar, locale)));
}

// One run of `count` picture letters; nothing for the era, which has no source.
std::optional<std::u16string> Picture(char16_t letter, std::size_t count, const tm& calendar,
                                      locale_t locale) {
  const int digits = count >= 2 ? 2 : 1;
  switch (letter) {
    case u'd':
      if (count <= 2) return Number(calendar.tm_mday, digits);
      return Name(count == 3 ? "%a" : "%A", calendar, locale);
    case u'M':
      if (count <= 2) return Number(calendar.tm_mon + 1, digits);
      return Name(count == 3 ? "%b" : "%B", calendar, locale);
    case u'y':
      if (count <= 2) return Number((calendar.tm_year + 1900) % 100, digits);
      return Number(calendar.tm_year + 1900, 4);
    default:
      return std::nullopt;
  }
}

// A quote opens literal text; inside it two quotes are one quote and a
// lone quote ends it.
Answer Reference(DWORD flags, const SYSTEMTIME& date, std::u16string_view picture,
                 locale_t locale) {
  if (flags != 0) return {ERROR_INVALID_FLAGS, {}};
  const std::optional<tm> calendar = Calendar(date);
  if (!calendar) return {ERROR_INVALID_PARAMETER, {}};
  std::u16string text;
  bool literal = false;
  for (std::size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (literal) {
      if (c != u'\'') {
        text += c;
        i += 1;
      } else if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
        text += u'\'';
        i += 2;
      } else {
        literal = false;
        i += 1;
      }
    } else if (c == u'\'') {
      literal = true;
      i += 1;
    } else if (c == u'd' || c == u'M' || c == u'y' || c == u'g') {
      const std::size_t end = picture.find_first_not_of(c, i);
      const std::size_t count = (end == std::u16string_view::npos ? picture.size() : end) - i;
      const std::optional<std::u16string> part = Picture(c, count, *calendar, locale);
      if (!part) return {ERROR_INVALID_PARAMETER, {}};
      text += *part;
      i += count;
    } else {
      text += c;
      i += 1;
    }
  }
  return {ERROR_SUCCESS, text};
}

int Call(DWORD flags, const SYSTEMTIME& date, const std::u16string& picture, LPWSTR buffer,
         int size) {
  SetLastError(ERROR_SUCCESS);
  return GetDateFormatW(LOCALE_USER_DEFAULT, flags, &date, picture.c_str(), buffer, size);
}

// The size query: the size with the NUL, or the error.
Answer AskSize(DWORD flags, const SYSTEMTIME& date, const std::u16string& picture) {
  const int needed = Call(flags, date, picture, nullptr, 0);
  if (needed == 0) return {GetLastError(), {}};
  return {ERROR_SUCCESS, std::u16string(static_cast<std::size_t>(needed - 1), u'?')};
}

// One call with a buffer of exactly `size` units.
Answer Format(DWORD flags, const SYSTEMTIME& date, const std::u16string& picture, int size) {
  std::vector<char16_t> buffer(static_cast<std::size_t>(size));
  const int written = Call(flags, date, picture, buffer.data(), size);
  if (written == 0) return {GetLastError(), {}};
  FUZZ_CHECK(written > 0 && written <= size && buffer[written - 1] == u'\0');
  return {ERROR_SUCCESS, std::u16string(buffer.data(), static_cast<std::size_t>(written - 1))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qel::fuzz::FuzzLocales locales;
  FuzzedDataProvider provider(data, size);
  const locale_t locale = locales.Use(provider.ConsumeIntegral<std::uint8_t>());
  const DWORD flags =
      provider.ConsumeIntegralInRange<int>(0, 15) == 0 ? provider.ConsumeIntegral<DWORD>() : 0;
  SYSTEMTIME date{};
  date.wYear = provider.ConsumeIntegralInRange<WORD>(1595, 30835);
  date.wMonth = provider.ConsumeIntegralInRange<WORD>(0, 13);
  date.wDay = provider.ConsumeIntegralInRange<WORD>(0, 32);
  date.wDayOfWeek = provider.ConsumeIntegral<WORD>();  // ignored, as the time is
  date.wHour = provider.ConsumeIntegral<WORD>();
  const int room = provider.ConsumeIntegralInRange(0, 3);  // units beyond the text's
  const std::u16string picture = qel::fuzz::ConsumeWideText(provider, 256);

  const Answer expected = Reference(flags, date, picture, locale);
  const Answer sized = AskSize(flags, date, picture);
  FUZZ_CHECK(sized.error == expected.error);
  if (expected.error != ERROR_SUCCESS) return 0;
  FUZZ_CHECK(sized.text.size() == expected.text.size());
  const int needed = static_cast<int>(expected.text.size()) + 1;
  if (needed > 1) {
    FUZZ_CHECK(Format(flags, date, picture, needed - 1).error == ERROR_INSUFFICIENT_BUFFER);
  }
  const Answer written = Format(flags, date, picture, needed + room);
  FUZZ_CHECK(written.error == ERROR_SUCCESS && written.text == expected.text);
  // A size below 0, or above 0 with no buffer, is no size.
  FUZZ_CHECK(Call(flags, date, picture, nullptr, needed) == 0 &&
             GetLastError() == ERROR_INVALID_PARAMETER);
  WCHAR unit;
  FUZZ_CHECK(Call(flags, date, picture, &unit, -needed) == 0 &&
             GetLastError() == ERROR_INVALID_PARAMETER);
  return 0;
}
