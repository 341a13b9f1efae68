// Whole imports where several card files would meet at one destination:
// each arrives with its own bytes, whatever the overwrite mode, and an
// unchanged card imported again changes nothing. Keep-both imports of two
// cards with the same numbering into one folder.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "manager/qel_man.h"
#include "support/fake_clock_and_locale.h"
#include "support/manager_ptr.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

TEST(ImportCollisions, CardFilesOfOneNameAndDayAllArriveInEveryOverwriteMode) {
  FakeClockAndLocale fake{WIDE("yyyy/MM/dd"), Date(2024, 3, 5)};
  const FILETIME day = UtcFileTime(2024, 1, 31, 12);
  const WCHAR* const files[] = {WIDE("DCIM/100CARD/IMG_0001.JPG"), WIDE("DCIM/101CARD/IMG_0001.JPG"),
                                WIDE("DCIM/102CARD/img_0001.jpg")};
  for (const std::uint32_t overwrite :
       {QEL_OVERWRITE_ASK, QEL_OVERWRITE_REPLACE, QEL_OVERWRITE_SKIP_NOT_OLDER}) {
    SCOPED_TRACE(overwrite);
    std::unique_ptr<TempTree> card = MakeCardVolume();
    for (const WCHAR* file : files) card->AddFile(file, Utf8(file), day);
    TempTree destination;
    const ManagerPtr manager = NewManager();
    TransferOptions options{};
    options.folderMode = QEL_FOLDERS_BY_DAY;
    options.overwriteMode = overwrite;
    bool aborted = true;
    ASSERT_EQ(0, manager->Transfer(nullptr, &options, card->root().c_str(),
                                   destination.root().c_str(), &aborted));
    EXPECT_FALSE(aborted);

    const std::vector<WString> arrived = destination.List(WIDE("20240131"));
    ASSERT_EQ(3u, arrived.size());
    std::set<std::string> contents;
    for (const WString& name : arrived) contents.insert(destination.Read(WIDE("20240131/") + name));
    std::set<std::string> expected;
    for (const WCHAR* file : files) expected.insert(Utf8(file));
    EXPECT_EQ(expected, contents);

    // Again in mode 2: the same names, all there, so nothing is copied.
    options.overwriteMode = QEL_OVERWRITE_SKIP_NOT_OLDER;
    ASSERT_EQ(0, manager->Transfer(nullptr, &options, card->root().c_str(),
                                   destination.root().c_str(), &aborted));
    EXPECT_TRUE(static_cast<CQelMan*>(manager.get())->collector().copyList().empty());
    EXPECT_EQ(arrived, destination.List(WIDE("20240131")));
  }
}

// Imports a card holding `files` (path, contents), all last written at
// noon of 31 January 2024, into `destination` by day in keep-both mode.
// Returns the number of files sent to the copy.
std::size_t ImportKeepingBoth(const std::vector<std::pair<const WCHAR*, std::string>>& files,
                              const TempTree& destination) {
  std::unique_ptr<TempTree> card = MakeCardVolume();
  for (const auto& [path, contents] : files) card->AddFile(path, contents, UtcFileTime(2024, 1, 31, 12));
  std::unique_ptr<IQelMan, ReleaseManager> manager(CQelMan::Create());
  TransferOptions options{};
  options.folderMode = QEL_FOLDERS_BY_DAY;
  options.overwriteMode = QEL_OVERWRITE_KEEP_BOTH;
  bool aborted = false;
  EXPECT_EQ(0, manager->Transfer(nullptr, &options, card->root().c_str(), destination.root().c_str(),
                                 &aborted));
  EXPECT_FALSE(aborted);
  return static_cast<CQelMan*>(manager.get())->collector().copyList().size();
}

// Two cameras with the same numbering, imported into one folder in turn
// and then each again: every photo of both is there once, the files of
// the first keep their names, and the runs again copy nothing.
TEST(ImportCollisions, KeepBothTakesInTwoCardsOfOneNumberingAndNothingOnceMore) {
  FakeClockAndLocale fake{WIDE("yyyy/MM/dd"), Date(2024, 3, 5)};
  const std::vector<std::pair<const WCHAR*, std::string>> first = {
      {WIDE("DCIM/100CARD/IMG_0001.JPG"), "first camera, photo 1"},
      {WIDE("DCIM/100CARD/IMG_0002.JPG"), "first camera, photo 2"}};
  const std::vector<std::pair<const WCHAR*, std::string>> second = {
      {WIDE("DCIM/100OTHER/IMG_0001.JPG"), "second camera, photo 1 and more"},
      {WIDE("DCIM/100OTHER/IMG_0002.JPG"), "second camera, photo 2 and more"}};
  TempTree destination;
  EXPECT_EQ(2u, ImportKeepingBoth(first, destination));
  EXPECT_EQ(2u, ImportKeepingBoth(second, destination));
  EXPECT_EQ(0u, ImportKeepingBoth(first, destination));
  EXPECT_EQ(0u, ImportKeepingBoth(second, destination));

  EXPECT_EQ((std::vector<WString>{WIDE("IMG_0001 (2).JPG"), WIDE("IMG_0001.JPG"),
                                  WIDE("IMG_0002 (2).JPG"), WIDE("IMG_0002.JPG")}),
            destination.List(WIDE("20240131")));
  EXPECT_EQ(first[0].second, destination.Read(WIDE("20240131/IMG_0001.JPG")));
  EXPECT_EQ(second[0].second, destination.Read(WIDE("20240131/IMG_0001 (2).JPG")));
  EXPECT_EQ(first[1].second, destination.Read(WIDE("20240131/IMG_0002.JPG")));
  EXPECT_EQ(second[1].second, destination.Read(WIDE("20240131/IMG_0002 (2).JPG")));
}

}  // namespace
}  // namespace qel::test
