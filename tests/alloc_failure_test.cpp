// Memory running out inside a transfer: every allocation of a small
// transfer is made to fail in turn. Each run must end in -2 or in the
// correct result, with nothing escaping to the host; the sanitizer build
// reports any leak.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "manager/qel_man.h"
#include "support/fake_clock_and_locale.h"
#include "support/temp_tree.h"

namespace {

// Allocations left before the one that fails; negative: none fails.
long allocationsBeforeFailure = -1;

// The count is tested before it drops: with 2 left, two calls succeed and the third throws and
// leaves -1. From then on allocations succeed again, so a run has one failure.
void* Allocate(std::size_t size) {
  if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) throw std::bad_alloc();
  // malloc(0) may return null, which would look like memory running out, so an empty request asks
  // for one byte.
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
  // No upper bound is known beforehand: the loop ends at the first run that finishes before its
  // failing allocation is reached.
  for (long failAt = 0;; ++failAt) {
    TempTree destination;
    CQelMan* manager = CQelMan::Create();
    ASSERT_NE(nullptr, manager);
    bool aborted = false;
    // Armed just before the transfer and disarmed right after it, so that the setup and the test's
    // own checks can allocate freely.
    allocationsBeforeFailure = failAt;
    const QelTransferResult result = manager->Transfer(
        nullptr, &options, card->root().c_str(), destination.root().c_str(), &aborted);
    // Only the throw takes the counter below 0. With failAt 5 and three allocations, 2 is left and
    // no failure happened.
    const bool failureHappened = allocationsBeforeFailure < 0;
    allocationsBeforeFailure = -1;

    EXPECT_EQ(result, manager->GetLastResult());
    if (result == QEL_RESULT_OUT_OF_MEMORY) {
      ++failedRuns;
    } else {
      // A failure that does not surface as out of memory must leave a complete transfer: result 0
      // and all three files.
      EXPECT_EQ(0, result) << "allocation " << failAt;
      EXPECT_EQ(3u, CountFiles(destination)) << "allocation " << failAt;
    }
    manager->Release();
    if (!failureHappened) break;  // the transfer needed fewer allocations
  }
  EXPECT_GT(failedRuns, 0);
  std::printf("allocation sweep: %d runs, each with one allocation of a 3-file transfer failing\n", failedRuns);
}

}  // namespace
}  // namespace qel::test
