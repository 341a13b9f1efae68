// The journal of renames on drives that lose the times in a rename: a
// later run dates only what a record of an abandoned journal proves to be
// a renamed copy, never what a running copy holds, and leaves no journal.
#include "platform/posix/copy/rename_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_ticks.h"
#include "platform/posix/file_times.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

using test::PosixPath;

constexpr timespec kCardTimes[2] = {{1368532800, 0}, {1368532800, 0}};
const std::string kPart = ".~qel-0123456789abcdef.part";
const std::string kName = "a.jpg";

class PosixRenameJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.AddFolder(u"pc");
    folderPath_ = PosixPath(tree_.Path(u"pc"));
    folder_ = ::open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_, 0);
    struct stat status;
    ASSERT_EQ(::fstat(folder_, &status), 0);
    device_ = status.st_dev;
  }
  void TearDown() override { ::close(folder_); }

  JournaledRename Rename(off_t size) const {
    return JournaledRename{folder_, folderPath_, device_, kPart, kName, size, kCardTimes};
  }

  // Records, on a drive whose renames lose the times, the rename of a
  // 4-byte copy to a.jpg, undone too where asked.
  void Record(bool undone) const {
    LearnRenameKeepsTimes(device_, false);
    RecordRename(Rename(4));
    if (undone) RecordRenameUndone(Rename(4));
  }

  // Records as Record does in a run that is then killed: its journal
  // stays, held by nobody.
  void RecordAndDie(bool undone) const {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      new RenameJournalRun;  // never ended, as by a kill
      Record(undone);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }

  bool Dated() const {
    return TicksOf(tree_.LastWriteTime(u"pc/a.jpg")) ==
           TicksOf(FileTimeFromTimespec(kCardTimes[1]));
  }

  test::TempTree tree_;
  std::string folderPath_;
  int folder_ = -1;
  dev_t device_ = 0;
};

TEST_F(PosixRenameJournal, DatesOnlyWhatARecordProvesARenamedCopy) {
  const struct {
    const char* name;
    const char* content;  // of a.jpg
    bool partStays;       // the temporary file is still there
    bool undone;
    bool dated;
  } cases[] = {
      {"renamed, killed before its times", "copy", false, false, true},
      {"killed before the rename", "copy", true, false, false},
      {"another file under the name since", "other file", false, false, false},
      {"rename undone", "copy", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree_.AddFile(u"pc/a.jpg", c.content, test::UtcFileTime(2027, 1, 3));
    if (c.partStays) tree_.AddFile(u"pc/.~qel-0123456789abcdef.part", "copy");
    RecordAndDie(c.undone);
    ASSERT_TRUE(tree_.Exists(u"pc/.~qel-renames"));

    EXPECT_TRUE(RepairAbandonedRenames(folder_));
    EXPECT_EQ(Dated(), c.dated);
    // The journal is gone; the files stay.
    std::vector<std::u16string> left = {u"a.jpg"};
    if (c.partStays) left.insert(left.begin(), u".~qel-0123456789abcdef.part");
    EXPECT_EQ(tree_.List(u"pc"), left);
    ::unlinkat(folder_, kPart.c_str(), 0);
  }
}

TEST_F(PosixRenameJournal, RunsJournalIsLeftToItAndGoesWithItsEnd) {
  tree_.AddFile(u"pc/a.jpg", "copy", test::UtcFileTime(2027, 1, 3));
  {
    const RenameJournalRun run;
    Record(false);
    EXPECT_FALSE(RepairAbandonedRenames(folder_));
    EXPECT_FALSE(Dated());
    EXPECT_TRUE(tree_.Exists(u"pc/.~qel-renames"));
  }
  EXPECT_EQ(tree_.List(u"pc"), std::vector<std::u16string>{u"a.jpg"});
  // Without a run nothing is recorded.
  Record(false);
  EXPECT_FALSE(tree_.Exists(u"pc/.~qel-renames"));
}

}  // namespace
}  // namespace qel::posix
