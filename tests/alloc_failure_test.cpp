// Memory running out inside a transfer: every allocation of a small
// transfer is made to fail in turn, and on Linux every allocation that the
// library's own threads make in a transfer large enough to start them.
// Each run must end in -2 or in the correct result, with nothing escaping
// to the host, and the next run, with nothing failing, must complete the
// import; the sanitizer build reports any leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "manager/qel_man.h"
#include "support/capture_files.h"
#include "support/fake_clock_and_locale.h"
#include "support/temp_tree.h"
#ifndef _WIN32
#include "support/kernel_faults.h"
#endif

namespace {

// Which threads' allocations count towards the one that fails.
enum class Counted { kEveryThread, kCallersOnly, kWorkersOnly };

// Allocations left before the one that fails; negative: none fails. The
// caller is the thread that starts the sweep.
std::atomic<long> allocationsBeforeFailure{-1};
std::atomic<long> allocationsCounted{0};
std::atomic<Counted> counted{Counted::kEveryThread};
std::atomic<std::thread::id> caller{};

bool Counts() {
  switch (counted.load(std::memory_order_relaxed)) {
    case Counted::kEveryThread:
      return true;
    case Counted::kCallersOnly:
      return std::this_thread::get_id() == caller.load(std::memory_order_relaxed);
    case Counted::kWorkersOnly:
      return std::this_thread::get_id() != caller.load(std::memory_order_relaxed);
  }
  return true;
}

void* Allocate(std::size_t size) {
  if (Counts()) {
    allocationsCounted.fetch_add(1, std::memory_order_relaxed);
    if (allocationsBeforeFailure.load(std::memory_order_relaxed) >= 0 &&
        allocationsBeforeFailure.fetch_sub(1, std::memory_order_relaxed) == 0) {
      throw std::bad_alloc();
    }
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Uses the same counter as the throwing form, but reports the failure as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// Every form of new above takes its memory from malloc, so every form of delete must give it back
// with free.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace qel::test {
namespace {

// Counts files by walking down the tree. A name whose listing is empty counts as a file if it
// holds a dot; any other name is descended into, so an empty folder without a dot adds 0.
std::size_t CountFiles(const TempTree& tree, const WString& folder = WString()) {
  std::size_t files = 0;
  for (const WString& name : tree.List(folder)) {
    const WString path = folder.empty() ? name : folder + WIDE("/") + name;
    const std::vector<WString> inside = tree.List(path);
    files += inside.empty() && name.find(WIDE('.')) != WString::npos ? 1 : CountFiles(tree, path);
  }
  return files;
}

TEST(AllocationFailure, EveryFailingAllocationEndsInMinus2OrTheRightResult) {
  FakeClockAndLocale fake(WIDE("yyyy/MM/dd"), Date(2024, 3, 5));
  std::unique_ptr<TempTree> card = MakeCardVolume();
  card->AddFile(WIDE("DCIM/100CARD/P0001.JPG"), "one", UtcFileTime(2024, 1, 30));
  card->AddFile(WIDE("DCIM/100CARD/P0002.JPG"), "two", UtcFileTime(2024, 1, 31));
  card->AddFile(WIDE("DCIM/101CARD/P0003.PNG"), "three", UtcFileTime(2024, 2, 1));
  TransferOptions options{};
  options.folderMode = QEL_FOLDERS_BY_DAY;
  options.overwriteMode = QEL_OVERWRITE_REPLACE;

  int failedRuns = 0;
  for (long failAt = 0;; ++failAt) {
    TempTree destination;
    CQelMan* manager = CQelMan::Create();
    ASSERT_NE(nullptr, manager);
    bool aborted = false;
    allocationsBeforeFailure = failAt;
    const QelTransferResult result = manager->Transfer(
        nullptr, &options, card->root().c_str(), destination.root().c_str(), &aborted);
    const bool failureHappened = allocationsBeforeFailure < 0;
    allocationsBeforeFailure = -1;

    EXPECT_EQ(result, manager->GetLastResult());
    if (result == QEL_RESULT_OUT_OF_MEMORY) {
      ++failedRuns;
    } else {
      EXPECT_EQ(0, result) << "allocation " << failAt;
      EXPECT_EQ(3u, CountFiles(destination)) << "allocation " << failAt;
    }
    manager->Release();
    if (!failureHappened) break;  // the transfer needed fewer allocations
  }
  EXPECT_GT(failedRuns, 0);
  std::printf("allocation sweep: %d runs, each with one allocation of a 3-file transfer failing\n", failedRuns);
}

#ifndef _WIN32
// A card of 240 files in one folder, half of them imported already, so
// that the listing is read ahead, the destinations are looked up ahead and
// the other half is copied ahead, on threads of the library's own (three of
// them, whatever the machine has), into day folders by the date each was
// taken (its JPEGs' heads read ahead on those threads too). Each run fails one allocation: on those
// threads the first, the second and so on, until a run fails none; on the
// caller's thread every allocation of a stride that makes some 150 runs.
// The transfer ends in -2 or completes, the host's process goes on, and a
// plain rerun imports every file.
class ThreadsAllocationFailure : public ::testing::TestWithParam<Counted> {
 protected:
  static constexpr int kFiles = 240;

  void SetUp() override {
    card_ = MakeCardVolume();
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "P" + std::to_string(1000 + i) + (i % 2 == 0 ? ".JPG" : ".PNG");
      const WString path = WIDE("DCIM/100CARD/") + WString(name.begin(), name.end());
      const std::string taken = "2024:01:" + std::to_string(20 + i % 3) + " 10:00:00";
      card_->AddFile(path,
                     (i % 2 == 0 ? Jpeg(TiffWithOriginal(taken)) : std::string()) +
                         std::string(static_cast<std::size_t>(i % 5) * 300, 'x'),
                     UtcFileTime(2024, 1, 28 + i % 3));
    }
    options_.folderMode = QEL_FOLDERS_BY_DAY;
    options_.overwriteMode = QEL_OVERWRITE_KEEP_BOTH;
  }

  // The transfer into `destination`, where `failAt` is set with that
  // allocation of it failing; `failed` tells whether one did.
  QelTransferResult Transfer(const TempTree& destination, bool jpegsOnly = false,
                             long failAt = -1, bool* failed = nullptr) const {
    TransferOptions chosen = options_;
    if (jpegsOnly) {
      chosen.filterByType = 1;
      chosen.typeMask = QEL_TYPE_JPG;
    }
    CQelMan* manager = CQelMan::Create();
    const QelTransferExtras byTaken{sizeof(QelTransferExtras), QEL_DATE_TAKEN,
                                    QEL_FOLDER_NAMES_LOCALE, QEL_SIDECARS_APART};
    EXPECT_EQ(QEL_RESULT_OK, manager->SetTransferExtras(&byTaken));
    bool aborted = false;
    allocationsBeforeFailure = failAt;
    const QelTransferResult result = manager->Transfer(nullptr, &chosen, card_->root().c_str(),
                                                       destination.root().c_str(), &aborted);
    if (failed != nullptr) *failed = failAt >= 0 && allocationsBeforeFailure < 0;
    allocationsBeforeFailure = -1;
    manager->Release();
    return result;
  }

  // The destination with the card's JPEGs imported.
  std::unique_ptr<TempTree> HalfImported() const {
    auto destination = std::make_unique<TempTree>();
    EXPECT_EQ(0, Transfer(*destination, true));
    return destination;
  }

  FakeClockAndLocale fake_{WIDE("yyyy/MM/dd"), Date(2024, 3, 5)};
  const ProcessorsPretended processors_{4};
  std::unique_ptr<TempTree> card_;
  TransferOptions options_{};
};

TEST_P(ThreadsAllocationFailure, EndsInMinus2OrCompletesAndARerunCompletes) {
  caller = std::this_thread::get_id();
  counted = GetParam();
  long stride = 1;
  if (GetParam() == Counted::kCallersOnly) {
    const std::unique_ptr<TempTree> destination = HalfImported();
    allocationsCounted = 0;
    ASSERT_EQ(0, Transfer(*destination));
    stride = std::max(1L, allocationsCounted.load() / 150);
  }
  int failedRuns = 0;
  for (long failAt = 0;; failAt += stride) {
    const std::unique_ptr<TempTree> destination = HalfImported();
    bool failureHappened = false;
    const QelTransferResult result = Transfer(*destination, false, failAt, &failureHappened);
    SCOPED_TRACE("allocation " + std::to_string(failAt) + ", result " + std::to_string(result));
    if (result == QEL_RESULT_OUT_OF_MEMORY) {
      ++failedRuns;
    } else {
      EXPECT_EQ(0, result);
    }
    EXPECT_EQ(0, Transfer(*destination));
    EXPECT_EQ(std::size_t{kFiles}, CountFiles(*destination));
    if (!failureHappened) break;
  }
  counted = Counted::kEveryThread;
  EXPECT_GT(failedRuns, 0);
  std::printf("allocation sweep: %d runs, each with one allocation of a 240-file transfer's %s "
              "failing\n", failedRuns, GetParam() == Counted::kCallersOnly ? "caller" : "threads");
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadsAllocationFailure,
                         ::testing::Values(Counted::kWorkersOnly, Counted::kCallersOnly),
                         [](const ::testing::TestParamInfo<Counted>& tested) {
                           return tested.param == Counted::kWorkersOnly ? "OnTheLibrarysThreads"
                                                                        : "OnTheCallersThread";
                         });

// A verified import with a backup, whose destinations are written on a
// thread each: every allocation of the drives' threads fails in turn.
// The transfer ends in -2 or completes, and a plain rerun completes both
// destinations.
TEST(DriveWritersAllocationFailure, EndsInMinus2OrCompletesAndARerunCompletes) {
  FakeClockAndLocale fake(WIDE("yyyy/MM/dd"), Date(2024, 3, 5));
  std::unique_ptr<TempTree> card = MakeCardVolume();
  card->AddFile(WIDE("DCIM/100CARD/P0001.JPG"), "one", UtcFileTime(2024, 1, 30));
  card->AddFile(WIDE("DCIM/100CARD/P0002.JPG"), std::string(5 << 20, 'b'), UtcFileTime(2024, 1, 31));
  card->AddFile(WIDE("DCIM/101CARD/P0003.PNG"), "three", UtcFileTime(2024, 2, 1));
  TransferOptions options{};
  options.folderMode = QEL_FOLDERS_MIRROR;
  // A rerun completes the backup of a file whose main copy was made.
  options.overwriteMode = QEL_OVERWRITE_KEEP_BOTH;
  caller = std::this_thread::get_id();
  counted = Counted::kWorkersOnly;
  int failedRuns = 0;
  for (long failAt = 0;; ++failAt) {
    TempTree destination;
    TempTree backup;
    const WString root = destination.root();
    const WString backupRoot = backup.root();
    const QelChar* roots[] = {backupRoot.c_str()};
    QelCopyOptions copyOptions{};
    copyOptions.verify = 1;
    copyOptions.mainRoot = root.c_str();
    copyOptions.backupRoots = roots;
    copyOptions.backupRootCount = 1;
    ASSERT_EQ(QelSetCopyOptions(&copyOptions), QEL_RESULT_OK);
    const auto transfer = [&] {
      CQelMan* manager = CQelMan::Create();
      bool aborted = false;
      const QelTransferResult result =
          manager->Transfer(nullptr, &options, card->root().c_str(), root.c_str(), &aborted);
      manager->Release();
      return result;
    };
    allocationsBeforeFailure = failAt;
    const QelTransferResult result = transfer();
    const bool failureHappened = allocationsBeforeFailure < 0;
    allocationsBeforeFailure = -1;
    SCOPED_TRACE("allocation " + std::to_string(failAt) + ", result " + std::to_string(result));
    if (result == QEL_RESULT_OUT_OF_MEMORY) {
      ++failedRuns;
    } else {
      EXPECT_EQ(0, result);
    }
    EXPECT_EQ(0, transfer());
    EXPECT_EQ(3u, CountFiles(destination));
    EXPECT_EQ(3u, CountFiles(backup));
    QelSetCopyOptions(nullptr);
    if (!failureHappened) break;
  }
  counted = Counted::kEveryThread;
  EXPECT_GT(failedRuns, 0);
  std::printf("allocation sweep: %d runs, each with one allocation of a backed up transfer's "
              "drive threads failing\n", failedRuns);
}
#endif

}  // namespace
}  // namespace qel::test
