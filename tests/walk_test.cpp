// The folder walk over real folders and over a scripted file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "enumeration/file_system_local.h"
#include "support/locked_folders.h"
#include "support/platform_override.h"
#include "support/recording_walker.h"
#include "support/scripted_file_system.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

// An empty list switches the extension filter off: the first test passes it and still gets the
// file b, which has no extension.
const std::vector<WString> kAnyExtension;

// Gives the number of names when the name is absent. The checked at() then throws, while
// operator[] would read past the end, so the lookups by operator[] come after the loop that has
// found the same names.
std::size_t IndexOf(const RecordingWalker& walker, WStringView name) {
  const auto names = walker.names();
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

TEST(WalkOnDisk, ReportsFilesBeforeSubfoldersWithMirroredPaths) {
  TempTree card;
  card.AddFile(WIDE("a.jpg"));
  card.AddFile(WIDE("b"));
  card.AddFile(WIDE("SUB1/c.jpg"));
  card.AddFile(WIDE("SUB1/DEEP/d.jpg"));
  card.AddFile(WIDE("SUB2/e.png"));
  // Adds no sixth report: a folder without files leaves no trace in the results.
  card.AddFolder(WIDE("EMPTY"));
  CFileSystemLocal fileSystem;
  RecordingWalker walker;

  // The trailing \* of the source and the trailing backslash of the destination are both trimmed,
  // as the folders expected below show.
  ASSERT_EQ(0, walker.Walk(card.root() + WIDE("\\*"), WIDE("D:\\Pictures\\"), kAnyExtension,
                           fileSystem));

  ASSERT_EQ(5u, walker.files.size());
  const WString& root = card.root();
  const std::vector<std::pair<WString, WString>> expected = {
      {WIDE("a.jpg"), root}, {WIDE("b"), root}, {WIDE("c.jpg"), root + WIDE("/SUB1")},
      {WIDE("d.jpg"), root + WIDE("/SUB1/DEEP")}, {WIDE("e.png"), root + WIDE("/SUB2")}};
  // Files are looked up by name because the order in which a disk lists a folder is not fixed.
  // Source folders are joined with a slash, destination folders with a backslash.
  for (const auto& [name, folder] : expected) {
    const ReportedFile& file = walker.files.at(IndexOf(walker, name));
    EXPECT_EQ(folder, file.sourceFolder) << Utf8(name);
  }
  EXPECT_EQ(WIDE("D:\\Pictures"), walker.files[IndexOf(walker, WIDE("a.jpg"))].destinationFolder);
  EXPECT_EQ(WIDE("D:\\Pictures\\SUB1\\DEEP"),
            walker.files[IndexOf(walker, WIDE("d.jpg"))].destinationFolder);

  // The top folder's files come first; each subfolder is walked whole
  // before the next one is entered.
  EXPECT_LT(std::max(IndexOf(walker, WIDE("a.jpg")), IndexOf(walker, WIDE("b"))), 2u);
  // Holds whichever of SUB1 and SUB2 is listed first. A walk that went level by level could put
  // e.png between these two.
  EXPECT_EQ(IndexOf(walker, WIDE("c.jpg")) + 1, IndexOf(walker, WIDE("d.jpg")));
}

TEST(WalkOnDisk, FiltersByUpperCasedExtension) {
  TempTree card;
  for (const WCHAR* name : {WIDE("P0001.JPG"), WIDE("p0002.jpg"), WIDE("a.b.Jpg"), WIDE(".jpg"),
                            WIDE("JPG"), WIDE("p0003.jpeg"), WIDE("p0004.png")}) {
    card.AddFile(name);
  }
  // A folder whose own name passes the filter must still be entered and not reported as a file.
  card.AddFile(WIDE("holiday.jpg/inside.JPG"));
  CFileSystemLocal fileSystem;
  RecordingWalker walker;

  ASSERT_EQ(0, walker.Walk(card.root(), WIDE("D:"), {WIDE("JPG")}, fileSystem));

  // Sorting removes the disk's listing order. The comparison is by character value, so the
  // expected names run from the dot through capitals to small letters.
  std::vector<WString> names = walker.names();
  std::sort(names.begin(), names.end());
  // The extension is what follows the last dot: a.b.Jpg and .jpg match, JPG has no dot and does
  // not, and jpeg is not cut down to its first letters.
  const std::vector<WString> expected = {WIDE(".jpg"), WIDE("P0001.JPG"), WIDE("a.b.Jpg"),
                                         WIDE("inside.JPG"), WIDE("p0002.jpg")};
  EXPECT_EQ(expected, names);
}

// A chain of folders d1/d2/... `levels` deep below the top, one file in the
// deepest.
WString MakeChain(const TempTree& card, int levels) {
  // The result ends in a slash, so a caller can append a name to it directly. Two levels give d/d/
  // and the file d/d/deepest.txt.
  WString path;
  for (int i = 1; i <= levels; ++i) path += WIDE("d/");
  card.AddFile(path + WIDE("deepest.txt"));
  return path;
}

TEST(WalkOnDisk, WalksThirtyOneLevelsAndRefusesAThirtySecond) {
  TempTree fits;
  MakeChain(fits, 31);
  CFileSystemLocal fileSystem;
  RecordingWalker walker;
  EXPECT_EQ(0, walker.Walk(fits.root(), WIDE("D:"), kAnyExtension, fileSystem));
  EXPECT_EQ(1u, walker.files.size());

  TempTree tooDeep;
  const WString level31 = MakeChain(tooDeep, 31);
  // An empty folder is enough: its depth of 32 ends the walk with the error, whatever it holds.
  tooDeep.AddFolder(level31 + WIDE("below"));
  RecordingWalker deepWalker;
  EXPECT_EQ(QEL_RESULT_FOLDERS_TOO_DEEP,
            deepWalker.Walk(tooDeep.root(), WIDE("D:"), kAnyExtension, fileSystem));
  // The folder at depth 31 still had its own file reported.
  EXPECT_EQ(1u, deepWalker.files.size());
}

TEST(WalkOnDisk, TopFolderThatCannotBeListedYieldsNothing) {
  TempTree card;
  CFileSystemLocal fileSystem;
  RecordingWalker walker;
  // The flag is set, yet the walk returns 0 and not kWalkStopped, because the flag is looked at
  // for each entry and a folder that cannot be listed has none.
  std::int32_t stop = 1;
  EXPECT_EQ(0, walker.Walk(card.Path(WIDE("missing")), WIDE("D:"), kAnyExtension, fileSystem,
                           &stop));
  EXPECT_TRUE(walker.files.empty());
}

TEST(WalkOnDisk, StopFlagEndsTheWalkAtTheNextEntry) {
  TempTree card;
  card.AddFile(WIDE("one.jpg"));
  card.AddFile(WIDE("two.jpg"));
  card.AddFile(WIDE("three.jpg"));
  CFileSystemLocal fileSystem;

  RecordingWalker alreadySet;
  std::int32_t stop = 1;
  EXPECT_EQ(kWalkStopped, alreadySet.Walk(card.root(), WIDE("D:"), kAnyExtension, fileSystem, &stop));
  EXPECT_TRUE(alreadySet.files.empty());

  // The callback returns 0, so the flag alone must end the walk. The file being reported still
  // counts, which makes one of three.
  RecordingWalker setByCallback;
  setByCallback.onFile = [](const ReportedFile&, std::int32_t* flag) {
    *flag = 1;
    return 0;
  };
  // The first walk left the flag at 1. Without the reset this walk would end before its first
  // callback.
  stop = 0;
  EXPECT_EQ(kWalkStopped,
            setByCallback.Walk(card.root(), WIDE("D:"), kAnyExtension, fileSystem, &stop));
  EXPECT_EQ(1u, setByCallback.files.size());
}

TEST(WalkOnDisk, CallbackFailureEndsEveryLevel) {
  TempTree card;
  card.AddFile(WIDE("SUB/first.jpg"));
  card.AddFile(WIDE("SUB/second.jpg"));
  card.AddFile(WIDE("SUB/INNER/third.jpg"));
  card.AddFile(WIDE("OTHER/fourth.jpg"));
  CFileSystemLocal fileSystem;
  RecordingWalker walker;
  // Fails on whichever file comes first, so the result does not depend on the disk's listing
  // order.
  walker.onFile = [](const ReportedFile&, std::int32_t*) { return QEL_RESULT_NO_FILE_DATE; };

  EXPECT_EQ(QEL_RESULT_NO_FILE_DATE, walker.Walk(card.root(), WIDE("D:"), kAnyExtension, fileSystem));
  // A second file here would mean that the failure ended one folder but the level above went on to
  // the next.
  EXPECT_EQ(1u, walker.files.size());
}

TEST(WalkOnDisk, SubfolderThatCannotBeListedIsSkippedAndReported) {
  TempTree card;
  card.AddFile(WIDE("A/before.jpg"));
  card.AddFile(WIDE("LOCKED/hidden.jpg"));
  card.AddFile(WIDE("Z/after.jpg"));
  PlatformOverride platform;
  platform->FindFirstFileW = FindFirstRefusingLocked;
  CFileSystemLocal fileSystem;
  RecordingWalker walker;

  // The refused folder does not change the result; the walker's unreadable list is the one place
  // where it shows.
  EXPECT_EQ(0, walker.Walk(card.root(), WIDE("D:"), kAnyExtension, fileSystem));
  std::vector<WString> names = walker.names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<WString>{WIDE("after.jpg"), WIDE("before.jpg")}), names);
  const std::vector<std::pair<WString, DWORD>> unreadable = {
      {card.root() + WIDE("/LOCKED"), ERROR_ACCESS_DENIED}};
  EXPECT_EQ(unreadable, walker.unreadable);
}

// The scripted card: X: holds two files and two folders.
ScriptedFileSystem ScriptedCard() {
  // Keys are the search patterns as the walk builds them, and true marks a folder. The files stand
  // between the folders, so that reporting files first differs from plain listing order. The dot
  // entries must not be entered.
  ScriptedFileSystem fs;
  fs.listings[WIDE("X:/*")] = {{WIDE("."), true}, {WIDE(".."), true}, {WIDE("A"), true},
                               {WIDE("one.jpg")}, {WIDE("B"), true}, {WIDE("two.jpg")}};
  fs.listings[WIDE("X:/A/*")] = {{WIDE("a1.jpg")}, {WIDE("a2.jpg")}};
  fs.listings[WIDE("X:/B/*")] = {{WIDE("b1.jpg")}};
  return fs;
}

TEST(WalkScripted, FollowsListingOrderAndClosesEverySearchOnce) {
  ScriptedFileSystem fs = ScriptedCard();
  RecordingWalker walker;
  ASSERT_EQ(0, walker.Walk(WIDE("X:\\"), WIDE("D:\\"), kAnyExtension, fs));
  EXPECT_EQ((std::vector<WString>{WIDE("one.jpg"), WIDE("two.jpg"), WIDE("a1.jpg"),
                                  WIDE("a2.jpg"), WIDE("b1.jpg")}),
            walker.names());
  EXPECT_EQ(WIDE("X:/A"), walker.files[2].sourceFolder);
  EXPECT_EQ(WIDE("D:\\A"), walker.files[2].destinationFolder);
  // One search each for X:, A and B. At most one is open at a time, so the search of a folder has
  // to be closed before its subfolders are entered, and handles do not pile up with depth.
  EXPECT_EQ(3, fs.validStarts);
  EXPECT_EQ(3, fs.closes);
  EXPECT_EQ(1, fs.maxOpenSearches);
  EXPECT_EQ(0, fs.closesOfUnknownHandles);
}

TEST(WalkScripted, ClosesTheOpenSearchWhenTheCallbackFailsOrThrows) {
  {
    ScriptedFileSystem fs = ScriptedCard();
    RecordingWalker walker;
    // a1.jpg is in a subfolder, so the failure has to pass through the level above, and -7 must
    // arrive there unchanged.
    walker.onFile = [](const ReportedFile& file, std::int32_t*) {
      return file.name == WIDE("a1.jpg") ? -7 : 0;
    };
    EXPECT_EQ(-7, walker.Walk(WIDE("X:"), WIDE("D:"), kAnyExtension, fs));
    EXPECT_EQ(fs.validStarts, fs.closes);
    EXPECT_EQ(0, fs.openSearches);
  }
  {
    ScriptedFileSystem fs = ScriptedCard();
    RecordingWalker walker;
    // Throws at the second file of A, after a1.jpg has been accepted, so the exception crosses two
    // levels of the walk.
    walker.onFile = [](const ReportedFile& file, std::int32_t*) -> QelTransferResult {
      if (file.name == WIDE("a2.jpg")) throw std::bad_alloc();
      return 0;
    };
    EXPECT_THROW(walker.Walk(WIDE("X:"), WIDE("D:"), kAnyExtension, fs), std::bad_alloc);
    EXPECT_EQ(fs.validStarts, fs.closes);
    EXPECT_EQ(0, fs.openSearches);
  }
  {
    ScriptedFileSystem fs = ScriptedCard();
    fs.throwAtName = WIDE("b1.jpg");  // never delivered first, so FindNext throws
    // ScriptedCard lists b1.jpg first in this folder. With b0.jpg in front of it the search is
    // already open when the exception comes, and there is something to close.
    fs.listings[WIDE("X:/B/*")] = {{WIDE("b0.jpg")}, {WIDE("b1.jpg")}};
    RecordingWalker walker;
    EXPECT_THROW(walker.Walk(WIDE("X:"), WIDE("D:"), kAnyExtension, fs), std::runtime_error);
    EXPECT_EQ(fs.validStarts, fs.closes);
  }
}

TEST(WalkScripted, NeverClosesAnInvalidHandle) {
  ScriptedFileSystem fs;
  // GONE is listed but has no listing of its own, so starting a search in it yields an invalid
  // handle. The one valid start and the one close both belong to the top folder.
  fs.listings[WIDE("X:/*")] = {{WIDE("GONE"), true}, {WIDE("file.jpg")}};
  RecordingWalker walker;
  EXPECT_EQ(0, walker.Walk(WIDE("X:"), WIDE("D:"), kAnyExtension, fs));
  EXPECT_EQ(1, fs.validStarts);
  EXPECT_EQ(1, fs.closes);
  EXPECT_EQ(0, fs.closesOfUnknownHandles);
}

// A folder that is not there is no unreadable folder; one that cannot be
// listed, or whose listing ends on an error, is, and the walk goes on
// with everything else, the subfolders listed before the error included.
TEST(WalkScripted, ReportsFoldersThatCouldNotBeReadAndGoesOn) {
  ScriptedFileSystem fs = ScriptedCard();
  // GONE gets neither a listing nor a failure, which stands for a folder that has vanished; LOCKED
  // gets an error code and must be reported with it.
  fs.listings[WIDE("X:/*")].push_back({WIDE("GONE"), true});
  fs.listings[WIDE("X:/*")].push_back({WIDE("LOCKED"), true});
  fs.failures[WIDE("X:/LOCKED/*")] = ERROR_ACCESS_DENIED;
  // The listing of A delivers its entries, A1 among them, and then ends on an error instead of a
  // normal end.
  fs.endErrors[WIDE("X:/A/*")] = ERROR_GEN_FAILURE;
  fs.listings[WIDE("X:/A/*")].push_back({WIDE("A1"), true});
  fs.listings[WIDE("X:/A/A1/*")] = {{WIDE("deep.jpg")}};
  RecordingWalker walker;
  EXPECT_EQ(0, walker.Walk(WIDE("X:"), WIDE("D:"), kAnyExtension, fs));
  // deep.jpg stands between a2.jpg and b1.jpg: A1 is walked as part of A although the listing of A
  // failed, and B follows as usual.
  EXPECT_EQ((std::vector<WString>{WIDE("one.jpg"), WIDE("two.jpg"), WIDE("a1.jpg"),
                                  WIDE("a2.jpg"), WIDE("deep.jpg"), WIDE("b1.jpg")}),
            walker.names());
  const std::vector<std::pair<WString, DWORD>> unreadable = {
      {WIDE("X:/A"), ERROR_GEN_FAILURE}, {WIDE("X:/LOCKED"), ERROR_ACCESS_DENIED}};
  EXPECT_EQ(unreadable, walker.unreadable);
}

TEST(FileSystemLocal, InvalidHandleIsOnlyAllBitsSet) {
  CFileSystemLocal fs;
  // A null handle counts as valid here, so a test for null cannot replace the comparison with
  // INVALID_HANDLE_VALUE.
  const HANDLE zero = nullptr;
  const HANDLE invalid = INVALID_HANDLE_VALUE;
  EXPECT_EQ(0, fs.IsInvalidHandle(&zero));
  EXPECT_EQ(1, fs.IsInvalidHandle(&invalid));
  EXPECT_EQ(WIDE("\\"), fs.GetSeparator());
}

}  // namespace
}  // namespace qel::test
