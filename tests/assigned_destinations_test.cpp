// The destinations one collection gives out: one file each, whatever the
// case of its letters, across many folders visited in turn.
#include <gtest/gtest.h>

#include <string>

#include "enumeration/assigned_destinations.h"

namespace qel::test {
namespace {

WString Wide(const std::string& text) { return WString(text.begin(), text.end()); }

TEST(AssignedDestinations, EachDestinationOnceInAnyCaseAndSpellingOfItsFolder) {
  AssignedDestinations assigned;
  struct Case {
    const char* folder;
    const char* name;
    bool free;
  } const cases[] = {
      {"D:\\pics\\2024-01-01\\", "IMG_0001.JPG", true},
      {"D:\\pics\\2024-01-01\\", "img_0001.jpg", false},   // the same name in other case
      {"d:\\PICS\\2024-01-01\\", "Img_0001.Jpg", false},   // and its folder spelt otherwise
      {"D:\\pics\\2024-01-01\\", "IMG_0001 (2).JPG", true},
      {"D:\\pics\\2024-01-02\\", "IMG_0001.JPG", true},     // another folder
      {"D:\\pics\\2024-01-0\\", "1IMG_0001.JPG", true},     // the same text split elsewhere
      {"D:\\pics\\2024-01-01/", "IMG_0002.JPG", true},
      {"D:\\pics\\2024-01-01/", "img_0002.JPG", false},
      {"", "IMG_0003.JPG", true},                              // no folder at all
      {"", "img_0003.jpg", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.free, assigned.Take(Wide(c.folder), Wide(c.name))) << c.folder << c.name;
  }
  assigned.Clear();
  EXPECT_TRUE(assigned.Take(Wide(cases[1].folder), Wide(cases[1].name)));
}

// A folder's number is its key's, shared by every spelling; each spelling
// has a number of its own, from 0 up in the order the texts came.
TEST(AssignedDestinations, FolderAndSpellingNumbers) {
  AssignedDestinations assigned;
  struct Case {
    const char* folder;
    std::uint32_t number;
    std::uint32_t spelling;
  } const cases[] = {
      {"D:\\pics\\a\\", 0, 0}, {"D:\\PICS\\A\\", 0, 1}, {"D:\\pics\\b\\", 1, 2},
      {"d:\\pics\\a\\", 0, 3}, {"D:\\pics\\a\\", 0, 0}, {"D:\\PICS\\A\\", 0, 1},
      {"D:\\pics\\B\\", 1, 4}, {"D:\\pics\\b\\", 1, 2},
  };
  for (const Case& c : cases) {
    const AssignedDestinations::Lookup found = assigned.Find(Wide(c.folder), WIDE("P1.JPG"));
    EXPECT_EQ(c.number, found.folder) << c.folder;
    EXPECT_EQ(c.spelling, found.spelling) << c.folder;
  }
}

// More folders than are kept at hand, and more names than the first table
// holds: every name is still known in its own folder only. The folders'
// texts fill several of the blocks they are kept in, and every seventh is
// longer than a block.
TEST(AssignedDestinations, ManyFoldersInTurnAndManyNames) {
  AssignedDestinations assigned;
  constexpr int kFolders = 40;
  constexpr int kNames = 3000;
  const auto take = [&](int folder, int name) {
    const std::string longer(folder % 7 == 0 ? 300 : 0, 'x');
    return assigned.Take(Wide("/dst/" + longer + std::to_string(folder) + "/"),
                         Wide("P" + std::to_string(name) + ".JPG"));
  };
  for (int name = 0; name < kNames; ++name) ASSERT_TRUE(take(name % kFolders, name));
  for (int name = 0; name < kNames; ++name) {
    EXPECT_FALSE(take(name % kFolders, name));
    EXPECT_TRUE(take((name + 1) % kFolders, name));
  }
}

}  // namespace
}  // namespace qel::test
