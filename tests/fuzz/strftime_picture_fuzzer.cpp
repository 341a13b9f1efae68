// The translation of a locale's strftime date format into a date picture,
// checked against strftime itself: the picture, formatted by the Linux
// GetDateFormatW, must read as strftime prints the format once it is
// written as the translation documents its reading (%e as %-d; flags,
// widths and the E and O modifiers ignored but for "-" on d, m and y;
// conversions that no picture expresses dropped).
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_locales.h"
#include "platform/posix/calendar.h"
#include "platform/posix/date_pictures.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"

namespace {

bool IsModifier(char c) {
  return std::string_view("EO_-^#0123456789").find(c) != std::string_view::npos;
}

// `format` with every conversion as the translation reads it.
std::string AsTranslationReadsIt(std::string_view format) {
  std::string out;
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    bool unpadded = false;
    for (++i; i < format.size() && IsModifier(format[i]); ++i) unpadded |= format[i] == '-';
    if (i == format.size()) break;
    const char conversion = format[i++];
    if (std::string_view("dmy").find(conversion) != std::string_view::npos) {
      out += unpadded ? "%-" : "%";
      out += conversion;
    } else if (conversion == 'e') {
      out += "%-d";
    } else if (std::string_view("YbhBaADF%").find(conversion) != std::string_view::npos) {
      out += '%';
      out += conversion;
    }
  }
  return out;
}

std::string Strftime(const std::string& format, const tm& date, locale_t locale) {
  std::vector<char> text(format.size() * 64 + 1);
  return std::string(text.data(),
                     strftime_l(text.data(), text.size(), format.c_str(), &date, locale));
}

std::string FormatPicture(const std::u16string& picture, const SYSTEMTIME& date) {
  using namespace qel::posix;
  const int size = GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, picture.c_str(), nullptr, 0);
  FUZZ_CHECK(size > 0);
  std::u16string text(static_cast<std::size_t>(size), u'#');
  FUZZ_CHECK(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, picture.c_str(), text.data(), size) ==
             size);
  text.pop_back();
  return EncodeUtf8Escaped(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qel::fuzz::FuzzLocales locales;
  FuzzedDataProvider provider(data, size);
  const locale_t locale = locales.Use(provider.ConsumeIntegral<std::uint8_t>());
  SYSTEMTIME date{};
  date.wYear = provider.ConsumeIntegralInRange<WORD>(1601, 30827);
  date.wMonth = provider.ConsumeIntegralInRange<WORD>(1, 12);
  date.wDay = provider.ConsumeIntegralInRange<WORD>(
      1, static_cast<WORD>(qel::posix::DaysInMonth(date.wYear, date.wMonth)));
  // The locale's format is a C string.
  const std::string format = provider.ConsumeRemainingBytesAsString().c_str();

  tm calendar{};
  calendar.tm_year = date.wYear - 1900;
  calendar.tm_mon = date.wMonth - 1;
  calendar.tm_mday = date.wDay;
  timegm(&calendar);  // fills in the day of the week and of the year

  const std::string expected = Strftime(AsTranslationReadsIt(format), calendar, locale);
  FUZZ_CHECK(FormatPicture(qel::posix::DatePictureFromStrftime(format), date) == expected);
  return 0;
}
