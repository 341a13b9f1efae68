// GetFileTimeGranularity, and the case rule of GetVolumeInformationW's
// flags: both follow the file system that statfs names. A FUSE driver is
// asked by a probe file; here a kernel entry that keeps times coarser
// plays such a driver.
#include <linux/magic.h>
#include <sys/vfs.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_ticks.h"
#include "platform/posix/posix_calls.h"
#include "support/kernel_faults.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

using test::KernelFaults;
using test::TempTree;

// Two fakes stand between the code under test and the kernel: one calls the real statfs and
// replaces the type it reports, the other coarsens times before the real futimens stores them. A
// temporary folder can thus pass for a volume of another driver. Two globals steer the fakes and
// outlive each test, so whoever sets them has to put them back. Granularities are in ticks of 100
// ns.
constexpr ULONGLONG kTwoSeconds = 2 * kTicksPerSecond;
constexpr ULONGLONG kTenMilliseconds = kTicksPerSecond / 100;

// The file-system magic that statfs reports while set; 0 for the real one.
unsigned long reportedMagic = 0;
// The step to which the fake driver keeps a time set by futimens.
long keptNanoseconds = 1;

int StatfsReporting(const char* path, struct statfs* status) {
  const int result = realKernelCalls().statfs(path, status);
  // A failed call passes through untouched, so a missing folder keeps its own error whatever type
  // is set.
  if (result == 0 && reportedMagic != 0) status->f_type = static_cast<decltype(status->f_type)>(reportedMagic);
  return result;
}

int FutimensKeeping(int fd, const struct timespec times[2]) {
  struct timespec kept[2] = {times[0], times[1]};
  for (timespec& time : kept) {
    // Seconds and nanoseconds are joined first because a step may exceed one second: with a step
    // of 2'000'000'000, 5.3 s becomes 5'300'000'000 - 1'300'000'000, which is 4 s. Cutting tv_nsec
    // alone would leave 5 s.
    const long long nanoseconds = time.tv_sec * 1'000'000'000LL + time.tv_nsec;
    const long long truncated = nanoseconds - nanoseconds % keptNanoseconds;
    time = timespec{static_cast<time_t>(truncated / 1'000'000'000), static_cast<long>(truncated % 1'000'000'000)};
  }
  return realKernelCalls().futimens(fd, kept);
}

class ReportedFileSystem : public ::testing::Test {
 protected:
  ReportedFileSystem() {
    faults.entries().statfs = StatfsReporting;
    faults.entries().futimens = FutimensKeeping;
  }
  // Without this reset the next test would start with the type and step of the last one.
  ~ReportedFileSystem() override {
    reportedMagic = 0;
    keptNanoseconds = 1;
  }

  ULONGLONG Granularity() {
    // No case expects 0, so a call that fails without writing also fails the caller's comparison.
    ULONGLONG ticks = 0;
    EXPECT_TRUE(GetFileTimeGranularity(tree.root().c_str(), &ticks));
    return ticks;
  }
  bool NamesDifferByCase() {
    DWORD flags = 0;
    EXPECT_TRUE(GetVolumeInformationW(tree.root().c_str(), nullptr, 0, nullptr, nullptr, &flags,
                                      nullptr, 0));
    return (flags & FILE_CASE_SENSITIVE_SEARCH) != 0;
  }

  KernelFaults faults;
  TempTree tree;
};

// The step stays at 1 here, so the futimens fake coarsens nothing and the two seconds expected for
// MSDOS_SUPER_MAGIC have to come from the type, not from a measurement.
TEST_F(ReportedFileSystem, KernelDriversAreKnownByTheirMagic) {
  const struct {
    unsigned long magic;
    ULONGLONG granularity;
    bool namesDifferByCase;
  } cases[] = {
      {EXT4_SUPER_MAGIC, 1, true},          {TMPFS_MAGIC, 1, true},
      {XFS_SUPER_MAGIC, 1, true},           {BTRFS_SUPER_MAGIC, 1, true},
      {MSDOS_SUPER_MAGIC, kTwoSeconds, false}, {EXFAT_SUPER_MAGIC, kTenMilliseconds, false},
      {0x5346544E, 1, false},  // NTFS
      {NFS_SUPER_MAGIC, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.magic);
    reportedMagic = c.magic;
    EXPECT_EQ(c.granularity, Granularity());
    EXPECT_EQ(c.namesDifferByCase, NamesDifferByCase());
  }
}

TEST_F(ReportedFileSystem, AFuseDriverIsAskedByAProbeFileThatGoesAgain) {
  reportedMagic = FUSE_SUPER_MAGIC;
  EXPECT_FALSE(NamesDifferByCase());
  // A result is never finer than one tick, so steps of 1 ns and 100 ns both give 1, while
  // 10'000'000 ns / 100 gives 100'000 ticks, which is kTenMilliseconds.
  const struct {
    long keptNanoseconds;
    ULONGLONG granularity;
  } cases[] = {
      {1, 1}, {100, 1}, {10'000'000, kTenMilliseconds}, {1'000'000'000, kTicksPerSecond},
      {2'000'000'000, kTwoSeconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keptNanoseconds);
    keptNanoseconds = c.keptNanoseconds;
    EXPECT_EQ(c.granularity, Granularity());
    // Checked after each step, so a probe file left behind is pinned to the case that left it.
    EXPECT_TRUE(tree.List().empty());
  }
}

// A probe that a killed import left is removed by the next probe there;
// one of a process still running stays its own.
TEST_F(ReportedFileSystem, AProbeAKilledImportLeftGoesWithTheNext) {
  reportedMagic = FUSE_SUPER_MAGIC;
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const WString abandoned = test::Wide(".qelman-time-probe-" + std::to_string(gone));
  const WString running = test::Wide(".qelman-time-probe-" + std::to_string(getppid()));
  tree.AddFile(abandoned, "");
  tree.AddFile(running, "");
  keptNanoseconds = 1;
  EXPECT_EQ(ULONGLONG{1}, Granularity());
  EXPECT_EQ(tree.List(), std::vector<WString>{running});
}

TEST(GetFileTimeGranularity, FailsForAFolderThatIsNotThereOrTakesNoFile) {
  TempTree tree;
  ULONGLONG ticks = 0;
  SetLastError(0);
  EXPECT_FALSE(GetFileTimeGranularity(tree.Path(WIDE("missing")).c_str(), &ticks));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_FALSE(GetFileTimeGranularity(nullptr, &ticks));

  // The callback returns the errno a call is to fail with, or 0 to let it through; here the probe
  // file cannot be opened.
  KernelFaults faults([](std::string_view call, long) { return call == "openat" ? EACCES : 0; });
  faults.entries().statfs = StatfsReporting;
  // The FUSE type is what makes the call need a probe file, and so meet the refused openat.
  reportedMagic = FUSE_SUPER_MAGIC;
  EXPECT_FALSE(GetFileTimeGranularity(tree.root().c_str(), &ticks));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  // This test has no fixture to reset the global for it.
  reportedMagic = 0;
}

}  // namespace
}  // namespace qel::posix
