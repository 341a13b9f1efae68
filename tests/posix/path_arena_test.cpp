// The arena that qelcopy's record keeps its paths in
// (tools/qelcopy/path_arena.cpp): each path comes back as ToUtf8 gives
// it, ends in a NUL, and stays where it is as later paths fill blocks or
// need one of their own, wherever the path starts and whatever follows
// its NUL; a pair's two paths likewise.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/qelcopy/path_arena.h"

namespace qelcopy {
namespace {

// Paths of every length around a block of 64 bytes, ones longer than a
// block, and units that take two, three and four bytes, or an escaped
// byte's one.
std::vector<std::u16string> MixedPaths() {
  const std::u16string pieces[] = {u"a/", u"\u00e9", u"\u20ac", u"\U0001F4F7", u"\xDC80", u"\xD800"};
  std::vector<std::u16string> paths{u""};
  for (std::size_t length = 1; length < 200; ++length) {
    std::u16string path;
    for (std::size_t i = 0; path.size() < length; ++i) path += pieces[(length + i) % std::size(pieces)];
    paths.push_back(path);
  }
  return paths;
}

void ExpectHeld(HeldPath held, const std::u16string& path) {
  EXPECT_EQ(std::string(held.text()), ToUtf8(path));
  EXPECT_EQ(std::strlen(held.c_str()), held.text().size());
}

TEST(PathArena, KeepsEveryPathIntactAcrossBlocks) {
  const std::vector<std::u16string> paths = MixedPaths();
  PathArena arena(64);
  std::vector<HeldPath> held;
  for (const std::u16string& path : paths) held.push_back(arena.Add(path.c_str()));
  held.push_back(arena.Add(nullptr));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectHeld(held[i], paths[i]);
  }
  EXPECT_EQ(std::string(held.back().c_str()), "");
}

TEST(PathArena, KeepsEveryPairIntactAcrossBlocks) {
  // Each path with the next, so that pairs of every length fill blocks,
  // and the second path of a pair finds no room where the first went.
  const std::vector<std::u16string> paths = MixedPaths();
  PathArena arena(64);
  std::vector<HeldPair> held;
  for (std::size_t i = 0; i + 1 < paths.size(); ++i) {
    held.push_back(arena.AddPair(paths[i].c_str(), paths[i + 1].c_str()));
  }
  held.push_back(arena.AddPair(nullptr, nullptr));
  for (std::size_t i = 0; i + 1 < paths.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectHeld(held[i].first(), paths[i]);
    ExpectHeld(held[i].second(), paths[i + 1]);
  }
  ExpectHeld(held.back().first(), u"");
  ExpectHeld(held.back().second(), u"");
}

TEST(PathArena, ReadsEachPathToItsNulWhereverItStarts) {
  // Paths back to back in one buffer, as a copy request lists them, so
  // that they start at every offset from an aligned block and end in a
  // NUL with more text after it; each with an ASCII start of every length
  // up to a few blocks, then nothing more or a unit beyond ASCII. Blocks
  // of 64 bytes also run out in the middle of such a start.
  const std::u16string endings[] = {u"", u"\u00e9.JPG", u"\xDC80x", u"\U0001F4F7"};
  std::u16string list;
  std::vector<std::size_t> starts;
  std::vector<std::u16string> paths;
  for (const std::u16string& ending : endings) {
    for (std::size_t length = 0; length < 40; ++length) {
      std::u16string path;
      for (std::size_t i = 0; i < length; ++i) path += static_cast<char16_t>(u'!' + (length + i) % 90);
      path += ending;
      starts.push_back(list.size());
      paths.push_back(path);
      list += path;
      list += u'\0';
    }
  }
  list += u"after the last NUL";
  for (const std::size_t blockSize : {std::size_t{64}, std::size_t{1} << 18}) {
    SCOPED_TRACE(blockSize);
    PathArena arena(blockSize);
    std::vector<HeldPath> held;
    for (const std::size_t start : starts) held.push_back(arena.Add(list.c_str() + start));
    for (std::size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(i);
      ExpectHeld(held[i], paths[i]);
    }
  }
}

}  // namespace
}  // namespace qelcopy
