// The Linux find functions over real folders.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "enumeration/file_system_local.h"
#include "platform/posix/file_times.h"
#include "platform/posix/posix_calls.h"
#include "platform/probe_scope.h"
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
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(record.cFileName);
  while (FindNextFileW(find, &record));
  if (end != nullptr) {
    *end = GetLastError();
  } else {
    EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
  }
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
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(c.pattern.c_str(), &record)) << test::Utf8(c.pattern);
    EXPECT_EQ(c.error, GetLastError()) << test::Utf8(c.pattern);
  }
}

// The record of `path`, or its error, as FindFirstFileW gives them.
struct Probe {
  DWORD error;  // ERROR_SUCCESS when found
  std::uint64_t ticks;
};

Probe ProbeOnce(const std::u16string& path) {
  WIN32_FIND_DATAW record{};
  SetLastError(0);
  const HANDLE find = FindFirstFileW(path.c_str(), &record);
  if (find == INVALID_HANDLE_VALUE) return Probe{GetLastError(), 0};
  FindClose(find);
  return Probe{ERROR_SUCCESS, TicksOf(record.ftLastWriteTime)};
}

// Inside a probe scope a single path is found relative to its open
// folder; every answer must be the one a find by the whole path gives.
TEST(PosixFind, FindsInAProbeScopeWhatItFindsWithout) {
  TempTree destination;
  destination.AddFile(u"a/x.jpg", "", test::UtcFileTime(2024, 1, 31));
  destination.AddFile(u"a/y.jpg", "", test::UtcFileTime(2024, 2, 1));
  destination.AddFile(u"b/x.jpg", "", test::UtcFileTime(2024, 2, 2));
  destination.AddFile(u"file.jpg");
  // In this order: the same folder again, another folder, back, a folder
  // that is not there twice, a file taken for a folder, and other spellings.
  const std::u16string cases[] = {
      destination.Path(u"a/x.jpg"),    destination.Path(u"a/missing.jpg"),
      destination.Path(u"a/y.jpg"),    destination.Path(u"b/x.jpg"),
      destination.Path(u"a/x.jpg"),    destination.Path(u"none/x.jpg"),
      destination.Path(u"none/y.jpg"), destination.Path(u"file.jpg/x.jpg"),
      destination.Path(u"file.jpg"),   destination.Path(u"a\\\\y.jpg"),
      destination.Path(u"a/.."),
      // Texts that name no Linux path: in the folder and in the name; and
      // wildcards in a folder, twice, as the scope checks a folder once.
      destination.Path(u"\xD800/x.jpg"), destination.Path(u"a/\xD801.jpg"),
      destination.Path(u"a*/x.jpg"),      destination.Path(u"a*/x.jpg"),
      destination.Path(u"a?\\x.jpg"),
  };
  std::vector<std::u16string> paths(std::begin(cases), std::end(cases));
  // More folders than a scope keeps open, each found twice in a row so
  // that it is opened, and the first of them again once it was closed.
  for (int i = 0; i < 70; ++i) {
    const std::u16string file = u"many/" + test::Wide(std::to_string(i)) + u"/x.jpg";
    destination.AddFile(file, "", test::UtcFileTime(2024, 3, 1 + i % 28));
    paths.insert(paths.end(), 2, destination.Path(file));
  }
  paths.push_back(destination.Path(u"many/0/x.jpg"));
  paths.push_back(destination.Path(u"many/0/missing.jpg"));
  std::vector<Probe> alone;
  for (const std::u16string& path : paths) alone.push_back(ProbeOnce(path));
  const platform::ProbeScope scope;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Probe scoped = ProbeOnce(paths[i]);
    EXPECT_EQ(alone[i].error, scoped.error) << test::Utf8(paths[i]);
    EXPECT_EQ(alone[i].ticks, scoped.ticks) << test::Utf8(paths[i]);
  }
  EXPECT_EQ(DWORD{ERROR_INVALID_NAME}, ProbeOnce(destination.Path(u"\xD800/x.jpg")).error);
  EXPECT_EQ(DWORD{ERROR_INVALID_NAME}, ProbeOnce(destination.Path(u"a/\xD801.jpg")).error);
  EXPECT_EQ(DWORD{ERROR_INVALID_NAME}, ProbeOnce(destination.Path(u"a*/x.jpg")).error);
}

// New day folders of an import are found missing by a listing of their
// parent once a few were found so by a probe: every answer stays the one
// a find by the whole path gives, and a further missing folder of digits
// costs no system call, in a parent that is there and in one that is not.
TEST(PosixFind, AProbeScopeFindsNewDateFoldersMissingFromTheirParentsListing) {
  TempTree destination;
  destination.AddFile(u"20240105/x.jpg", "", test::UtcFileTime(2024, 1, 5));
  destination.AddFile(u"20240107/x.jpg", "", test::UtcFileTime(2024, 1, 7));
  destination.AddFile(u"2024x/x.jpg", "", test::UtcFileTime(2024, 1, 8));
  std::vector<std::u16string> paths;
  for (int day = 1; day <= 9; ++day) {
    const std::u16string folder = u"2024010" + test::Wide(std::to_string(day));
    paths.push_back(destination.Path(folder + u"/x.jpg"));
    paths.push_back(destination.Path(folder + u"/y.jpg"));
  }
  // A name with letters is looked up as before, whatever the listing says.
  paths.push_back(destination.Path(u"2024x/x.jpg"));
  paths.push_back(destination.Path(u"2024y/x.jpg"));
  std::vector<Probe> alone;
  for (const std::u16string& path : paths) alone.push_back(ProbeOnce(path));
  {
    const platform::ProbeScope scope;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const Probe scoped = ProbeOnce(paths[i]);
      EXPECT_EQ(alone[i].error, scoped.error) << test::Utf8(paths[i]);
      EXPECT_EQ(alone[i].ticks, scoped.ticks) << test::Utf8(paths[i]);
    }
    const KernelFaults counted;
    EXPECT_EQ(DWORD{ERROR_PATH_NOT_FOUND}, ProbeOnce(destination.Path(u"20250101/x.jpg")).error);
    EXPECT_EQ(0, counted.calls());
  }
  const platform::ProbeScope scope;
  for (int day = 10; day < 20; ++day) {
    const std::u16string path = destination.Path(u"none/202401" + test::Wide(std::to_string(day)) + u"/x.jpg");
    EXPECT_EQ(DWORD{ERROR_PATH_NOT_FOUND}, ProbeOnce(path).error);
  }
  const KernelFaults counted;
  EXPECT_EQ(DWORD{ERROR_PATH_NOT_FOUND}, ProbeOnce(destination.Path(u"none/20250101/x.jpg")).error);
  EXPECT_EQ(0, counted.calls());
}

// Names each file's folder as a collection does: the listing's own
// destination folder, or (where `sorted`) a folder of digits below it
// chosen by the file's size, as date folders are by its time.
class TestNamer : public platform::ProbedFolderNamer {
 public:
  explicit TestNamer(bool sorted) : sorted_(sorted) {}

  static std::u16string SortedFolder(DWORD size) { return test::Wide(std::to_string(20240 + size)); }

  bool FolderOf(const std::u16string& listingDestination, const WIN32_FIND_DATAW& file,
                std::u16string& folder) override {
    folder = listingDestination + u"/";
    if (sorted_) folder += SortedFolder(file.nFileSizeLow) + u"/";
    return true;
  }

 private:
  const bool sorted_;
};

// A listing whose files the scope expects to be probed where its namer
// puts them has them looked up there ahead: each probe still gets what a
// find of the whole path gives outside a scope (found, missing, a folder,
// a link's target, a missing folder, a folder that is a file), a probe of
// another name in between is not answered for it, and the caller's thread
// makes no stat of its own: the listing is examined as on four processors,
// whatever the machine has.
TEST(PosixFind, AListingExpectedToBeProbedAnswersEachProbeAsAFindOfItsPath) {
  const test::ProcessorsPretended processors(4);
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "date-like folders" : "one folder");
    TempTree card;
    TempTree destination;
    const auto folderOf = [&](DWORD size) {
      return sorted ? TestNamer::SortedFolder(size) + u"/" : std::u16string();
    };
    for (int i = 0; i < 300; ++i) {
      const std::u16string name = u"P" + test::Wide(std::to_string(i)) + u".JPG";
      const auto size = static_cast<DWORD>(i % 7);
      card.AddFile(name, std::string(size, 'x'), test::UtcFileTime(2024, 1, 1 + i % 28));
      // Folders 2 and 5 are missing; 4 is a file.
      if (i % 3 == 0 && (!sorted || (size != 2 && size != 5 && size != 4))) {
        destination.AddFile(folderOf(size) + name, "", test::UtcFileTime(2023, 5, 1 + i % 28));
      }
    }
    if (sorted) destination.AddFile(folderOf(4).substr(0, 5), "");
    destination.AddFolder(folderOf(97 % 7) + u"P97.JPG/inside");
    ASSERT_EQ(0, symlink("P0.JPG", PosixPath(destination.Path(folderOf(106 % 7) + u"P106.JPG")).c_str()));
    destination.AddFile(u"P0 (2).JPG", "", test::UtcFileTime(2022, 2, 2));
    const std::u16string other = destination.Path(u"P0 (2).JPG");

    std::vector<std::u16string> paths;
    std::vector<Probe> alone;
    for (int i = 0; i < 300; ++i) {
      paths.push_back(destination.Path(folderOf(static_cast<DWORD>(i % 7)) + u"P" +
                                       test::Wide(std::to_string(i)) + u".JPG"));
      alone.push_back(ProbeOnce(paths.back()));
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<long> callersStats{0};
    const KernelFaults counted([&](std::string_view call, long) {
      if (call == "fstatat" && std::this_thread::get_id() == caller) ++callersStats;
      return 0;
    });
    const platform::ProbeScope scope([sorted] { return std::make_unique<TestNamer>(sorted); });
    platform::ProbeScope::ExpectProbes(card.root(), destination.root());
    WIN32_FIND_DATAW record;
    const HANDLE find = FindFirstFileW((card.root() + u"/*").c_str(), &record);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    int probed = 0;
    long statsBefore = 0;
    while (FindNextFileW(find, &record)) {
      if (record.cFileName == std::u16string(u"..")) continue;
      const int number = std::stoi(test::Utf8(record.cFileName).substr(1));
      if (probed % 50 == 0) {
        EXPECT_EQ(TicksOf(test::UtcFileTime(2022, 2, 2)), ProbeOnce(other).ticks);
      }
      // Past the listing's first entries, read one by one.
      if (probed == 100) statsBefore = callersStats;
      const Probe scoped = ProbeOnce(paths[number]);
      ++probed;
      EXPECT_EQ(alone[number].error, scoped.error) << test::Utf8(paths[number]);
      EXPECT_EQ(alone[number].ticks, scoped.ticks) << test::Utf8(paths[number]);
    }
    EXPECT_EQ(300, probed);
    EXPECT_TRUE(FindClose(find));
    // Only the probes of the other name past the first 100: three.
    EXPECT_LE(callersStats - statsBefore, 3);
  }
}

// A folder past its first entries, listed by a caller that probes as it
// goes, is read ahead on a thread of its own: the listing must still be
// readdir's, in its order, with an entry that cannot be examined in its
// place and links passed over, and a listing closed halfway must stop its
// reading.
TEST(PosixFind, ReadsALargeFolderAheadInReaddirsOrder) {
  TempTree card;
  for (int i = 0; i < 300; ++i) card.AddFile(u"P" + test::Wide(std::to_string(i)) + u".JPG");
  const std::string root = PosixPath(card.root());
  ASSERT_EQ(0, symlink("P1.JPG", (root + "/link.jpg").c_str()));
  std::vector<std::string> order;
  DIR* dir = opendir(root.c_str());
  ASSERT_NE(nullptr, dir);
  while (const dirent* entry = readdir(dir)) {
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "link.jpg") {
      order.push_back(entry->d_name);
    }
  }
  closedir(dir);
  ASSERT_EQ(301u, order.size());
  const std::string refused = order[200];
  KernelFaults faults;
  RefuseExamining(faults.entries(), refused, ENOENT);

  const std::u16string pattern = card.root() + u"/*";
  TempTree destination;
  destination.AddFile(u"x.jpg");
  const std::u16string probed = destination.Path(u"x.jpg");
  const platform::ProbeScope scope;
  WIN32_FIND_DATAW record;
  HANDLE find = FindFirstFileW(pattern.c_str(), &record);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  EXPECT_EQ(std::u16string(u"."), record.cFileName);
  for (const std::string& name : order) {
    EXPECT_EQ(DWORD{ERROR_SUCCESS}, ProbeOnce(probed).error);
    const bool found = FindNextFileW(find, &record) != FALSE;
    EXPECT_EQ(name != refused, found) << name;
    if (!found) {
      EXPECT_EQ(DWORD{ERROR_FILE_NOT_FOUND}, GetLastError());
    }
    EXPECT_EQ(test::Wide(name), std::u16string(record.cFileName));
  }
  EXPECT_FALSE(FindNextFileW(find, &record));
  EXPECT_EQ(DWORD{ERROR_NO_MORE_FILES}, GetLastError());
  EXPECT_FALSE(FindNextFileW(find, &record));
  EXPECT_EQ(DWORD{ERROR_NO_MORE_FILES}, GetLastError());
  EXPECT_TRUE(FindClose(find));

  find = FindFirstFileW(pattern.c_str(), &record);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  for (int i = 0; i < 100; ++i) {
    ProbeOnce(probed);
    FindNextFileW(find, &record);
  }
  EXPECT_TRUE(FindClose(find));
}

// A folder replaced after a scope ends is found anew by the next scope,
// never through the descriptor of the old folder.
TEST(PosixFind, AProbeScopeNeverReachesAFolderReplacedAfterIt) {
  TempTree destination;
  const FILETIME before = test::UtcFileTime(2024, 1, 31);
  const FILETIME after = test::UtcFileTime(2024, 2, 1);
  destination.AddFile(u"day/x.jpg", "", before);
  const std::u16string path = destination.Path(u"day/x.jpg");
  const std::string folder = PosixPath(destination.Path(u"day"));
  {
    const platform::ProbeScope scope;
    EXPECT_EQ(TicksOf(before), ProbeOnce(path).ticks);
  }
  ASSERT_EQ(0, rename(folder.c_str(), (folder + ".old").c_str()));
  destination.AddFile(u"day/x.jpg", "", after);
  {
    const platform::ProbeScope scope;
    EXPECT_EQ(TicksOf(after), ProbeOnce(path).ticks);
  }
  ASSERT_EQ(0, rename(folder.c_str(), (folder + ".new").c_str()));
  const platform::ProbeScope scope;
  EXPECT_EQ(DWORD{ERROR_PATH_NOT_FOUND}, ProbeOnce(path).error);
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

// A card's links may point anywhere on the computer: a listing passes them
// over, whatever they point to. The folder listed may itself be a link.
TEST(PosixFind, PassesOverLinksAndListsALinkedTopFolder) {
  TempTree outside;
  outside.AddFile(u"secret.txt");
  TempTree card;
  card.AddFile(u"real/inside.jpg");
  const std::string root = PosixPath(card.root());
  const std::string secret = PosixPath(outside.Path(u"secret.txt"));
  ASSERT_EQ(0, symlink(PosixPath(outside.root()).c_str(), (root + "/folder-outside").c_str()));
  ASSERT_EQ(0, symlink(secret.c_str(), (root + "/file-outside.jpg").c_str()));
  ASSERT_EQ(0, symlink((root + "/nowhere").c_str(), (root + "/dangling.jpg").c_str()));
  ASSERT_EQ(0, symlink("real", (root + "/linked").c_str()));

  EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"real"}), ListNames(card.root() + u"/*"));
  EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"inside.jpg"}),
            ListNames(card.Path(u"linked/*")));
}

TEST(PosixFind, ALinkLoopIsNoDeeperThanTheCard) {
  TempTree card;
  card.AddFile(u"DCIM/p.jpg");
  const std::string root = PosixPath(card.root());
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
  for (const char16_t* file : {u"a.jpg", u"caf\u00e9.jpg", u"z.jpg", u"sub/b.jpg", u"solo/caf\u00e9.jpg"}) {
    card.AddFile(file);
  }
  const WString root = card.root();
  const std::vector<WString> allFiles = {u"a.jpg", u"b.jpg", u"z.jpg"};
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
    KernelFaults faults;
    RefuseExamining(faults.entries(), c.refused, c.error);
    CFileSystemLocal fileSystem;
    test::RecordingWalker walker;
    EXPECT_EQ(0, walker.Walk(root, u"D:", {}, fileSystem));
    std::vector<WString> files = walker.names();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(c.files, files);
    std::vector<std::pair<WString, DWORD>> expected;
    for (const WString& path : c.paths) expected.emplace_back(root + path, c.expected);
    std::sort(walker.unexaminable.begin(), walker.unexaminable.end());
    EXPECT_EQ(expected, walker.unexaminable);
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
  EXPECT_EQ(FindFirstFileW(card.Path(u"file/*").c_str(), &record), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
}  // namespace qel::posix
