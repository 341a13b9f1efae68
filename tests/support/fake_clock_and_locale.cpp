/*
 * Answers the locale and clock calls from two variables shared by the whole file, which the
 * constructor fills before it installs the hooks, so that the newest object decides.
 */
#include "support/fake_clock_and_locale.h"

#include <cstring>

namespace qel::test {

namespace {

const WCHAR* fakeFormat = nullptr;
SYSTEMTIME fakeToday{};

int WINAPI FakeGetLocaleInfoW(LCID, LCTYPE, LPWSTR data, int size) {
  // Counts the NUL: an eight-unit format such as M/d/yyyy needs 9. A size of 0 asks for that
  // number, and a smaller buffer is left untouched.
  const int needed = static_cast<int>(WStringView(fakeFormat).size()) + 1;
  if (size == 0) return needed;
  if (size < needed) return 0;
  std::memcpy(data, fakeFormat, static_cast<std::size_t>(needed) * sizeof(WCHAR));
  return needed;
}

int WINAPI FailingGetLocaleInfoW(LCID, LCTYPE, LPWSTR, int) { return 0; }

void WINAPI FakeGetLocalTime(SYSTEMTIME* time) { *time = fakeToday; }

BOOL WINAPI FailingFileTimeToSystemTime(const FILETIME*, SYSTEMTIME*) { return FALSE; }

}  // namespace

SYSTEMTIME Date(int year, int month, int day) {
  SYSTEMTIME date{};
  date.wYear = static_cast<WORD>(year);
  date.wMonth = static_cast<WORD>(month);
  date.wDay = static_cast<WORD>(day);
  date.wHour = 12;
  return date;
}

FakeClockAndLocale::FakeClockAndLocale(const WCHAR* format, SYSTEMTIME today) {
  // Only the pointer is kept, so the format's text must outlive this object.
  fakeFormat = format;
  fakeToday = today;
  platform_->GetLocaleInfoW = FakeGetLocaleInfoW;
  platform_->GetLocalTime = FakeGetLocalTime;
}

FakeClockAndLocale::~FakeClockAndLocale() = default;

void FakeClockAndLocale::FailLocale() { platform_->GetLocaleInfoW = FailingGetLocaleInfoW; }

void FakeClockAndLocale::FailFileTimeConversion() {
  platform_->FileTimeToSystemTime = FailingFileTimeToSystemTime;
}

}  // namespace qel::test
