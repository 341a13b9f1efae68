/*
 * Checks which part of a name MatchesExtension compares and how it treats case, then its handling
 * of non-ASCII letters and its length limit.
 */
#include <gtest/gtest.h>

#include "enumeration/extension_match.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

TEST(ExtensionMatch, ComparesTheUpperCasedTextAfterTheLastDot) {
  // Held without the dot and in upper case: "a.b.Jpg" gives "JPG" and matches, while "p0001.jpg."
  // has nothing after its last dot.
  const std::vector<WString> jpg = {WIDE("JPG")};
  const struct {
    const WCHAR* name;
    bool matches;
  } cases[] = {
      {WIDE("P0001.JPG"), true},   {WIDE("p0001.jpg"), true},   {WIDE("a.b.Jpg"), true},
      {WIDE(".jpg"), true},        {WIDE("JPG"), false},        {WIDE("p0001.jpg."), false},
      {WIDE("p0001.jpeg"), false}, {WIDE("p0001.jp"), false},   {WIDE("x.j\u00e9g"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.matches, MatchesExtension(c.name, jpg)) << Utf8(c.name);
}

TEST(ExtensionMatch, LeavesNonAsciiLettersAndRejectsOverlongExtensions) {
  EXPECT_TRUE(MatchesExtension(WIDE("x.\u00e9G"), {WIDE("\u00e9G")}));
  EXPECT_FALSE(MatchesExtension(WIDE("x.\u00e9g"), {WIDE("\u00c9G")}));

  const WString fits = WIDE("f.") + WString(254, WIDE('a'));   // 255 units with the dot
  const WString tooLong = WIDE("f.") + WString(255, WIDE('a'));  // 256 units
  EXPECT_TRUE(MatchesExtension(fits.c_str(), {WString(254, WIDE('A'))}));
  // The list holds the same letters in upper case, so length alone decides.
  EXPECT_FALSE(MatchesExtension(tooLong.c_str(), {WString(255, WIDE('A'))}));
}

}  // namespace
}  // namespace qel::test
