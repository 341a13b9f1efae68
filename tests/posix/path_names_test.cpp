#include <gtest/gtest.h>

#include "platform/posix/path_names.h"

namespace qel::posix {
namespace {

TEST(PathNames, MapsCharactersWindowsPathsCannotHold) {
  EXPECT_EQ(u"a\uF05Cb\uF03A\uF02A\uF03F\uF022\uF03C\uF03E\uF07C\uF001",
            NameFromPosix("a\\b:*?\"<>|\x01"));
  // Ordinary text, including non-ASCII and characters beyond the BMP.
  EXPECT_EQ(u"Caf\u00e9 \U0001F600.jpg", NameFromPosix("Caf\xc3\xa9 \xf0\x9f\x98\x80.jpg"));
}

TEST(PathNames, EscapesBytesThatAreNotUtf8) {
  // A lone continuation byte, a truncated sequence, an overlong form and an
  // encoded surrogate are each escaped byte by byte.
  EXPECT_EQ(u"\xDC80x", NameFromPosix("\x80x"));
  EXPECT_EQ(u"\xDCC3", NameFromPosix("\xc3"));
  EXPECT_EQ(u"\xDCC0\xDCAF", NameFromPosix("\xc0\xaf"));
  EXPECT_EQ(u"\xDCED\xDCA0\xDC80", NameFromPosix("\xed\xa0\x80"));
}

TEST(PathNames, EveryNameComesBackAsItsOwnBytes) {
  const std::string names[] = {"plain.jpg", "a\\..\\b", "x:y*z?.jpg", "\xff\xfe.png",
                               "tab\there", "Caf\xc3\xa9", "\xed\xa0\x80"};
  for (const std::string& name : names) {
    std::string back;
    ASSERT_TRUE(PathToPosix(NameFromPosix(name), back)) << name;
    EXPECT_EQ(name, back);
    EXPECT_EQ(name, EncodeUtf8Escaped(DecodeUtf8Escaped(name))) << name;
  }
}

TEST(PathNames, BothSlashesSeparateButMappedOnesDoNot) {
  std::string path;
  ASSERT_TRUE(PathToPosix(u"/tmp\\card/DCIM\\a\uF05C..\uF05Cb.jpg", path));
  EXPECT_EQ("/tmp/card/DCIM/a\\..\\b.jpg", path);
}

TEST(PathNames, RefusesUnpairedSurrogatesThatAreNotEscapedBytes) {
  std::string path;
  EXPECT_FALSE(PathToPosix(u"bad\xD800name", path));
  EXPECT_FALSE(PathToPosix(u"bad\xDC10name", path));
  bool replaced = false;
  EXPECT_EQ("bad?name", EncodeUtf8Escaped(u"bad\xD800name", '?', &replaced));
  EXPECT_TRUE(replaced);
}

}  // namespace
}  // namespace qel::posix
