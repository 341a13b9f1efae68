// The Linux layer's own system calls failing one at a time in a real
// transfer: first counted, then call N failing for every N, with an errno
// that call plausibly gives.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "manager/qel_man.h"
#include "platform/posix/posix_calls.h"
#include "qelman.h"
#include "support/kernel_faults.h"
#include "support/posix_path.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

const FILETIME kCardTime = UtcFileTime(2020, 6, 1);

struct CardFile {
  std::u16string path;
  std::string content;
};

const std::vector<CardFile>& Card() {
  static const std::vector<CardFile> files = {
      {u"DCIM/100CARD/a.jpg", "alpha"},
      {u"DCIM/100CARD/b.jpg", std::string((std::size_t{3} << 19) + 3, 'b')},  // two chunks
      {u"DCIM/101CARD/c.jpg", "gamma"},
  };
  return files;
}

// A file in the destination before the transfer.
struct Existing {
  std::u16string path;
  std::string content;
  FILETIME lastWrite;
};

struct SweepCase {
  const char* name;
  std::uint32_t overwriteMode;
  std::vector<Existing> existing;
  std::map<std::u16string, std::string> kept;  // existing files the transfer must leave
  bool fuseFatDrive = false;  // the destination acts as FAT or exFAT through FUSE
  bool verify = false;        // every copy read back from the drive and compared
  bool backup = false;        // and written to a backup root too, each drive on its own thread
  // Into day folders by the date each file was taken (the card's files
  // hold none: each is filed by its file time, read in UTC), which the
  // card's listing reads itself.
  bool byCaptureDate = false;

  friend void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }
};

// On tmpfs where there is one: each run ends in a syncfs.
std::unique_ptr<TempTree> MakeTree() {
  char pattern[] = "/dev/shm/qelsweepXXXXXX";
  if (mkdtemp(pattern) != nullptr) return std::make_unique<TempTree>(Wide(pattern));
  return std::make_unique<TempTree>();
}

// The result of `transfer` made with the `failing`-th call (from 1) of
// those `counts` takes failing, with an errno that call plausibly gives;
// `failedCall` names it.
QelTransferResult WithOneCallFailing(long failing, const std::function<bool()>& counts,
                                     std::string& failedCall,
                                     const std::function<QelTransferResult()>& transfer) {
  std::atomic<long> counted{0};
  const KernelFaults faults([&](std::string_view call, long) {
    if (!counts() || ++counted != failing) return 0;
    failedCall = call;
    return PlausibleError(call);
  });
  return transfer();
}

class KernelCallSweep : public ::testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override {
    if (GetParam().byCaptureDate) zone_.emplace("UTC");
    card_ = MakeTree();
    for (const CardFile& file : Card()) card_->AddFile(file.path, file.content, kCardTime);
  }

  // A new destination, and a new backup root where the case has one.
  std::unique_ptr<TempTree> Destination() const {
    backup_ = GetParam().backup ? MakeTree() : nullptr;
    std::unique_ptr<TempTree> destination = MakeTree();
    for (const Existing& file : GetParam().existing) {
      destination->AddFile(file.path, file.content, file.lastWrite);
    }
    return destination;
  }

  QelTransferResult Transfer(const TempTree& destination) const {
    CQelMan* manager = CQelMan::Create();
    TransferOptions options{};
    options.folderMode = GetParam().byCaptureDate ? QEL_FOLDERS_BY_DAY : QEL_FOLDERS_MIRROR;
    options.overwriteMode = GetParam().overwriteMode;
    if (GetParam().byCaptureDate) {
      const QelTransferExtras byTaken{sizeof(QelTransferExtras), QEL_DATE_TAKEN,
                                      QEL_FOLDER_NAMES_ISO, QEL_SIDECARS_APART};
      EXPECT_EQ(manager->SetTransferExtras(&byTaken), QEL_RESULT_OK);
    }
    QelCopyOptions copyOptions{};
    copyOptions.verify = 1;
    copyOptions.mainRoot = destination.root().c_str();
    const WString backupRoot = backup_ ? backup_->root() : WString();
    const QelChar* roots[] = {backupRoot.c_str()};
    copyOptions.backupRoots = roots;
    copyOptions.backupRootCount = backup_ ? 1 : 0;
    if (GetParam().verify) {
      EXPECT_EQ(QelSetCopyOptions(&copyOptions), QEL_RESULT_OK);
    }
    bool aborted = false;
    const QelTransferResult result = manager->Transfer(nullptr, &options, card_->root().c_str(),
                                                       destination.root().c_str(), &aborted);
    QelSetCopyOptions(nullptr);
    manager->Release();
    return result;
  }

  // Where the transfer puts `file`, below the destination.
  std::u16string Placed(const CardFile& file) const {
    if (!GetParam().byCaptureDate) return file.path;
    return u"2020-06-01/" + file.path.substr(file.path.rfind(u'/') + 1);
  }

  // What `file` must hold after a complete transfer.
  std::string Expected(const CardFile& file) const {
    const auto kept = GetParam().kept.find(file.path);
    return kept != GetParam().kept.end() ? kept->second : file.content;
  }

  // A real name holds a whole file: the card's, or the one that was there.
  void ExpectNoPartialFile(const TempTree& destination) const {
    for (const CardFile& file : Card()) {
      if (!destination.Exists(Placed(file))) continue;
      const std::string content = destination.Read(Placed(file));
      bool wasThere = false;
      for (const Existing& existing : GetParam().existing) {
        wasThere = wasThere || (existing.path == Placed(file) && existing.content == content);
      }
      EXPECT_TRUE(content == file.content || wasThere) << Utf8(file.path);
    }
  }

  void ExpectComplete(const TempTree& destination) const {
    for (const CardFile& file : Card()) {
      EXPECT_TRUE(destination.Exists(Placed(file)) && destination.Read(Placed(file)) == Expected(file))
          << Utf8(file.path);
    }
  }

  static std::vector<std::string> Temporaries(const TempTree& tree) {
    std::vector<std::string> found;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(PosixPath(tree.root()))) {
      if (entry.path().filename().string().rfind(".~qel-", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }

  std::optional<ScopedTimeZone> zone_;
  std::unique_ptr<TempTree> card_;
  mutable std::unique_ptr<TempTree> backup_;
};

// Installs the destination's kind of file system below the faults, for as
// long as it lives.
class DriveKind {
 public:
  explicit DriveKind(bool fuseFatDrive) : saved_(posix::kernel) {
    if (fuseFatDrive) ActAsFuseFatDrive(posix::kernel);
  }
  ~DriveKind() { posix::kernel = saved_; }
  DriveKind(const DriveKind&) = delete;
  DriveKind& operator=(const DriveKind&) = delete;

 private:
  const posix::KernelCalls saved_;
};

TEST_P(KernelCallSweep, EveryFailingCallEndsInADocumentedResultAndNothingHalfDone) {
  const DriveKind drive(GetParam().fuseFatDrive);
  long calls;
  {
    const std::unique_ptr<TempTree> destination = Destination();
    KernelFaults counting;
    ASSERT_EQ(Transfer(*destination), 0);
    calls = counting.calls();
  }
  ASSERT_GT(calls, 0);

  for (long failing = 1; failing <= calls; ++failing) {
    std::string failedCall;
    const std::unique_ptr<TempTree> destination = Destination();
    const QelTransferResult result = WithOneCallFailing(
        failing, [] { return true; }, failedCall, [&] { return Transfer(*destination); });
    SCOPED_TRACE("call " + std::to_string(failing) + " (" + failedCall + ") failed, result " +
                 std::to_string(result));
    // Every answer is one the public header names and words.
    EXPECT_NE(QelResultText(result), nullptr);
    std::vector<const TempTree*> drives{destination.get()};
    if (backup_) drives.push_back(backup_.get());
    for (const TempTree* tree : drives) {
      ExpectNoPartialFile(*tree);
      if (result == 0) ExpectComplete(*tree);
    }

    // And the next transfer, with nothing failing, completes the import.
    EXPECT_EQ(Transfer(*destination), 0);
    for (const TempTree* tree : drives) {
      ExpectComplete(*tree);
      EXPECT_EQ(Temporaries(*tree), std::vector<std::string>{});
    }
  }
  std::printf("Linux system call sweep: %ld runs (%s), each with one call failing\n", calls,
              GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, KernelCallSweep,
    ::testing::Values(SweepCase{"MirrorIntoAnEmptyFolder", QEL_OVERWRITE_ASK, {}, {}},
                      SweepCase{"ReplaceOverAnOlderCopy",
                                QEL_OVERWRITE_REPLACE,
                                {{u"DCIM/100CARD/a.jpg", "old", UtcFileTime(2000, 1, 1)}},
                                {}},
                      SweepCase{"SkipWhatIsNotOlder",
                                QEL_OVERWRITE_SKIP_NOT_OLDER,
                                {{u"DCIM/100CARD/a.jpg", "newer", UtcFileTime(2030, 1, 1)},
                                 {u"DCIM/101CARD/c.jpg", "older", UtcFileTime(2000, 1, 1)}},
                                // c.jpg is older, but without a handler to ask nothing is replaced
                  {{u"DCIM/100CARD/a.jpg", "newer"}, {u"DCIM/101CARD/c.jpg", "older"}}},
                      SweepCase{"MirrorOntoAFuseFatDrive", QEL_OVERWRITE_ASK, {}, {}, true},
                      SweepCase{"ReplaceOnAFuseFatDrive",
                                QEL_OVERWRITE_REPLACE,
                                {{u"DCIM/100CARD/a.jpg", "old", UtcFileTime(2000, 1, 1)}},
                                {},
                                true},
                      SweepCase{"VerifiedMirror", QEL_OVERWRITE_ASK, {}, {}, false, true},
                      SweepCase{"VerifiedMirrorOntoAFuseFatDrive", QEL_OVERWRITE_ASK, {}, {}, true,
                                true},
                      // A rerun fills the backup of a file whose main copy was made.
                      SweepCase{"VerifiedMirrorWithABackup", QEL_OVERWRITE_KEEP_BOTH, {}, {}, false,
                                true, true},
                      SweepCase{"DayFoldersByCaptureDate", QEL_OVERWRITE_ASK, {}, {}, false, false,
                                false, true}),
    [](const ::testing::TestParamInfo<SweepCase>& tested) { return tested.param.name; });

// A card of 240 files in one folder, half of them imported already, so
// that the listing is read ahead, the destinations are looked up ahead and
// the other half is copied ahead, on threads of the library's own (three
// of them, whatever the machine has). Each run fails one call: of those
// threads' calls, or of the caller's, every call of a stride that makes
// some 500 runs. Every answer is documented, no real name holds part of a
// file, and a plain rerun imports every file.
class ThreadsKernelCallSweep : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr int kFiles = 240;

  void SetUp() override {
    card_ = MakeTree();
    for (int i = 0; i < kFiles; ++i) {
      files_.push_back({Wide("DCIM/100CARD/P" + std::to_string(1000 + i) +
                             (i % 2 == 0 ? ".JPG" : ".PNG")),
                        std::string(static_cast<std::size_t>(i % 5) * 300 + 1, 'a' + i % 26)});
      card_->AddFile(files_.back().path, files_.back().content, kCardTime);
    }
  }

  QelTransferResult Transfer(const TempTree& destination, bool jpegsOnly = false) const {
    IQelMan* manager = CQelMan::Create();
    TransferOptions options{};
    options.folderMode = QEL_FOLDERS_MIRROR;
    options.overwriteMode = QEL_OVERWRITE_KEEP_BOTH;
    options.filterByType = jpegsOnly ? 1 : 0;
    options.typeMask = QEL_TYPE_JPG;
    bool aborted = false;
    const QelTransferResult result = manager->Transfer(nullptr, &options, card_->root().c_str(),
                                                       destination.root().c_str(), &aborted);
    manager->Release();
    return result;
  }

  std::unique_ptr<TempTree> HalfImported() const {
    std::unique_ptr<TempTree> destination = MakeTree();
    EXPECT_EQ(Transfer(*destination, true), 0);
    return destination;
  }

  // Each card file is there whole, or not at all; with `complete`, there.
  void Expect(const TempTree& destination, bool complete) const {
    for (const CardFile& file : files_) {
      const bool there = destination.Exists(file.path);
      EXPECT_TRUE(there || !complete) << Utf8(file.path);
      if (there) {
        EXPECT_EQ(destination.Read(file.path), file.content) << Utf8(file.path);
      }
    }
  }

  const ProcessorsPretended processors_{4};
  std::unique_ptr<TempTree> card_;
  std::vector<CardFile> files_;
};

TEST_P(ThreadsKernelCallSweep, EveryFailingCallEndsInADocumentedResultAndARerunCompletes) {
  const bool onWorkers = GetParam();
  const std::thread::id caller = std::this_thread::get_id();
  const auto counts = [&] { return (std::this_thread::get_id() != caller) == onWorkers; };
  long calls = 0;
  {
    const std::unique_ptr<TempTree> destination = HalfImported();
    std::atomic<long> counted{0};
    KernelFaults counting([&](std::string_view, long) {
      if (counts()) ++counted;
      return 0;
    });
    ASSERT_EQ(Transfer(*destination), 0);
    calls = counted;
  }
  ASSERT_GT(calls, 0);
  const long stride = std::max(1L, calls / 500);
  long runs = 0;
  for (long failing = 1; failing <= calls; failing += stride, ++runs) {
    const std::unique_ptr<TempTree> destination = HalfImported();
    std::string failedCall;
    const QelTransferResult result =
        WithOneCallFailing(failing, counts, failedCall, [&] { return Transfer(*destination); });
    SCOPED_TRACE("call " + std::to_string(failing) + " (" + failedCall + ") failed, result " +
                 std::to_string(result));
    EXPECT_NE(QelResultText(result), nullptr);
    Expect(*destination, result == 0);
    EXPECT_EQ(Transfer(*destination), 0);
    Expect(*destination, true);
  }
  std::printf("Linux system call sweep: %ld runs of %ld calls on the %s (240 files)\n", runs,
              calls, onWorkers ? "library's threads" : "caller's thread");
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadsKernelCallSweep, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                           return tested.param ? "OnTheLibrarysThreads" : "OnTheCallersThread";
                         });

// The statfs below the pretend FAT card's, the one the faults installed.
int (*statfsBelow)(const char*, struct statfs*) = nullptr;

int StatfsOfAFatCard(const char* path, struct statfs* status) {
  const int result = statfsBelow(path, status);
  if (result == 0) status->f_type = MSDOS_SUPER_MAGIC;
  return result;
}

// Makes every folder answer as a FAT card does, so that the driver's
// offset is read in full: the mount's line and the kernel's zone.
void PretendFatCard(KernelFaults& faults) {
  statfsBelow = faults.entries().statfs;
  faults.entries().statfs = StatfsOfAFatCard;
}

TEST(FatTimeOffsetSweep, EveryFailingCallFailsTheCallAndNeverGuessesAnOffset) {
  const std::unique_ptr<TempTree> card = MakeTree();
  LONG offset = 0;
  long calls;
  {
    KernelFaults counting;
    PretendFatCard(counting);
    ASSERT_TRUE(posix::GetFatTimeOffset(card->root().c_str(), &offset));
    calls = counting.calls();
  }

  std::set<std::string> failedCalls;
  for (long failing = 1; failing <= calls; ++failing) {
    std::string failedCall;
    constexpr LONG kUnset = 12345;
    LONG minutes = kUnset;
    BOOL answered;
    posix::SetLastError(ERROR_SUCCESS);
    {
      KernelFaults faults([&](std::string_view call, long number) {
        if (number != failing) return 0;
        failedCall = call;
        return PlausibleError(call);
      });
      PretendFatCard(faults);
      answered = posix::GetFatTimeOffset(card->root().c_str(), &minutes);
    }
    SCOPED_TRACE("call " + std::to_string(failing) + " (" + failedCall + ") failed");
    failedCalls.insert(failedCall);
    if (answered) {
      EXPECT_EQ(minutes, offset);  // only a failed close leaves the answer whole
      EXPECT_EQ(failedCall, "close");
    } else {
      EXPECT_EQ(minutes, kUnset);
      EXPECT_NE(posix::GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    }
  }
  const std::set<std::string> everyCall = {"fstatat", "statfs", "openat",
                                           "pread",   "close",  "gettimeofday"};
  EXPECT_EQ(failedCalls, everyCall);
}

}  // namespace
}  // namespace qel::test
