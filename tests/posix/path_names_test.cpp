#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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

TEST(PathNames, NamesThatHoldStandInsForRealAreEscaped) {
  // U+F001 and U+F0FF as real characters: their bytes are escaped, so
  // neither reads as the stand-in of \001 (or of anything else).
  EXPECT_EQ(u"\xDCEF\xDC80\xDC81" u"a", NameFromPosix("\xef\x80\x81" "a"));
  EXPECT_EQ(u"\xDCEF\xDC83\xDCBF", NameFromPosix("\xef\x83\xbf"));
  EXPECT_NE(NameFromPosix("\x01" "a"), NameFromPosix("\xef\x80\x81" "a"));
  // Either side of the block is ordinary text.
  EXPECT_EQ(u"\uEFFF\uF100", NameFromPosix("\xee\xbf\xbf\xef\x84\x80"));
}

// Every byte string of up to two bytes, every three-byte string led by the
// lead byte of the stand-ins' block or of a surrogate, and random longer
// strings over bytes that form valid, broken and stand-in sequences.
// Names hold neither "/" nor NUL.
std::vector<std::string> NameCorpus() {
  std::vector<std::string> corpus{""};
  const auto allowed = [](int b) { return b != 0 && b != '/'; };
  for (int a = 1; a < 256; ++a) {
    if (!allowed(a)) continue;
    corpus.emplace_back(1, static_cast<char>(a));
    for (int b = 1; b < 256; ++b) {
      if (!allowed(b)) continue;
      corpus.push_back({static_cast<char>(a), static_cast<char>(b)});
      if (a != 0xEF && a != 0xED) continue;
      for (int c = 1; c < 256; ++c) {
        if (allowed(c)) corpus.push_back(corpus.back().substr(0, 2) + static_cast<char>(c));
      }
    }
  }
  const std::string pieces[] = {"a", "\\", ":", "*", "\x01", "\x1f", "\x7f", "\x80", "\xbf",
                                "\xc3", "\xc3\xa9", "\xe2\x82\xac", "\xef", "\xef\x80",
                                "\xef\x80\x81", "\xef\x83\xbf", "\xed\xa0\x80", "\xf0\x9f\x98\x80",
                                "\xf4\x90\x80\x80", "\xff"};
  std::mt19937 random(11);
  for (int n = 0; n < 100'000; ++n) {
    std::string name;
    for (std::size_t count = random() % 8; count > 0; --count) {
      name += pieces[random() % std::size(pieces)];
    }
    corpus.push_back(name);
  }
  return corpus;
}

// Coming back byte for byte makes the mapping injective: no two names meet.
TEST(PathNames, EveryNameComesBackAsItsOwnBytes) {
  constexpr std::u16string_view kNotInWindowsNames = u"\\/:*?\"<>|";
  for (const std::string& name : NameCorpus()) {
    const std::u16string wide = NameFromPosix(name);
    std::string back;
    ASSERT_TRUE(PathToPosix(wide, back)) << testing::PrintToString(name);
    ASSERT_EQ(name, back);
    ASSERT_EQ(name, EncodeUtf8Escaped(DecodeUtf8Escaped(name))) << testing::PrintToString(name);
    for (const char16_t c : wide) {
      ASSERT_TRUE(c >= 0x20 && kNotInWindowsNames.find(c) == std::u16string_view::npos)
          << testing::PrintToString(name);
    }
  }
}

// The name written into a caller's buffer is the name as a string, and
// it fits exactly when the buffer has room for it and its NUL; so it is
// with each byte a name may need mapped at every place of names shorter
// and longer than the eight bytes that are looked at together.
TEST(PathNames, NameIntoABufferIsTheNameAndFitsWithItsNul) {
  std::vector<std::string> names = NameCorpus();
  for (std::size_t length = 1; length <= 19; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char odd : std::string_view("\x01\x1F\\:*?\"<>|;=\x7F~ \xC3\xFF")) {
        std::string name(length, 'a');
        name[at] = odd;
        names.push_back(name);
      }
    }
  }
  for (const std::string& name : names) {
    const std::u16string expected = NameFromPosix(name);
    std::u16string buffer(expected.size() + 1, u'x');
    ASSERT_TRUE(NameFromPosix(name, buffer.data(), buffer.size())) << testing::PrintToString(name);
    EXPECT_EQ(expected + u'\0', buffer) << testing::PrintToString(name);
    EXPECT_FALSE(NameFromPosix(name, buffer.data(), expected.size()))
        << testing::PrintToString(name);
  }
}

// What CopyWithSlashes tells of `path`, after checking its copy: `path`
// with "/" for each "\", whatever the shape, and the unit after it left
// alone.
PathShape ShapeOf(std::u16string_view path) {
  std::u16string copy(path.size() + 1, u'#');
  const PathShape shape = CopyWithSlashes(path, copy.data());
  std::u16string slashed(path);
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  EXPECT_EQ(slashed + u'#', copy);
  return shape;
}

// A plain path comes back from Linux as itself with "/" for "\", so a
// host's form of it is made without UTF-8. One with a surrogate or a
// character of the stand-ins' block is never plain, even where it would
// come back so.
TEST(PathNames, PlainPathsComeBackFromLinuxWithSlashesOnly) {
  const auto comesBack = [](std::u16string path) {
    std::string posixPath;
    const bool named = PathToPosix(path, posixPath);
    std::replace(path.begin(), path.end(), u'\\', u'/');
    return named && DecodeUtf8Escaped(posixPath) == path;
  };
  for (const std::string& name : NameCorpus()) {
    for (const std::u16string& path :
         {u"/card\\" + NameFromPosix(name), u"/card/" + DecodeUtf8Escaped(name)}) {
      ASSERT_TRUE(!ShapeOf(path).plain || comesBack(path)) << testing::PrintToString(name);
    }
  }
  for (const char16_t* notPlain : {u"/\xDCFF", u"/\xDCC3\xDCA9", u"/\xD800", u"/\xDC10", u"/\uF02A",
                                   u"/\uF000", u"/\uF0FF", u"/\U0001F600"}) {
    EXPECT_FALSE(ShapeOf(notPlain).plain) << testing::PrintToString(std::u16string(notPlain));
  }
  const PathShape plain = ShapeOf(u"/home\\x/Caf\u00e9 \uEFFF\uF100.jpg");
  EXPECT_TRUE(plain.plain && plain.backslash);
  EXPECT_FALSE(ShapeOf(u"/home/x").backslash);
  // Units below 0xD800 whose bits together reach it leave a path plain.
  const PathShape together = ShapeOf(u"/home\\\u9000\u4800.jpg");
  EXPECT_TRUE(together.plain && together.backslash);
  EXPECT_FALSE(ShapeOf(u"/home/\u9000\u4800\uF02A.jpg").plain);
  // At every place of paths shorter and longer than the eight units that
  // are looked at together, the last eight overlapping the ones before; a
  // unit above 0x8000 that is neither is still plain, and a wildcard is
  // found wherever it is. A "\" comes out as "/" wherever it is, in the
  // host's form and in the Linux path, and every other unit as itself.
  for (std::size_t length = 1; length <= 19; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at);
      std::u16string path(length, u'a');
      const auto shapeWith = [&](char16_t unit) {
        path[at] = unit;
        return ShapeOf(path);
      };
      EXPECT_TRUE(shapeWith(u'\\').backslash);
      EXPECT_FALSE(HasWildcard(path));
      for (const char16_t wildcard : {u'*', u'?'}) {
        path[at] = wildcard;
        EXPECT_TRUE(HasWildcard(path));
      }
      path[at] = u'\\';
      std::string posixPath;
      EXPECT_TRUE(PathToPosix(path, posixPath));
      EXPECT_EQ(posixPath, std::string(at, 'a') + "/" + std::string(length - at - 1, 'a'));
      EXPECT_FALSE(shapeWith(u'\xDC80').plain);
      EXPECT_FALSE(shapeWith(u'\uF02A').plain);
      const PathShape hangul = shapeWith(u'\uAC00');
      EXPECT_TRUE(hangul.plain && !hangul.backslash);
      EXPECT_TRUE(PathToPosix(path, posixPath));
      EXPECT_EQ(posixPath,
                std::string(at, 'a') + "\xEA\xB0\x80" + std::string(length - at - 1, 'a'));
    }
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
