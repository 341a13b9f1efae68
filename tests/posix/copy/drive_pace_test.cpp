// Each destination of a verified or backed up copy at its own pace: a
// drive that is slow holds back no other, one that fails fails its own
// files alone, and the card's bytes in flight stay within their budget.
// A slow drive is one whose writes wait at a gate the test opens; the
// drive progress handler, called on the request's thread while it waits,
// tells what the others did meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/copy/content_hash.h"
#include "platform/posix/copy/destination_folders.h"
#include "platform/posix/copy/verified_copy.h"
#include "platform/posix/posix_calls.h"
#include "qelman.h"
#include "support/card_copy.h"
#include "support/kernel_faults.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

using test::PosixPath;
using test::TempTree;

// The drive below `root`, whose writes wait until the gate opens or fail
// with `error`.
struct SlowDrive {
  std::string root;
  int error = 0;
  std::mutex mutex;
  std::condition_variable opened;
  bool open = true;

  void Open() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

SlowDrive slow;

std::string PathOf(int fd) {
  char link[PATH_MAX];
  const ssize_t size =
      ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
  return size > 0 ? std::string(link, static_cast<std::size_t>(size)) : std::string();
}

ssize_t WriteToDrives(int fd, const void* data, size_t size, off_t offset) {
  if (PathOf(fd).rfind(slow.root + "/", 0) == 0) {
    if (slow.error != 0) {
      errno = slow.error;
      return -1;
    }
    std::unique_lock<std::mutex> lock(slow.mutex);
    slow.opened.wait(lock, [] { return slow.open; });
  }
  return realKernelCalls().pwrite(fd, data, size, offset);
}

// What the handlers heard.
struct Heard {
  std::string destination;
  std::uint32_t index;
  std::uint32_t outcome;
  std::uint32_t error;
  std::int32_t systemError;
  bool verified;
};
std::vector<Heard> heard;
std::vector<QelDriveProgress> latestDrives;
// Called with each drive progress report; true opens the slow drive.
std::function<bool(const std::vector<QelDriveProgress>&)> onDrives;
std::uint64_t cancelPast = UINT64_MAX;  // bytes done past which the host cancels

void RecordOutcome(void*, const QelFileOutcome* o) {
  heard.push_back(Heard{PosixPath(o->destination), o->destinationIndex, o->outcome, o->error,
                        o->systemError, o->verified == QEL_VERIFIED});
}

void RecordDrives(void*, const QelDriveProgress* drives, size_t count) {
  latestDrives.assign(drives, drives + count);
  if (onDrives && onDrives(latestDrives)) slow.Open();
}

int CancelPast(void*, const QelCopyProgress* progress) {
  return progress->bytesDone > cancelPast ? 1 : 0;
}

std::string Bytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 % 251);
  return bytes;
}

class DrivePaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heard.clear();
    latestDrives.clear();
    onDrives = nullptr;
    cancelPast = UINT64_MAX;
    slow.root = PosixPath(tree_.Path(u"b1"));
    slow.error = 0;
    slow.open = true;
    for (const char16_t* root : {u"pc", u"b1", u"b2"}) tree_.AddFolder(root);
    QelCopyHandlers handlers{};
    handlers.fileDone = RecordOutcome;
    handlers.progress = CancelPast;
    QelSetCopyHandlers(&handlers);
    QelSetDriveProgressHandler(RecordDrives, nullptr);
    faults_.emplace();
    faults_->entries().pwrite = WriteToDrives;
    mainRoot_ = tree_.Path(u"pc");
    backupRoots_ = {tree_.Path(u"b1"), tree_.Path(u"b2")};
    const QelChar* roots[] = {backupRoots_[0].c_str(), backupRoots_[1].c_str()};
    QelCopyOptions options{};
    options.verify = 1;
    options.mainRoot = mainRoot_.c_str();
    options.backupRoots = roots;
    options.backupRootCount = 2;
    ASSERT_EQ(QelSetCopyOptions(&options), QEL_RESULT_OK);
    // A test whose drive never moves fails rather than hangs.
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(watchMutex_);
      if (!watchEnded_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
        ADD_FAILURE() << "the slow drive was never let go";
        slow.Open();
      }
    });
  }

  void TearDown() override {
    {
      const std::lock_guard<std::mutex> lock(watchMutex_);
      done_ = true;
    }
    watchEnded_.notify_all();
    watchdog_.join();
    faults_.reset();
    QelSetCopyHandlers(nullptr);
    QelSetDriveProgressHandler(nullptr, nullptr);
    QelSetCopyOptions(nullptr);
  }

  void AddCardFiles(const std::vector<std::pair<std::u16string, std::string>>& files) {
    for (const auto& [name, content] : files) {
      tree_.AddFile(u"card/" + name, content, test::UtcFileTime(2020, 1, 2));
      names_.push_back(name);
    }
  }

  int Copy() { return test::CopyCardFiles(tree_, names_); }

  // The outcomes heard, as (destination below the tree, outcome).
  std::vector<std::pair<std::string, std::uint32_t>> Told() const {
    std::vector<std::pair<std::string, std::uint32_t>> told;
    const std::string root = PosixPath(tree_.root()) + "/";
    for (const Heard& h : heard) told.emplace_back(h.destination.substr(root.size()), h.outcome);
    return told;
  }

  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(PosixPath(tree_.root()))) {
      const std::string name = entry.path().filename();
      if (name.rfind(".~qel", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }

  TempTree tree_;
  std::optional<test::KernelFaults> faults_;
  std::u16string mainRoot_;
  std::vector<std::u16string> backupRoots_;
  std::vector<std::u16string> names_;
  std::thread watchdog_;
  std::mutex watchMutex_;
  std::condition_variable watchEnded_;
  bool done_ = false;
};

TEST_F(DrivePaceTest, ASlowDriveHoldsBackNoOtherDrive) {
  AddCardFiles({{u"a.jpg", Bytes(1000, 'a')},
                {u"b.mov", Bytes((std::size_t{9} << 20) + 5, 'b')},
                {u"c.jpg", Bytes(3000, 'c')}});
  const std::uint64_t total = 1000 + (std::uint64_t{9} << 20) + 5 + 3000;
  slow.open = false;
  bool othersDone = false;
  // The request waits for b1 alone, once the others have written and
  // read back every file.
  onDrives = [&](const std::vector<QelDriveProgress>& drives) {
    if (othersDone || drives.size() != 3 || drives[0].waitingOn != 1) return false;
    bool done = drives[0].bytesVerified == total && drives[2].bytesVerified == total &&
                drives[0].filesDone == 3 && drives[2].filesDone == 3 &&
                drives[1].bytesWritten == 0;
    for (const std::u16string& name : names_) {
      done = done && tree_.Read(u"pc/" + name) == tree_.Read(u"card/" + name) &&
             tree_.Read(u"b2/" + name) == tree_.Read(u"card/" + name);
    }
    othersDone = done;
    return done;
  };

  EXPECT_EQ(Copy(), 0);

  EXPECT_TRUE(othersDone);
  ASSERT_EQ(heard.size(), 9u);
  for (const Heard& h : heard) {
    EXPECT_EQ(h.outcome, QEL_OUTCOME_COPIED) << h.destination;
    EXPECT_TRUE(h.verified) << h.destination;
  }
  for (const std::u16string& name : names_) {
    EXPECT_EQ(tree_.Read(u"b1/" + name), tree_.Read(u"card/" + name));
  }
  EXPECT_EQ(latestDrives.at(1).bytesVerified, total);
  EXPECT_GT(latestDrives.at(1).heldBackMs + latestDrives.at(0).heldBackMs, 0u);
}

// The drive's writes fail from the first on, and in the middle of a
// file: its files fail with its error, and nothing of theirs stays there.
TEST_F(DrivePaceTest, ADriveThatFailsFailsItsOwnFilesOnly) {
  AddCardFiles({{u"a.jpg", Bytes(1000, 'a')}, {u"b.mov", Bytes((std::size_t{5} << 20), 'b')}});
  for (const int error : {ENOSPC, EIO}) {
    SCOPED_TRACE(error);
    heard.clear();
    std::filesystem::remove_all(PosixPath(tree_.Path(u"pc")));
    std::filesystem::remove_all(PosixPath(tree_.Path(u"b2")));
    tree_.AddFolder(u"pc");
    tree_.AddFolder(u"b2");
    slow.error = error;

    EXPECT_NE(Copy(), 0);

    ASSERT_EQ(heard.size(), 6u);
    for (const Heard& h : heard) {
      if (h.index == 1) {
        EXPECT_EQ(h.outcome, QEL_OUTCOME_FAILED) << h.destination;
        EXPECT_EQ(h.systemError, error) << h.destination;
        EXPECT_FALSE(h.verified);
      } else {
        EXPECT_EQ(h.outcome, QEL_OUTCOME_COPIED) << h.destination;
        EXPECT_TRUE(h.verified) << h.destination;
      }
    }
    EXPECT_EQ(tree_.List(u"b1"), std::vector<std::u16string>{});
    EXPECT_EQ(tree_.Read(u"b2/b.mov"), tree_.Read(u"card/b.mov"));
  }
}

// A cancel while one drive lags: the pair in hand fails everywhere, the
// pairs before it are written to the slow drive too, the rest are not
// reached, and no drive keeps a part of the cancelled file.
TEST_F(DrivePaceTest, ACancelWhileADriveIsSlowEndsThePairInHandEverywhere) {
  AddCardFiles({{u"a.jpg", Bytes(1000, 'a')},
                {u"b.mov", Bytes((std::size_t{9} << 20), 'b')},
                {u"c.jpg", Bytes(3000, 'c')}});
  slow.open = false;
  cancelPast = 1000 + (std::uint64_t{4} << 20);
  onDrives = [](const std::vector<QelDriveProgress>& drives) {
    return drives.size() == 3 && drives[0].waitingOn == 1;
  };

  EXPECT_EQ(Copy(), static_cast<int>(ERROR_CANCELLED));

  EXPECT_EQ(Told(), (std::vector<std::pair<std::string, std::uint32_t>>{
                        {"pc/a.jpg", QEL_OUTCOME_COPIED},
                        {"b1/a.jpg", QEL_OUTCOME_COPIED},
                        {"b2/a.jpg", QEL_OUTCOME_COPIED},
                        {"pc/b.mov", QEL_OUTCOME_FAILED},
                        {"b1/b.mov", QEL_OUTCOME_FAILED},
                        {"b2/b.mov", QEL_OUTCOME_FAILED},
                        {"pc/c.jpg", QEL_OUTCOME_NOT_REACHED},
                        {"b1/c.jpg", QEL_OUTCOME_NOT_REACHED},
                        {"b2/c.jpg", QEL_OUTCOME_NOT_REACHED}}));
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(heard[i].error, ERROR_CANCELLED);
  EXPECT_EQ(tree_.Read(u"b1/a.jpg"), tree_.Read(u"card/a.jpg"));
  for (const char16_t* root : {u"pc", u"b1", u"b2"}) {
    EXPECT_EQ(tree_.List(root), std::vector<std::u16string>{u"a.jpg"}) << PosixPath(root);
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A host that cancels while the request waits for a slow drive with as
// many files in hand as it takes: the pair in hand is not copied.
TEST_F(DrivePaceTest, ACancelWhileTheRequestWaitsForADrivesFilesEndsThePairInHand) {
  constexpr std::size_t kFiles = 520;
  std::vector<std::pair<std::u16string, std::string>> files;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(1000 + i) + ".jpg";
    files.push_back({std::u16string(name.begin(), name.end()), Bytes(10, 'a')});
  }
  AddCardFiles(files);
  slow.open = false;
  static bool cancelled;
  cancelled = false;
  // Told while the request waits on the slow drive: the host cancels, and
  // the drive may move on.
  onDrives = [](const std::vector<QelDriveProgress>& drives) {
    if (drives.size() == 3 && drives[0].waitingOn == 1) cancelled = true;
    return cancelled;
  };
  cancelPast = UINT64_MAX;
  QelCopyHandlers handlers{};
  handlers.fileDone = RecordOutcome;
  // One answer of cancel, as a key pressed once, which the copy must not lose.
  static bool answered;
  answered = false;
  handlers.progress = [](void*, const QelCopyProgress*) {
    if (!cancelled || answered) return 0;
    answered = true;
    return 1;
  };
  QelSetCopyHandlers(&handlers);

  EXPECT_EQ(Copy(), static_cast<int>(ERROR_CANCELLED));

  // The main destination's outcome of each file, in order: copies, then
  // the pair in hand cancelled, then none reached.
  std::vector<std::uint32_t> main;
  for (const Heard& h : heard) {
    if (h.index == 0) main.push_back(h.outcome == QEL_OUTCOME_FAILED ? 100 + h.error : h.outcome);
  }
  ASSERT_EQ(main.size(), kFiles);
  const auto inHand = std::find(main.begin(), main.end(), 100 + ERROR_CANCELLED);
  ASSERT_NE(inHand, main.end());
  EXPECT_TRUE(std::all_of(main.begin(), inHand, [](std::uint32_t o) { return o == QEL_OUTCOME_COPIED; }));
  EXPECT_TRUE(std::all_of(inHand + 1, main.end(),
                          [](std::uint32_t o) { return o == QEL_OUTCOME_NOT_REACHED; }));
  EXPECT_LE(static_cast<std::size_t>(inHand - main.begin()), std::size_t{512});
}

// With a budget of one block, the card is not read past the block that
// the slow drive still holds. Once it moves, every copy completes; where
// the host cancels while the card waits for it, the pair in hand fails at
// every destination and no copy of it stays.
TEST_F(DrivePaceTest, TheCardWaitsOnceTheSlowDriveHoldsTheWholeBudget) {
  const std::string big = Bytes(std::size_t{3} * kVerifiedBlockBytes + 11, 'z');
  AddCardFiles({{u"big.mov", big}});
  CopyOptions options;
  options.verify = true;
  options.mainRoot = PosixPath(mainRoot_);
  for (const std::u16string& root : backupRoots_) options.backupRoots.push_back(PosixPath(root));
  for (const bool cancel : {true, false}) {  // a cancel leaves nothing for the next
    SCOPED_TRACE(cancel ? "cancelled while it waits" : "let go");
    slow.open = false;
    DestinationFolders folders;
    std::vector<VerifiedPair> done;
    std::uint64_t read = 0;
    std::uint64_t readWhileWaiting = 0;
    std::vector<QelDriveProgress> whileWaiting;
    std::optional<VerifiedCopy> copy;
    copy.emplace(
        options, folders, [](std::size_t) { return Answer::kSkipUnanswered; },
        [&done](const VerifiedPair& pair) { done.push_back(pair); },
        [&] {
          // Once the main destination has written what the budget held.
          if (whileWaiting.empty() &&
              copy->DriveProgress()[0].bytesWritten == kVerifiedBlockBytes) {
            whileWaiting = copy->DriveProgress();
            readWhileWaiting = read;
            slow.Open();
            return !cancel;
          }
          return true;
        },
        1);

    const ReplaceQuestion ask = [] { return Answer::kSkipUnanswered; };
    EXPECT_EQ(copy->Copy(0, PosixPath(tree_.Path(u"card/big.mov")),
                         PosixPath(tree_.Path(u"pc/big.mov")), ask,
                         [&read](std::uint64_t bytes) {
                           read = std::max(read, bytes);
                           return true;
                         }),
              !cancel);
    copy->Flush();

    ASSERT_EQ(whileWaiting.size(), 3u) << "the card's reading never waited";
    EXPECT_EQ(whileWaiting[0].waitingOn, 1u);
    EXPECT_EQ(whileWaiting[1].bytesWritten, 0u);
    EXPECT_EQ(readWhileWaiting, kVerifiedBlockBytes);
    EXPECT_EQ(read, cancel ? kVerifiedBlockBytes : big.size());
    ASSERT_EQ(done.size(), 1u);
    for (const DestinationEnding& ending : done[0].endings) {
      EXPECT_EQ(ending.outcome, cancel ? QEL_OUTCOME_FAILED : QEL_OUTCOME_COPIED) << ending.target;
      EXPECT_EQ(ending.verified, !cancel);
    }
    for (const char16_t* copied : {u"pc/big.mov", u"b1/big.mov", u"b2/big.mov"}) {
      EXPECT_EQ(tree_.Exists(copied), !cancel) << PosixPath(copied);
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

// Takes the main destination's name "b.jpg" just before its copy is
// linked under it, as another program would while the copy was written.
std::atomic<bool> nameTaken{false};
std::string mainRoot;

int LinkAfterTaker(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  if (std::string_view(to) == "b.jpg" && PathOf(toFolder) == mainRoot && !nameTaken.exchange(true)) {
    const int fd = realKernelCalls().openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL, 0644);
    EXPECT_EQ(::write(fd, "taker's", 7), 7);
    ::close(fd);
  }
  return realKernelCalls().linkat(fromFolder, from, toFolder, to, flags);
}

std::vector<std::thread::id> askedOn;
int ReplaceAndNote(void*, const QelChar*, const QelChar*) {
  askedOn.push_back(std::this_thread::get_id());
  return QEL_CONFLICT_REPLACE;
}

// The question its writer cannot ask is asked on the request's thread,
// in its pair's turn, and the answer holds: the copy replaces the taker's
// file and is read back.
TEST_F(DrivePaceTest, ANameTakenWhileItsCopyWasWrittenIsAskedAboutOnTheRequestsThread) {
  AddCardFiles({{u"a.jpg", Bytes(1000, 'a')}, {u"b.jpg", Bytes(2000, 'b')}});
  nameTaken = false;
  mainRoot = PosixPath(mainRoot_);
  askedOn.clear();
  faults_->entries().linkat = LinkAfterTaker;
  QelCopyHandlers handlers{};
  handlers.fileDone = RecordOutcome;
  handlers.confirmReplace = ReplaceAndNote;
  QelSetCopyHandlers(&handlers);

  EXPECT_EQ(Copy(), 0);

  ASSERT_TRUE(nameTaken);
  EXPECT_EQ(askedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
  ASSERT_EQ(heard.size(), 6u);
  for (const Heard& h : heard) {
    EXPECT_EQ(h.outcome, QEL_OUTCOME_COPIED) << h.destination;
    EXPECT_TRUE(h.verified) << h.destination;
  }
  EXPECT_EQ(tree_.Read(u"pc/b.jpg"), tree_.Read(u"card/b.jpg"));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qel::posix
