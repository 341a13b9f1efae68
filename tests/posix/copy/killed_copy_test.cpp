// Transfers killed with SIGKILL mid-copy: what the destination holds
// afterwards, and the next transfer into it.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "manager/qel_man.h"
#include "platform/file_ticks.h"
#include "platform/posix/kernel_calls.h"
#include "qelman.h"
#include "support/kernel_faults.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
// Several chunks each, so that a kill can land inside a file.
const std::vector<std::u16string> kCardFiles = {u"DCIM/100CARD/a.jpg", u"DCIM/100CARD/b.jpg",
                                                u"DCIM/101CARD/c.jpg"};
constexpr std::size_t kFileBytes = 3 * kMiB + 77;

// Where neither rename nor link can refuse a name (FAT and exFAT through
// FUSE), the first file's name is taken with a placeholder: kOverPlaceholder
// is between that and renaming the copy over it, kBeforePlaceholderTimes
// before the placeholder has its early times (an empty file dated now),
// kBeforeTimesAfterRename after the rename, on a drive whose renames give
// the file the time of the rename (fusefat), before its times are given
// again.
enum class KillPoint {
  kDuringFirstFile,
  kBetweenFiles,
  kDuringSync,
  kOverPlaceholder,
  kBeforePlaceholderTimes,
  kBeforeTimesAfterRename,
};

struct KillCase {
  const char* name;
  KillPoint point;
  bool namedTemporaries;  // the fallback forced
  bool inMemory;          // tmpfs, else the test folder's disk

  friend void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }
};

// The child's end of the pipe: it says it reached the point, then waits
// for its end.
int reachedPoint = -1;

[[noreturn]] void WaitForTheKill() {
  const char reached = 1;
  if (write(reachedPoint, &reached, 1) != 1) _exit(3);
  for (;;) pause();
}

int ProgressUntilFirstFileIsUnderway(void*, const QelCopyProgress* progress) {
  if (progress->currentSource != nullptr && progress->filesDone == 0 && progress->bytesDone > 0) {
    WaitForTheKill();
  }
  return 0;
}

int ProgressUntilFirstFileIsDone(void*, const QelCopyProgress* progress) {
  if (progress->filesDone == 1) WaitForTheKill();
  return 0;
}

int SyncfsUntilKilled(int) { WaitForTheKill(); }

bool IsTemporaryName(const char* name) { return std::string_view(name).rfind(".~qel-", 0) == 0; }

int RenameOverPlaceholderUntilKilled(int fromFolder, const char* from, int toFolder,
                                     const char* to) {
  if (IsTemporaryName(from) && !IsTemporaryName(to)) WaitForTheKill();
  return posix::realKernelCalls().renameat(fromFolder, from, toFolder, to);
}

// The placeholder's times are the only ones before 1981.
int PlaceholderTimesUntilKilled(int fd, const timespec times[2]) {
  if (times != nullptr && times[1].tv_sec < 347155200) WaitForTheKill();
  return posix::realKernelCalls().futimens(fd, times);
}

// Set once the first copy was renamed into place: dated now, as fusefat
// dates it.
bool renamedIntoPlace = false;

int RenameLosingTimes(int fromFolder, const char* from, int toFolder, const char* to) {
  const int renamed = posix::realKernelCalls().renameat(fromFolder, from, toFolder, to);
  if (renamed == 0 && IsTemporaryName(from) && !IsTemporaryName(to)) {
    renamedIntoPlace = true;
    utimensat(toFolder, to, nullptr, 0);
  }
  return renamed;
}

int TimesAfterRenameUntilKilled(int fd, const timespec times[2]) {
  if (renamedIntoPlace) WaitForTheKill();
  return posix::realKernelCalls().futimens(fd, times);
}

// A FUSE driver's, as fusefat's renames are.
int FuseFileSystem(int fd, struct statfs* status) {
  const int answer = posix::realKernelCalls().fstatfs(fd, status);
  if (answer == 0) status->f_type = FUSE_SUPER_MAGIC;
  return answer;
}

int RenameCannotRefuse(int, const char*, int, const char*, unsigned int) {
  errno = EINVAL;
  return -1;
}

int NoLinks(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

// A file system where a copy takes its name over a placeholder, with the
// child stopping at `point`.
void StopAtPlaceholder(posix::KernelCalls& entries, KillPoint point) {
  RefuseUnnamedFiles(entries);
  entries.renameat2 = RenameCannotRefuse;
  entries.linkat = NoLinks;
  if (point == KillPoint::kOverPlaceholder) {
    entries.renameat = RenameOverPlaceholderUntilKilled;
  } else if (point == KillPoint::kBeforePlaceholderTimes) {
    entries.futimens = PlaceholderTimesUntilKilled;
  } else {
    entries.renameat = RenameLosingTimes;
    entries.futimens = TimesAfterRenameUntilKilled;
    entries.fstatfs = FuseFileSystem;
  }
}

bool AtPlaceholder(KillPoint point) {
  return point == KillPoint::kOverPlaceholder || point == KillPoint::kBeforePlaceholderTimes ||
         point == KillPoint::kBeforeTimesAfterRename;
}

// The content of card file `index`, made once.
const std::string& Content(std::size_t index) {
  static const std::vector<std::string> contents = [] {
    std::vector<std::string> made;
    for (std::size_t i = 0; i < kCardFiles.size(); ++i) {
      std::mt19937_64 generator(i + 1);
      std::string& bytes = made.emplace_back(kFileBytes, '\0');
      for (char& byte : bytes) byte = static_cast<char>(generator());
    }
    return made;
  }();
  return contents[index];
}

// The files below `tree`, by their path below it.
std::vector<std::string> FilesBelow(const TempTree& tree) {
  const std::filesystem::path root = PosixPath(tree.root());
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) found.push_back(entry.path().lexically_relative(root));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Names of the copy engine's temporary files below `root`.
std::vector<std::string> Temporaries(const TempTree& tree) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(PosixPath(tree.root()))) {
    if (entry.path().filename().string().rfind(".~qel-", 0) == 0) found.push_back(entry.path());
  }
  return found;
}

// A folder on tmpfs, or the test folder's own file system.
std::unique_ptr<TempTree> MakeTree(bool inMemory) {
  if (!inMemory) return std::make_unique<TempTree>();
  char pattern[] = "/dev/shm/qelkillXXXXXX";
  if (mkdtemp(pattern) == nullptr) return nullptr;
  return std::make_unique<TempTree>(Wide(pattern));
}

QelTransferResult Transfer(const TempTree& card, const TempTree& destination,
                           std::uint32_t overwriteMode) {
  IQelMan* manager = CQelMan::Create();
  TransferOptions options{};
  options.folderMode = QEL_FOLDERS_MIRROR;
  options.overwriteMode = overwriteMode;
  bool aborted = false;
  const QelTransferResult result = manager->Transfer(nullptr, &options, card.root().c_str(),
                                                     destination.root().c_str(), &aborted);
  manager->Release();
  return result;
}

class KilledCopy : public ::testing::TestWithParam<KillCase> {
 protected:
  // Runs the transfer in a child and kills it at the case's point.
  void TransferAndKill(const TempTree& card, const TempTree& destination) {
    const KillCase& c = GetParam();
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(channel[0]);
      reachedPoint = channel[1];
      if (c.namedTemporaries) RefuseUnnamedFiles(posix::kernel);
      QelCopyHandlers handlers{};
      if (c.point == KillPoint::kDuringFirstFile) {
        handlers.progress = ProgressUntilFirstFileIsUnderway;
      } else if (c.point == KillPoint::kBetweenFiles) {
        handlers.progress = ProgressUntilFirstFileIsDone;
      } else if (AtPlaceholder(c.point)) {
        StopAtPlaceholder(posix::kernel, c.point);
      } else {
        posix::kernel.syncfs = SyncfsUntilKilled;
      }
      QelSetCopyHandlers(&handlers);
      Transfer(card, destination, QEL_OVERWRITE_ASK);
      _exit(2);  // the point was never reached
    }
    close(channel[1]);
    pollfd reached{channel[0], POLLIN, 0};
    const bool inTime = poll(&reached, 1, 20000) == 1;
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(channel[0]);
    ASSERT_TRUE(inTime) << "the child ended before its point, status " << status;
    ASSERT_TRUE(WIFSIGNALED(status));
  }

  // Every file under its real name is whole; the rest are missing, or an
  // empty placeholder: older than any card file once it has its times.
  static void ExpectWholeOrMissing(const TempTree& card, const TempTree& destination) {
    const FILETIME third1980 = UtcFileTime(1980, 1, 3, 0);
    const auto ticks = [](const FILETIME& time) {
      return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    };
    const KillPoint point = GetParam().point;
    for (const std::u16string& file : kCardFiles) {
      if (!destination.Exists(file)) continue;
      if (AtPlaceholder(point) && destination.Read(file).empty()) {
        if (point == KillPoint::kOverPlaceholder) {
          EXPECT_LT(ticks(destination.LastWriteTime(file)), ticks(third1980)) << Utf8(file);
        }
        continue;
      }
      EXPECT_TRUE(destination.Read(file) == card.Read(file)) << Utf8(file);
    }
  }
};

TEST_P(KilledCopy, LeavesWholeFilesOnlyAndTheNextTransferCompletesIt) {
  const KillCase& c = GetParam();
  const std::unique_ptr<TempTree> card = MakeTree(c.inMemory);
  if (card == nullptr) GTEST_SKIP() << "no /dev/shm";
  // Dated as a camera's files are, well before the copy: a copy dated at
  // its rename is then seen to be.
  for (std::size_t i = 0; i < kCardFiles.size(); ++i) {
    card->AddFile(kCardFiles[i], Content(i));
    card->SetLastWriteTime(kCardFiles[i], UtcFileTime(2013, 5, 14));
  }

  const std::vector<std::string> cardFiles = FilesBelow(*card);
  for (const std::uint32_t mode : {QEL_OVERWRITE_ASK, QEL_OVERWRITE_REPLACE,
                                   QEL_OVERWRITE_SKIP_NOT_OLDER, QEL_OVERWRITE_KEEP_BOTH}) {
    SCOPED_TRACE("next transfer in overwrite mode " + std::to_string(mode));
    const std::unique_ptr<TempTree> destination = MakeTree(c.inMemory);
    TransferAndKill(*card, *destination);
    ExpectWholeOrMissing(*card, *destination);
    // An unnamed copy leaves nothing; a named one leaves its temporary
    // file, or, renamed into place, the journal that tells it.
    const bool debris =
        (c.namedTemporaries && c.point == KillPoint::kDuringFirstFile) || AtPlaceholder(c.point);
    EXPECT_EQ(Temporaries(*destination).size(), debris ? 1u : 0u);

    EXPECT_EQ(Transfer(*card, *destination, mode), 0);
    for (const std::u16string& file : kCardFiles) {
      EXPECT_TRUE(destination->Read(file) == card->Read(file)) << Utf8(file);
      EXPECT_EQ(TicksOf(destination->LastWriteTime(file)), TicksOf(card->LastWriteTime(file)))
          << Utf8(file);
    }
    EXPECT_EQ(Temporaries(*destination), std::vector<std::string>{});
    // Each once, under its own name: no "(2)" beside what the kill left.
    EXPECT_EQ(FilesBelow(*destination), cardFiles);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledCopy,
    ::testing::Values(
        KillCase{"DuringTheFirstFile", KillPoint::kDuringFirstFile, false, false},
        KillCase{"BetweenFiles", KillPoint::kBetweenFiles, false, false},
        KillCase{"DuringTheFinalSync", KillPoint::kDuringSync, false, false},
        KillCase{"DuringTheFirstFileNamed", KillPoint::kDuringFirstFile, true, false},
        KillCase{"BetweenFilesNamed", KillPoint::kBetweenFiles, true, false},
        KillCase{"DuringTheFinalSyncNamed", KillPoint::kDuringSync, true, false},
        KillCase{"DuringTheFirstFileOnTmpfs", KillPoint::kDuringFirstFile, false, true},
        KillCase{"BetweenFilesOnTmpfs", KillPoint::kBetweenFiles, false, true},
        KillCase{"DuringTheFinalSyncOnTmpfs", KillPoint::kDuringSync, false, true},
        KillCase{"DuringTheFirstFileNamedOnTmpfs", KillPoint::kDuringFirstFile, true, true},
        KillCase{"BetweenFilesNamedOnTmpfs", KillPoint::kBetweenFiles, true, true},
        KillCase{"DuringTheFinalSyncNamedOnTmpfs", KillPoint::kDuringSync, true, true},
        KillCase{"OverAPlaceholder", KillPoint::kOverPlaceholder, true, false},
        KillCase{"BeforeThePlaceholdersTimes", KillPoint::kBeforePlaceholderTimes, true, false},
        // On tmpfs, whose device number a FUSE drive's could be.
        KillCase{"BeforeTheTimesAfterTheRename", KillPoint::kBeforeTimesAfterRename, true,
                 true}),
    [](const ::testing::TestParamInfo<KillCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace qel::test
