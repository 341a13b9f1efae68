// Conversions between Unix times and FILETIME at the ends of both ranges.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstdint>
#include <limits>

#include "manager/qel_man.h"
#include "platform/posix/file_times.h"
#include "support/posix_path.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

// These tests pin the conversion between timespec and 100 ns ticks since 1601 at its limits, first
// towards ticks, then there and back. A Unix time can lie far outside what 64-bit ticks hold, so
// that direction saturates, while the way back has room for every value. The last test carries
// such an extreme time through a real file into a transfer.
constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinSeconds = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kLastTicks = std::numeric_limits<std::uint64_t>::max();
// The last FILETIME: 1844674407370 seconds and 9551615 ticks after 1601.
constexpr std::int64_t kLastSecond = 1'844'674'407'370 - kSecondsFrom1601To1970;

TEST(FileTimes, UnixTimesBeyondEitherEndSaturate) {
  // The rows step across each end: one nanosecond before 1601 gives 0, and 100 ns after its start
  // gives 1. Parts of a tick are dropped, so 999'999'999 ns counts as 9'999'999 ticks.
  const struct {
    timespec unix;
    std::uint64_t ticks;
  } cases[] = {
      {{kMinSeconds, 0}, 0},
      {{-kSecondsFrom1601To1970 - 1, 999'999'999}, 0},
      {{-kSecondsFrom1601To1970, 100}, 1},
      {{0, 0}, 116'444'736'000'000'000},
      {{0, 999'999'999}, 116'444'736'009'999'999},
      {{kLastSecond, 955'161'500}, kLastTicks},
      {{kLastSecond, 955'161'600}, kLastTicks},
      {{kLastSecond + 1, 0}, kLastTicks},
      {{kMaxSeconds, 999'999'999}, kLastTicks},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TicksOf(FileTimeFromTimespec(c.unix)), c.ticks)
        << c.unix.tv_sec << "." << c.unix.tv_nsec;
  }
  // One tick below the end must still convert exactly, which shows that saturation does not set in
  // early.
  EXPECT_EQ(TicksOf(FileTimeFromTimespec({kLastSecond, 955'161'400})), kLastTicks - 1);
}

TEST(FileTimes, EveryFileTimeIsAUnixTime) {
  // 0x7FFFFFFFFFFFFFFF is the largest signed 64-bit value; the ticks above it survive only in
  // unsigned arithmetic.
  for (const std::uint64_t ticks : {std::uint64_t{0}, std::uint64_t{116'444'736'000'000'000},
                                    std::uint64_t{0x7FFFFFFFFFFFFFFF}, kLastTicks}) {
    const timespec unix = TimespecFromFileTime(FileTimeFromTicks(ticks));
    EXPECT_EQ(TicksOf(FileTimeFromTimespec(unix)), ticks) << ticks;
  }
  // A round trip would hide an error made equally in both directions, so the last value is also
  // checked by its parts.
  const timespec last = TimespecFromFileTime(FileTimeFromTicks(kLastTicks));
  EXPECT_EQ(last.tv_sec, kLastSecond);
  EXPECT_EQ(last.tv_nsec, 955'161'500);
}

// tmpfs keeps any 64-bit time, so a card file there can carry one that no
// calendar holds: in a date mode it has no date text.
TEST(FileTimes, ACardFileBeyondEveryCalendarHasNoDate) {
  struct statfs shm{};
  if (statfs("/dev/shm", &shm) != 0 || shm.f_type != 0x01021994 /* TMPFS_MAGIC */) {
    GTEST_SKIP() << "needs a tmpfs at /dev/shm";
  }
  // This has to precede both trees, which are meant to be created under /dev/shm.
  test::ScopedEnv tmp("TMPDIR", "/dev/shm");
  test::TempTree card;
  test::TempTree destination;
  card.AddFile(WIDE("DCIM/late.jpg"), "late");
  // UTIME_OMIT leaves the access time alone; only the modification time moves to the last 64-bit
  // second.
  const timespec times[2] = {{0, UTIME_OMIT}, {kMaxSeconds, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, test::PosixPath(card.Path(WIDE("DCIM/late.jpg"))).c_str(),
                         times, 0));

  IQelMan* manager = CQelMan::Create();
  TransferOptions options{};
  options.folderMode = QEL_FOLDERS_BY_DAY;
  bool aborted = false;
  EXPECT_EQ(QEL_RESULT_NO_FILE_DATE, manager->Transfer(nullptr, &options, card.root().c_str(),
                                                       destination.root().c_str(), &aborted));
  manager->Release();
  // The refusal must come before anything is created, even a day folder.
  EXPECT_TRUE(destination.List().empty());
}

}  // namespace
}  // namespace qel::posix
