// The Linux find functions over real folders.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "enumeration/destination_probes.h"
#include "enumeration/file_system_local.h"
#include "platform/posix/posix_calls.h"
#include "support/kernel_faults.h"
#include "support/recording_walker.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

using test::KernelFaults;
using test::PosixPath;
using test::RefuseExamining;
using test::TempTree;

// The names a listing gives, sorted; `end` receives how it ended (only
// ERROR_NO_MORE_FILES is accepted where no `end` is asked for).
std::vector<std::u16string> ListNames(const std::u16string& pattern, DWORD* end = nullptr) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW record;
  HANDLE find = FindFirstFileW(pattern.c_str(), &record);
  // An empty result means the search could not start: a folder that opens lists at least "." and
  // "..". On this path `end` is not written and no error is checked, so a caller reads the error
  // itself.
  if (find == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled the record with the first entry, so it is stored before
  // FindNextFileW overwrites it.
  do names.push_back(record.cFileName);
  while (FindNextFileW(find, &record));
  // The last error is read before FindClose, which could replace it.
  if (end != nullptr) {
    *end = GetLastError();
  } else {
    EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
  }
  FindClose(find);
  // The listing comes in the file system's own order, so it is sorted to make comparisons with a
  // fixed list hold on every drive.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PosixFind, ListsAFolderWithDotEntriesAndFillsTheRecord) {
  TempTree card;
  card.AddFile(u"P0001.JPG", "12345", test::UtcFileTime(2013, 5, 14, 10, 0, 0));
  card.AddFolder(u"DCIM");
  // Nanoseconds survive at 100 ns precision.
  const timespec times[2] = {{0, UTIME_OMIT}, {1368525600, 123456789}};
  // UTIME_OMIT leaves the access time alone. Only the second entry, the modification time, is set:
  // the same second as in AddFile, now with a fraction.
  ASSERT_EQ(0, utimensat(AT_FDCWD, PosixPath(card.Path(u"P0001.JPG")).c_str(), times, 0));

  EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"DCIM", u"P0001.JPG"}),
            ListNames(card.root() + u"\\*"));

  // A pattern without a wildcard finds the one entry it names. The record is the caller's own
  // memory, so it can still be read after the handle is closed.
  WIN32_FIND_DATAW record;
  HANDLE find = FindFirstFileW(card.Path(u"P0001.JPG").c_str(), &record);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  FindClose(find);
  EXPECT_EQ(std::u16string(u"P0001.JPG"), record.cFileName);
  EXPECT_EQ(0u, record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(5u, record.nFileSizeLow);
  // A FILETIME counts 100 ns ticks from 1601, split into two 32-bit halves. The widening to 64
  // bits comes before the shift, or the high half would be lost.
  const std::uint64_t ticks =
      (std::uint64_t{record.ftLastWriteTime.dwHighDateTime} << 32) | record.ftLastWriteTime.dwLowDateTime;
  // 11644473600 is the number of seconds from 1601 to 1970. The 123456789 ns become 1234567 ticks,
  // the last 89 ns being cut off, not rounded.
  EXPECT_EQ((1368525600ULL + 11644473600ULL) * 10000000ULL + 1234567ULL, ticks);

  // Without a trailing "\*" a folder's path gives the record of the folder itself, not of its
  // first entry.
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
      {card.Path(u"missing/x.jpg"), ERROR_PATH_NOT_FOUND},
      {card.Path(u"a.jpg/x.jpg"), ERROR_PATH_NOT_FOUND},
      {card.Path(u"missing/*"), ERROR_PATH_NOT_FOUND},
      {card.root() + u"\\", ERROR_FILE_NOT_FOUND},
      {card.Path(u"*.jpg"), ERROR_INVALID_PARAMETER},
      {card.Path(u"bad\xD800/*"), ERROR_INVALID_NAME},
      {card.Path(u"d*r/x.jpg"), ERROR_INVALID_NAME},
      {card.Path(u"d?r/*.jpg"), ERROR_INVALID_NAME},
      {card.Path(u"d*r/*"), ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that an error left by the one before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(c.pattern.c_str(), &record)) << test::Utf8(c.pattern);
    EXPECT_EQ(c.error, GetLastError()) << test::Utf8(c.pattern);
  }
}

// The find calls a listing is read through: the Linux layer's own, or the
// local file system's, which reads a large folder ahead of a collection
// that probes its destinations.
struct Lister {
  const char* name;
  std::function<HANDLE(const std::u16string& pattern, WIN32_FIND_DATAW& record)> first;
  std::function<BOOL(HANDLE find, WIN32_FIND_DATAW& record)> next;
  std::function<BOOL(HANDLE find)> close;
  // Each lister is asked for its error through its own call, as the local file system answers with
  // GetLastFindError.
  std::function<DWORD()> error;
};

// A folder past its first entries must still be listed in readdir's
// order, with an entry that cannot be examined in its place and links
// passed over, by the plain calls and where it is read ahead on threads
// (as on four processors, whatever the machine has) while the caller
// probes as it goes; and a listing closed halfway must stop its reading.
TEST(PosixFind, ListsALargeFolderInReaddirsOrder) {
  const test::ProcessorsPretended processors(4);
  TempTree card;
  for (int i = 0; i < 300; ++i) card.AddFile(u"P" + test::Wide(std::to_string(i)) + u".JPG");
  const std::string root = PosixPath(card.root());
  // The target exists in the same folder, so the entry is passed over for being a link and not for
  // leading nowhere.
  ASSERT_EQ(0, symlink("P1.JPG", (root + "/link.jpg").c_str()));
  std::vector<std::string> order;
  DIR* dir = opendir(root.c_str());
  ASSERT_NE(nullptr, dir);
  while (const dirent* entry = readdir(dir)) {
    // "." is left out because the first find call returns it, and the link because it must not be
    // listed. What stays is ".." and the 300 files, hence 301.
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "link.jpg") {
      order.push_back(entry->d_name);
    }
  }
  closedir(dir);
  ASSERT_EQ(301u, order.size());
  // The order is taken before the faults are installed, and the refused entry lies far enough in
  // to be past the first entries.
  const std::string refused = order[200];
  KernelFaults faults;
  RefuseExamining(faults.entries(), refused, ENOENT);

  TempTree destination;
  destination.AddFile(u"x.jpg");
  const std::u16string probed = destination.Path(u"x.jpg");
  // Declared before `local`, and so destroyed after it: the pointer handed over stays valid for as
  // long as `local` lives.
  DestinationProbes probes;
  CFileSystemLocal local;
  local.SetDestinationProbes(&probes);
  const Lister listers[] = {
      {"find calls", [](const std::u16string& pattern, WIN32_FIND_DATAW& record) {
         return FindFirstFileW(pattern.c_str(), &record);
       },
       [](HANDLE find, WIN32_FIND_DATAW& record) { return FindNextFileW(find, &record); },
       [](HANDLE find) { return FindClose(find); }, [] { return GetLastError(); }},
      {"local file system", [&](const std::u16string& pattern, WIN32_FIND_DATAW& record) {
         return local.FindFirst(pattern.c_str(), &record);
       },
       [&](HANDLE find, WIN32_FIND_DATAW& record) { return local.FindNext(find, &record); },
       [&](HANDLE find) { return local.FindClose(find); }, [&] { return local.GetLastFindError(); }},
  };
  const std::u16string pattern = card.root() + u"/*";
  // Looks up a file that exists, standing in for a collection that checks its destinations between
  // two entries.
  const auto probe = [&] {
    WIN32_FIND_DATAW existing;
    return probes.Find(probed, existing);
  };
  for (const Lister& lister : listers) {
    SCOPED_TRACE(lister.name);
    WIN32_FIND_DATAW record;
    HANDLE find = lister.first(pattern, record);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    EXPECT_EQ(std::u16string(u"."), record.cFileName);
    for (const std::string& name : order) {
      EXPECT_EQ(DWORD{ERROR_SUCCESS}, probe());
      // FALSE alone does not end a listing. For the refused entry the call fails with
      // ERROR_FILE_NOT_FOUND but still puts the name in the record, and the next call goes on
      // behind it. Only ERROR_NO_MORE_FILES is the end.
      const bool found = lister.next(find, record) != FALSE;
      EXPECT_EQ(name != refused, found) << name;
      if (!found) {
        EXPECT_EQ(DWORD{ERROR_FILE_NOT_FOUND}, lister.error());
      }
      EXPECT_EQ(test::Wide(name), std::u16string(record.cFileName));
    }
    // Asking again past the end must give the same answer, not start over or fail differently.
    for (int again = 0; again < 2; ++again) {
      EXPECT_FALSE(lister.next(find, record));
      EXPECT_EQ(DWORD{ERROR_NO_MORE_FILES}, lister.error());
    }
    EXPECT_TRUE(lister.close(find));

    find = lister.first(pattern, record);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    // 100 of the 301 remaining entries are taken, so the close comes with much still unread. The
    // results are not checked here, as the full pass above has done so.
    for (int i = 0; i < 100; ++i) {
      probe();
      lister.next(find, record);
    }
    EXPECT_TRUE(lister.close(find));
  }
}

TEST(PosixFind, NamesWindowsCannotHoldAreListedMappedAndFoundAgain) {
  TempTree card;
  const std::string root = PosixPath(card.root());
  // Linux allows all of these bytes in a name. The first is a single file name, not a path, and
  // 0xFF occurs in no valid UTF-8.
  for (const char* name : {"a\\..\\b.jpg", "star*.jpg", "c:d.jpg", "\xff.jpg"}) {
    const int fd = open((root + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  // A character Windows forbids is moved up by 0xF000, so "*" (0x2A) becomes U+F02A; a byte that
  // is not UTF-8 is moved up by 0xDC00, so 0xFF becomes U+DCFF. The list is in sorted order, by
  // UTF-16 unit.
  const std::vector<std::u16string> expected = {u".", u"..", u"a\uF05C..\uF05Cb.jpg", u"c\uF03Ad.jpg",
                                                u"star\uF02A.jpg", u"\xDCFF.jpg"};
  ASSERT_EQ(expected, ListNames(card.root() + u"/*"));
  // Starts behind "." and "..", which sort first. Each mapped name must lead back to the file with
  // the original bytes.
  for (std::size_t i = 2; i < expected.size(); ++i) {
    WIN32_FIND_DATAW record;
    const HANDLE find = FindFirstFileW(card.Path(expected[i]).c_str(), &record);
    ASSERT_NE(INVALID_HANDLE_VALUE, find) << test::Utf8(expected[i]);
    FindClose(find);
    EXPECT_EQ(expected[i], record.cFileName);
  }
}

// A card's links may point anywhere on the computer: a listing passes them
// over, whatever they point to. The folder listed may itself be a link.
TEST(PosixFind, PassesOverLinksAndListsALinkedTopFolder) {
  TempTree outside;
  outside.AddFile(u"secret.txt");
  TempTree card;
  card.AddFile(u"real/inside.jpg");
  const std::string root = PosixPath(card.root());
  const std::string secret = PosixPath(outside.Path(u"secret.txt"));
  // The links cover a folder and a file outside the card, a target that does not exist, and a
  // folder on the card itself.
  ASSERT_EQ(0, symlink(PosixPath(outside.root()).c_str(), (root + "/folder-outside").c_str()));
  ASSERT_EQ(0, symlink(secret.c_str(), (root + "/file-outside.jpg").c_str()));
  ASSERT_EQ(0, symlink((root + "/nowhere").c_str(), (root + "/dangling.jpg").c_str()));
  ASSERT_EQ(0, symlink("real", (root + "/linked").c_str()));

  EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"real"}), ListNames(card.root() + u"/*"));
  // Here the link is the folder being opened, not an entry met in a listing, so it is followed.
  EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"inside.jpg"}),
            ListNames(card.Path(u"linked/*")));
}

TEST(PosixFind, ALinkLoopIsNoDeeperThanTheCard) {
  TempTree card;
  card.AddFile(u"DCIM/p.jpg");
  const std::string root = PosixPath(card.root());
  // Both links lead back to the card's root. Following either would meet p.jpg again at each turn,
  // so finding it exactly once shows that neither was entered.
  ASSERT_EQ(0, symlink("..", (root + "/DCIM/loop").c_str()));
  ASSERT_EQ(0, symlink(".", (root + "/self").c_str()));
  CFileSystemLocal fileSystem;
  test::RecordingWalker walker;
  EXPECT_EQ(0, walker.Walk(card.root(), u"D:", {}, fileSystem));
  EXPECT_EQ(std::vector<WString>{u"p.jpg"}, walker.names());
  EXPECT_TRUE(walker.unreadable.empty());
}

// An entry that its folder lists but that cannot then be examined is
// reported by its path and error, and the listing goes on past it; also
// where it is all its folder holds.
TEST(PosixFind, ReportsListedEntriesThatCannotBeExamined) {
  TempTree card;
  // The accented name stands once among other files and once alone in its folder, so refusing it
  // by name hits both places.
  for (const char16_t* file : {u"a.jpg", u"caf\u00e9.jpg", u"z.jpg", u"sub/b.jpg", u"solo/caf\u00e9.jpg"}) {
    card.AddFile(file);
  }
  const WString root = card.root();
  const std::vector<WString> allFiles = {u"a.jpg", u"b.jpg", u"z.jpg"};
  // With "sub" refused, b.jpg below it is never reached, while both accented files are walked.
  // They appear twice in the list because the names carry no folder.
  const struct {
    const char* refused;
    int error;
    DWORD expected;
    std::vector<WString> paths;  // reported, below the card
    std::vector<WString> files;  // walked
  } cases[] = {
      {"caf\xc3\xa9.jpg", ENOENT, ERROR_FILE_NOT_FOUND, {u"/caf\u00e9.jpg", u"/solo/caf\u00e9.jpg"}, allFiles},
      {"caf\xc3\xa9.jpg", EIO, ERROR_GEN_FAILURE, {u"/caf\u00e9.jpg", u"/solo/caf\u00e9.jpg"}, allFiles},
      {"sub", EACCES, ERROR_ACCESS_DENIED, {u"/sub"}, {u"a.jpg", u"caf\u00e9.jpg", u"caf\u00e9.jpg", u"z.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.refused) + " " + std::to_string(c.error));
    // Made anew for each case, so that one case's refusal does not reach into the next.
    KernelFaults faults;
    RefuseExamining(faults.entries(), c.refused, c.error);
    CFileSystemLocal fileSystem;
    test::RecordingWalker walker;
    EXPECT_EQ(0, walker.Walk(root, u"D:", {}, fileSystem));
    std::vector<WString> files = walker.names();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(c.files, files);
    // Path and error are compared as pairs, both sides sorted, since the walk meets entries in the
    // file system's order.
    std::vector<std::pair<WString, DWORD>> expected;
    for (const WString& path : c.paths) expected.emplace_back(root + path, c.expected);
    std::sort(walker.unexaminable.begin(), walker.unexaminable.end());
    EXPECT_EQ(expected, walker.unexaminable);
    // A folder whose only entry is refused still counts as read: the failure belongs to the entry.
    EXPECT_TRUE(walker.unreadable.empty());
  }
}

// A folder that is not there is told from one that is there.
TEST(PosixFind, TellsAMissingFolderFromAnEmptyListing) {
  TempTree card;
  card.AddFile(u"file");
  WIN32_FIND_DATAW record;
  EXPECT_EQ(FindFirstFileW(card.Path(u"missing/*").c_str(), &record), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A file in the folder's place gives the same error as no folder at all.
  EXPECT_EQ(FindFirstFileW(card.Path(u"file/*").c_str(), &record), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
}  // namespace qel::posix
