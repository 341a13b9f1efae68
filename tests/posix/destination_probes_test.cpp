// A collection's destination probes on Linux, which keep their folders
// open and may be made ahead by the local file system's listings: every
// answer must be the one a find of the whole path gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dates_and_checks/card_clock.h"
#include "enumeration/destination_folder_namer.h"
#include "enumeration/destination_probes.h"
#include "enumeration/file_system_local.h"
#include "platform/file_ticks.h"
#include "platform/posix/posix_calls.h"
#include "support/kernel_faults.h"
#include "support/platform_override.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel {
namespace {

using test::KernelFaults;
using test::PosixPath;
using test::TempTree;

// The record of `path`, or its error.
struct Probe {
  DWORD error;  // ERROR_SUCCESS when found
  std::uint64_t ticks;

  bool operator==(const Probe& other) const { return error == other.error && ticks == other.ticks; }
};

// As FindFirstFileW gives it.
Probe FindOnce(const std::u16string& path) {
  WIN32_FIND_DATAW record{};
  posix::SetLastError(0);
  const HANDLE find = posix::FindFirstFileW(path.c_str(), &record);
  if (find == INVALID_HANDLE_VALUE) return Probe{posix::GetLastError(), 0};
  posix::FindClose(find);
  return Probe{ERROR_SUCCESS, TicksOf(record.ftLastWriteTime)};
}

Probe ProbeOnce(DestinationProbes& probes, const std::u16string& path) {
  WIN32_FIND_DATAW record{};
  const DWORD error = probes.Find(path, record);
  return Probe{error, error == ERROR_SUCCESS ? TicksOf(record.ftLastWriteTime) : 0};
}

// Each of `paths` probed in turn by one DestinationProbes, against a find
// of each alone.
void ExpectFoundAsAlone(const std::vector<std::u16string>& paths, DestinationProbes& probes) {
  for (const std::u16string& path : paths) {
    const Probe alone = FindOnce(path);
    EXPECT_EQ(alone, ProbeOnce(probes, path)) << test::Utf8(path);
  }
}

TEST(DestinationProbes, FindWhatAFindOfThePathFinds) {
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
      destination.Path(u"a/.."),       destination.Path(u"a/"),
      destination.Path(u"a/*.jpg"),    u"x.jpg",
      // Texts that name no Linux path: in the folder and in the name; and
      // wildcards in a folder, twice, as a folder is checked once.
      destination.Path(u"\xD800/x.jpg"), destination.Path(u"a/\xD801.jpg"),
      destination.Path(u"a*/x.jpg"),      destination.Path(u"a*/x.jpg"),
      destination.Path(u"a?\\x.jpg"),
  };
  std::vector<std::u16string> paths(std::begin(cases), std::end(cases));
  // More folders than are kept open, each found twice in a row so that it
  // is opened, and the first of them again once it was closed.
  for (int i = 0; i < 70; ++i) {
    const std::u16string file = u"many/" + test::Wide(std::to_string(i)) + u"/x.jpg";
    destination.AddFile(file, "", test::UtcFileTime(2024, 3, 1 + i % 28));
    paths.insert(paths.end(), 2, destination.Path(file));
  }
  paths.push_back(destination.Path(u"many/0/x.jpg"));
  paths.push_back(destination.Path(u"many/0/missing.jpg"));
  DestinationProbes probes;
  ExpectFoundAsAlone(paths, probes);
  EXPECT_EQ(DWORD{ERROR_INVALID_NAME}, ProbeOnce(probes, destination.Path(u"\xD800/x.jpg")).error);
  EXPECT_EQ(DWORD{ERROR_INVALID_NAME}, ProbeOnce(probes, destination.Path(u"a/\xD801.jpg")).error);
  EXPECT_EQ(DWORD{ERROR_INVALID_NAME}, ProbeOnce(probes, destination.Path(u"a*/x.jpg")).error);
}

// New day folders of an import are found missing by a listing of their
// parent once a few were found so by a probe: every answer stays the one
// a find of the whole path gives, and a further missing folder of digits
// costs no system call, in a parent that is there and in one that is not.
TEST(DestinationProbes, FindNewDateFoldersMissingFromTheirParentsListing) {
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
  {
    DestinationProbes probes;
    ExpectFoundAsAlone(paths, probes);
    const KernelFaults counted;
    EXPECT_EQ(DWORD{ERROR_PATH_NOT_FOUND}, ProbeOnce(probes, destination.Path(u"20250101/x.jpg")).error);
    EXPECT_EQ(0, counted.calls());
  }
  DestinationProbes probes;
  for (int day = 10; day < 20; ++day) {
    const std::u16string path = destination.Path(u"none/202401" + test::Wide(std::to_string(day)) + u"/x.jpg");
    EXPECT_EQ(DWORD{ERROR_PATH_NOT_FOUND}, ProbeOnce(probes, path).error);
  }
  const KernelFaults counted;
  EXPECT_EQ(DWORD{ERROR_PATH_NOT_FOUND}, ProbeOnce(probes, destination.Path(u"none/20250101/x.jpg")).error);
  EXPECT_EQ(0, counted.calls());
}

// A folder replaced after one collection's probes are gone is found anew
// by the next's, never through the descriptor of the old folder.
TEST(DestinationProbes, NeverReachAFolderReplacedAfterThem) {
  TempTree destination;
  const FILETIME before = test::UtcFileTime(2024, 1, 31);
  const FILETIME after = test::UtcFileTime(2024, 2, 1);
  destination.AddFile(u"day/x.jpg", "", before);
  const std::u16string path = destination.Path(u"day/x.jpg");
  const std::string folder = PosixPath(destination.Path(u"day"));
  {
    DestinationProbes probes;
    EXPECT_EQ(TicksOf(before), ProbeOnce(probes, path).ticks);
    EXPECT_EQ(TicksOf(before), ProbeOnce(probes, path).ticks);
  }
  ASSERT_EQ(0, rename(folder.c_str(), (folder + ".old").c_str()));
  destination.AddFile(u"day/x.jpg", "", after);
  {
    DestinationProbes probes;
    EXPECT_EQ(TicksOf(after), ProbeOnce(probes, path).ticks);
  }
  ASSERT_EQ(0, rename(folder.c_str(), (folder + ".new").c_str()));
  DestinationProbes probes;
  EXPECT_EQ(DWORD{ERROR_PATH_NOT_FOUND}, ProbeOnce(probes, path).error);
}

// A find call that a test replaced is what answers each probe; one that
// fails and leaves no error has still found nothing.
TEST(DestinationProbes, AskAReplacedFindCall) {
  static std::vector<std::u16string> asked;
  static DWORD failure;
  test::PlatformOverride platform;
  platform->FindFirstFileW = [](LPCWSTR name, LPWIN32_FIND_DATAW) WINAPI -> HANDLE {
    asked.emplace_back(name);
    test::SetPlatformError(failure);
    return INVALID_HANDLE_VALUE;
  };
  TempTree destination;
  destination.AddFile(u"a/x.jpg");
  const std::u16string path = destination.Path(u"a/x.jpg");
  const struct {
    DWORD failure;
    DWORD expected;
  } cases[] = {{ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED}, {ERROR_SUCCESS, ERROR_FILE_NOT_FOUND}};
  for (const auto& c : cases) {
    asked.clear();
    failure = c.failure;
    DestinationProbes probes;
    EXPECT_EQ(c.expected, ProbeOnce(probes, path).error) << c.failure;
    EXPECT_EQ(std::vector<std::u16string>{path}, asked);
  }
}

// A listing whose files are expected to be probed where the namer puts
// them (mirrored, or in day folders) has them looked up there ahead: each
// probe still gets what a find of the whole path gives (found, missing, a
// folder, a link's target, a missing folder, a folder that is a file), a
// probe of another name in between is not answered for it, and the
// caller's thread makes no stat of its own: the listing is examined as on
// four processors, whatever the machine has.
TEST(DestinationProbes, AreMadeAheadByAListingExpectedToBeProbed) {
  const test::ProcessorsPretended processors(4);
  const WString dayPattern = u"yyyyMMdd";
  for (const bool byDay : {false, true}) {
    SCOPED_TRACE(byDay ? "day folders" : "mirrored");
    TempTree card;
    TempTree destination;
    // Files of seven days at noon UTC, a day a file in turn; the folders of
    // days 3 and 6 are missing, that of day 5 is a file.
    const auto dayOf = [](int i) { return 1 + i % 7; };
    const auto folderOf = [&](int day) {
      return byDay ? u"2024010" + test::Wide(std::to_string(day)) + u"/" : std::u16string();
    };
    for (int i = 0; i < 300; ++i) {
      const std::u16string name = u"P" + test::Wide(std::to_string(i)) + u".JPG";
      const int day = dayOf(i);
      card.AddFile(name, "", test::UtcFileTime(2024, 1, day, 12));
      if (i % 3 == 0 && (!byDay || (day != 3 && day != 6 && day != 5))) {
        destination.AddFile(folderOf(day) + name, "", test::UtcFileTime(2023, 5, 1 + i % 28));
      }
    }
    if (byDay) destination.AddFile(folderOf(5).substr(0, 8), "");
    destination.AddFolder(folderOf(dayOf(97)) + u"P97.JPG/inside");
    ASSERT_EQ(0, symlink("P0.JPG", PosixPath(destination.Path(folderOf(dayOf(106)) + u"P106.JPG")).c_str()));
    destination.AddFile(u"P0 (2).JPG", "", test::UtcFileTime(2022, 2, 2));
    const std::u16string other = destination.Path(u"P0 (2).JPG");

    std::vector<std::u16string> paths;
    std::vector<Probe> alone;
    for (int i = 0; i < 300; ++i) {
      paths.push_back(destination.Path(folderOf(dayOf(i)) + u"P" + test::Wide(std::to_string(i)) + u".JPG"));
      alone.push_back(FindOnce(paths.back()));
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<long> callersStats{0};
    const KernelFaults counted([&](std::string_view call, long) {
      if (call == "fstatat" && std::this_thread::get_id() == caller) ++callersStats;
      return 0;
    });
    DestinationFolderNamer namer;
    namer.Reset(destination.root(), byDay ? &dayPattern : nullptr, CardClock{});
    DestinationProbes probes(&namer);
    CFileSystemLocal local;
    local.SetDestinationProbes(&probes);
    probes.ExpectListing(card.root(), destination.root());
    WIN32_FIND_DATAW record;
    const HANDLE find = local.FindFirst((card.root() + u"/*").c_str(), &record);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    int probed = 0;
    long statsBefore = 0;
    while (local.FindNext(find, &record)) {
      if (record.cFileName == std::u16string(u"..")) continue;
      const int number = std::stoi(test::Utf8(record.cFileName).substr(1));
      if (probed % 50 == 0) {
        EXPECT_EQ(TicksOf(test::UtcFileTime(2022, 2, 2)), ProbeOnce(probes, other).ticks);
      }
      // Past the listing's first entries, read one by one.
      if (probed == 100) statsBefore = callersStats;
      ++probed;
      EXPECT_EQ(alone[number], ProbeOnce(probes, paths[number])) << test::Utf8(paths[number]);
    }
    EXPECT_EQ(300, probed);
    EXPECT_TRUE(local.FindClose(find));
    // Only the probes of the other name past the first 100: three.
    EXPECT_LE(callersStats - statsBefore, 3);
  }
}

}  // namespace
}  // namespace qel
