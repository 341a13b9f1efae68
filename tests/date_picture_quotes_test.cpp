// Quotes in a date picture read alike on both targets: the system's own
// formatter under Wine, the Linux layer's natively.
#include <gtest/gtest.h>

#include "platform/platform_calls.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

TEST(DatePictureQuotes, ReadAsWindowsReadsThem) {
  SYSTEMTIME date{};
  date.wYear = 2005;
  date.wMonth = 9;
  date.wDay = 4;
  const struct {
    const WCHAR* picture;
    const char* text;
  } cases[] = {
      {WIDE("dd''dd"), "0404"},  // outside literal text: empty literal text
      {WIDE("d''d"), "44"},
      {WIDE("''"), ""},
      {WIDE("''''"), "'"},  // inside it: one quote
      {WIDE("'''"), "'"},
      {WIDE("dd''''dd"), "04'04"},
      {WIDE("''''dd"), "'04"},
      {WIDE("'x'''d"), "x'4"},
      {WIDE("dd'''dd"), "04'dd"},
      {WIDE("'x''y' d"), "x'y 4"},
      {WIDE("d 'x"), "4 x"},  // unclosed at the end
  };
  for (const auto& c : cases) {
    WCHAR text[32];
    const int written =
        platform::api.GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, c.picture, text, 32);
    ASSERT_GT(written, 0) << Utf8(c.picture);
    EXPECT_EQ(Utf8(text), c.text) << Utf8(c.picture);
  }
}

}  // namespace
}  // namespace qel::test
