#include "dates_and_checks/date_names.h"

#include <vector>

#include "platform/platform_calls.h"

namespace qel {

namespace {

constexpr LCTYPE kDefaultShortDate = LOCALE_NOUSEROVERRIDE | LOCALE_SSHORTDATE;

// `date` formatted with `pattern`, sized by the same call; empty on failure.
WString FormatDate(const SYSTEMTIME& date, const WString& pattern) {
  const int size =
      platform::api.GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, pattern.c_str(), nullptr, 0);
  if (size <= 0) return WString();
  std::vector<WCHAR> buffer(static_cast<std::size_t>(size));
  if (platform::api.GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, pattern.c_str(), buffer.data(),
                                   size) == 0) {
    return WString();
  }
  return WString(buffer.data());
}

}  // namespace

bool GetDatePattern(WString& pattern, bool byDay) {
  pattern.clear();
  const int size = platform::api.GetLocaleInfoW(LOCALE_USER_DEFAULT, kDefaultShortDate, nullptr, 0);
  if (size <= 0) return false;
  std::vector<WCHAR> format(static_cast<std::size_t>(size));
  if (platform::api.GetLocaleInfoW(LOCALE_USER_DEFAULT, kDefaultShortDate, format.data(), size) ==
      0) {
    return false;
  }
  const WStringView text(format.data());
  const std::size_t first = text.find_first_of(WIDE("yMd"));
  if (first == WStringView::npos) return false;
  switch (text[first]) {
    case WIDE('M'): pattern = WIDE("MMddyyyy"); break;
    case WIDE('d'): pattern = WIDE("ddMMyyyy"); break;
    default: pattern = WIDE("yyyyMMdd"); break;
  }
  if (!byDay) RemoveAll(pattern, WIDE("d"));
  return true;
}

WString GetTodayText(const WString& pattern) {
  SYSTEMTIME today{};
  platform::api.GetLocalTime(&today);
  return FormatDate(today, pattern);
}

WString GetFileDateText(const FILETIME& fileTime, const WString& pattern) {
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (!platform::api.FileTimeToSystemTime(&fileTime, &universal) ||
      !platform::api.SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    return WString();
  }
  return FormatDate(local, pattern);
}

}  // namespace qel
