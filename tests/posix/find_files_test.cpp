// The Linux find functions over real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fcntl.h>

#include "enumeration/file_system_local.h"
#include "platform/posix/posix_calls.h"
#include "support/recording_walker.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

using test::PosixPath;
using test::TempTree;

std::vector<std::u16string> ListNames(const std::u16string& pattern) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW record;
  HANDLE find = FindFirstFileW(pattern.c_str(), &record);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(record.cFileName);
  while (FindNextFileW(find, &record));
  EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PosixFind, ListsAFolderWithDotEntriesAndFillsTheRecord) {
  TempTree card;
  card.AddFile(u"P0001.JPG", "12345", test::UtcFileTime(2013, 5, 14, 10, 0, 0));
  card.AddFolder(u"DCIM");
  // Nanoseconds survive at 100 ns precision.
  const timespec times[2] = {{0, UTIME_OMIT}, {1368525600, 123456789}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, PosixPath(card.Path(u"P0001.JPG")).c_str(), times, 0));

  EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"DCIM", u"P0001.JPG"}),
            ListNames(card.root() + u"\\*"));

  WIN32_FIND_DATAW record;
  HANDLE find = FindFirstFileW(card.Path(u"P0001.JPG").c_str(), &record);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  FindClose(find);
  EXPECT_EQ(std::u16string(u"P0001.JPG"), record.cFileName);
  EXPECT_EQ(0u, record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(5u, record.nFileSizeLow);
  const std::uint64_t ticks =
      (std::uint64_t{record.ftLastWriteTime.dwHighDateTime} << 32) | record.ftLastWriteTime.dwLowDateTime;
  EXPECT_EQ((1368525600ULL + 11644473600ULL) * 10000000ULL + 1234567ULL, ticks);

  find = FindFirstFileW(card.Path(u"DCIM").c_str(), &record);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  FindClose(find);
  EXPECT_NE(0u, record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(PosixFind, ReportsFailuresAsWindowsDoes) {
  TempTree card;
  card.AddFile(u"a.jpg");
  WIN32_FIND_DATAW record;
  const struct {
    std::u16string pattern;
    DWORD error;
  } cases[] = {
      {card.Path(u"missing.jpg"), ERROR_FILE_NOT_FOUND},
      {card.Path(u"missing/*"), ERROR_PATH_NOT_FOUND},
      {card.root() + u"\\", ERROR_FILE_NOT_FOUND},
      {card.Path(u"*.jpg"), ERROR_INVALID_PARAMETER},
      {card.Path(u"bad\xD800/*"), ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(c.pattern.c_str(), &record)) << test::Utf8(c.pattern);
    EXPECT_EQ(c.error, GetLastError()) << test::Utf8(c.pattern);
  }
}

TEST(PosixFind, NamesWindowsCannotHoldAreListedMappedAndFoundAgain) {
  TempTree card;
  const std::string root = PosixPath(card.root());
  for (const char* name : {"a\\..\\b.jpg", "star*.jpg", "c:d.jpg", "\xff.jpg"}) {
    const int fd = open((root + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  const std::vector<std::u16string> expected = {u".", u"..", u"a\uF05C..\uF05Cb.jpg", u"c\uF03Ad.jpg",
                                                u"star\uF02A.jpg", u"\xDCFF.jpg"};
  ASSERT_EQ(expected, ListNames(card.root() + u"/*"));
  for (std::size_t i = 2; i < expected.size(); ++i) {
    WIN32_FIND_DATAW record;
    const HANDLE find = FindFirstFileW(card.Path(expected[i]).c_str(), &record);
    ASSERT_NE(INVALID_HANDLE_VALUE, find) << test::Utf8(expected[i]);
    FindClose(find);
    EXPECT_EQ(expected[i], record.cFileName);
  }
}

TEST(PosixFind, FollowsLinkedFoldersAndPassesOverDanglingLinks) {
  TempTree card;
  card.AddFile(u"real/inside.jpg");
  const std::string root = PosixPath(card.root());
  ASSERT_EQ(0, symlink((root + "/real").c_str(), (root + "/linked").c_str()));
  ASSERT_EQ(0, symlink((root + "/nowhere").c_str(), (root + "/dangling").c_str()));

  EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"linked", u"real"}),
            ListNames(card.root() + u"/*"));
  EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"inside.jpg"}),
            ListNames(card.Path(u"linked/*")));
}

TEST(PosixFind, AFolderLinkedToItsParentEndsTheWalkAtTheDepthLimit) {
  TempTree card;
  card.AddFile(u"DCIM/p.jpg");
  const std::string root = PosixPath(card.root());
  ASSERT_EQ(0, symlink("..", (root + "/DCIM/loop").c_str()));
  CFileSystemLocal fileSystem;
  test::RecordingWalker walker;
  EXPECT_EQ(QEL_RESULT_FOLDERS_TOO_DEEP, walker.Walk(card.root(), u"D:", {}, fileSystem));
}

}  // namespace
}  // namespace qel::posix
