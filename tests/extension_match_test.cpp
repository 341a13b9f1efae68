/*
 * Pins down which file names a list of extensions accepts, first with lists written by hand,
 * without the dot and already in upper case, then with the lists AppendTypeExtensions builds for a
 * type.
 */
#include <gtest/gtest.h>

#include "enumeration/extension_match.h"
#include "enumeration/type_extensions.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

// A name needs a dot to match, but no stem: ".jpg" passes and "JPG" fails. "p0001.jpg." fails
// because nothing follows its last dot.
TEST(ExtensionMatch, ComparesTheUpperCasedTextAfterTheLastDot) {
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

// Only ASCII letters are folded, so a small e-acute in the name does not match a capital one in
// the list.
TEST(ExtensionMatch, LeavesNonAsciiLettersAndRejectsOverlongExtensions) {
  EXPECT_TRUE(MatchesExtension(WIDE("x.\u00e9G"), {WIDE("\u00e9G")}));
  EXPECT_FALSE(MatchesExtension(WIDE("x.\u00e9g"), {WIDE("\u00c9G")}));

  const WString fits = WIDE("f.") + WString(254, WIDE('a'));   // 255 units with the dot
  const WString tooLong = WIDE("f.") + WString(255, WIDE('a'));  // 256 units
  // Each list holds exactly the name's extension in upper case, so length alone decides between
  // these two results.
  EXPECT_TRUE(MatchesExtension(fits.c_str(), {WString(254, WIDE('A'))}));
  EXPECT_FALSE(MatchesExtension(tooLong.c_str(), {WString(255, WIDE('A'))}));
}

// Each camera type takes its own extensions in any case, and no other
// type's.
TEST(ExtensionMatch, CameraTypesTakeTheirExtensionsInAnyCase) {
  const struct {
    std::uint32_t type;
    const WCHAR* name;
    bool matches;
  } cases[] = {
      {QEL_TYPE_RAW, WIDE("IMG_0001.CR3"), true},     {QEL_TYPE_RAW, WIDE("_DSC0001.nef"), true},
      {QEL_TYPE_RAW, WIDE("P1000001.Rw2"), true},     {QEL_TYPE_RAW, WIDE("B0000001.3FR"), true},
      {QEL_TYPE_RAW, WIDE("IMG_0001.JPG"), false},    {QEL_TYPE_RAW, WIDE("IMG_0001.CR"), false},
      {QEL_TYPE_VIDEO, WIDE("C0001.MP4"), true},      {QEL_TYPE_VIDEO, WIDE("00001.m2ts"), true},
      {QEL_TYPE_VIDEO, WIDE("VID.Insv"), true},       {QEL_TYPE_VIDEO, WIDE("GL010001.LRV"), true},
      {QEL_TYPE_VIDEO, WIDE("IMG_0001.HEIC"), false}, {QEL_TYPE_HEIF, WIDE("IMG_0001.Heic"), true},
      {QEL_TYPE_HEIF, WIDE("DSC1.HIF"), true},        {QEL_TYPE_HEIF, WIDE("a.avif"), true},
      {QEL_TYPE_HEIF, WIDE("a.heics"), false},        {QEL_TYPE_JPG, WIDE("IMG_0001.CR3"), false},
  };
  for (const auto& c : cases) {
    // The list starts empty for each case because AppendTypeExtensions adds to it. If it were
    // shared, CR3 from the RAW rows would still be there for the last row and match under
    // QEL_TYPE_JPG.
    std::vector<WString> extensions;
    AppendTypeExtensions(c.type, extensions);
    EXPECT_EQ(c.matches, MatchesExtension(c.name, extensions)) << Utf8(c.name);
  }
}

}  // namespace
}  // namespace qel::test
