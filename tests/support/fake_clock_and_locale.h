// Platform fakes for a chosen short-date format and a chosen today.
#pragma once

#include "support/platform_override.h"
#include "platform/wide_text.h"

namespace qel::test {

// Answers the locale's short-date format with `format`, and today's date
// with `today`, for as long as it lives. Other platform calls stay real.
class FakeClockAndLocale {
 public:
  FakeClockAndLocale(const WCHAR* format, SYSTEMTIME today);
  ~FakeClockAndLocale();

  // Makes the locale answer nothing at all.
  void FailLocale();
  // Makes the file-time conversion fail.
  void FailFileTimeConversion();

 private:
  PlatformOverride platform_;
};

SYSTEMTIME Date(int year, int month, int day);

}  // namespace qel::test
