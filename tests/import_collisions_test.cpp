// Whole imports where several card files would meet at one destination:
// each arrives with its own bytes, whatever the overwrite mode, and an
// unchanged card imported again changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <set>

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

}  // namespace
}  // namespace qel::test
