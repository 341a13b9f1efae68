// The manager: factory, OpenFolder, and every way out of Transfer.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "manager/qel_man.h"
#include "support/copy_flags.h"
#include "support/fake_clock_and_locale.h"
#include "support/listed_entries.h"
#include "support/manager_ptr.h"
#include "support/recording_platform.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

// Zeroes the whole record first, so the type filter and today's folder stay off unless a test sets
// them. With no arguments it asks for a mirrored import that asks before overwriting.
TransferOptions Options(std::uint32_t folderMode = QEL_FOLDERS_MIRROR,
                        std::uint32_t overwriteMode = QEL_OVERWRITE_ASK) {
  TransferOptions options{};
  options.folderMode = folderMode;
  options.overwriteMode = overwriteMode;
  return options;
}

TEST(Manager, StartsWithResultZeroAndOpensFoldersThroughTheShell) {
  ManagerPtr manager = NewManager();
  ASSERT_NE(nullptr, manager);
  // A manager that has run no transfer must already report success.
  EXPECT_EQ(0, manager->GetLastResult());

  RecordingPlatform platform;
  platform.RecordShellExecute(42);
  // A null path is turned down before the shell is reached, which the empty call list proves. An
  // empty string is a valid path and goes through below.
  EXPECT_FALSE(manager->OpenFolder(nullptr));
  EXPECT_TRUE(platform.executeCalls.empty());

  EXPECT_TRUE(manager->OpenFolder(WIDE("")));
  ASSERT_EQ(1u, platform.executeCalls.size());
  const ShellExecuteCall& call = platform.executeCalls[0];
  EXPECT_EQ(nullptr, call.hwnd);
  EXPECT_EQ(WIDE("open"), call.operation);
  EXPECT_EQ(WIDE("explorer.exe"), call.file);
  EXPECT_EQ(WIDE(""), call.parameters);
  EXPECT_TRUE(call.directoryIsNull);
  EXPECT_EQ(SW_SHOW, call.showCmd);

  // ShellExecute signals success with a value above 32, so 32 is the highest failure and 33 the
  // lowest success. The pair pins the comparison from both sides.
  platform.executeReturn = 32;
  EXPECT_FALSE(manager->OpenFolder(WIDE("C:\\Photos")));
  platform.executeReturn = 33;
  EXPECT_TRUE(manager->OpenFolder(WIDE("C:\\Photos")));
  // OpenFolder answers through its return value alone: even the failed call above leaves the
  // transfer result at 0.
  EXPECT_EQ(0, manager->GetLastResult());
}

// Each case spoils one argument and keeps the others valid, so a refusal can come from that
// argument only. The volume queries would succeed, which leaves the argument check as the one
// reason to stop.
TEST(Manager, RejectsInvalidArgumentsBeforeAnyQuery) {
  ManagerPtr manager = NewManager();
  RecordingPlatform platform;
  platform.RecordVolumeQueries(true);
  const TransferOptions good = Options();
  TransferOptions badFolderMode = Options(3);
  TransferOptions badOverwrite = Options(QEL_FOLDERS_MIRROR, 0xFFFFFFFF);
  // One past keep-both, the highest mode these tests use, catches a range check that is off by
  // one; 0xFFFFFFFF above tries the far end of the range.
  TransferOptions overwriteAfterKeepBoth = Options(QEL_FOLDERS_MIRROR, QEL_OVERWRITE_KEEP_BOTH + 1);
  // Starts as true so that a stray write of false would show at the end.
  bool aborted = true;
  const struct {
    const TransferOptions* options;
    const WCHAR* source;
    const WCHAR* destination;
    bool* aborted;
  } cases[] = {
      {nullptr, WIDE("E:\\"), WIDE("C:\\x"), &aborted},
      {&good, nullptr, WIDE("C:\\x"), &aborted},
      {&good, WIDE("E:\\"), nullptr, &aborted},
      {&good, WIDE("E:\\"), WIDE("C:\\x"), nullptr},
      {&badFolderMode, WIDE("E:\\"), WIDE("C:\\x"), &aborted},
      {&badOverwrite, WIDE("E:\\"), WIDE("C:\\x"), &aborted},
      {&overwriteAfterKeepBoth, WIDE("E:\\"), WIDE("C:\\x"), &aborted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QEL_RESULT_INVALID_ARGUMENTS,
              manager->Transfer(nullptr, c.options, c.source, c.destination, c.aborted));
    // The refusal has to be stored as well as returned, since a host may read either.
    EXPECT_EQ(QEL_RESULT_INVALID_ARGUMENTS, manager->GetLastResult());
  }
  EXPECT_TRUE(platform.volumeRoots.empty());
  EXPECT_TRUE(aborted);
}

TEST(Manager, TakesTransferExtrasItKnowsAndRefusesTheRest) {
  ManagerPtr manager = NewManager();
  // The extras are set through the concrete class, so the interface reference is cast down to it.
  auto& man = static_cast<CQelMan&>(*manager);
  struct Later {  // a later header's record, with one field more
    QelTransferExtras known;
    std::uint32_t more;
  };
  // The first field is the record's size in bytes, by which the manager tells how much the caller
  // filled in: 16 covers the four known fields, and 15 below is one byte short of that.
  const QelTransferExtras taken{16, QEL_DATE_TAKEN, QEL_FOLDER_NAMES_YEAR, QEL_SIDECARS_WITH_PHOTO};
  // A longer record is accepted while everything past the known fields is zero, and refused once a
  // byte there is set. Ignoring such a byte would silently drop something the host asked for.
  const Later laterUnused{{sizeof(Later), QEL_DATE_TAKEN, 0, 0}, 0};
  const Later laterAsking{{sizeof(Later), QEL_DATE_TAKEN, 0, 0}, 1};
  const QelTransferExtras tooShort{15, 0, 0, 0};
  const struct {
    const char* what;
    const QelTransferExtras* extras;
    QelTransferResult result;
  } cases[] = {
      {"null: TransferOptions alone", nullptr, QEL_RESULT_OK},
      {"every field known", &taken, QEL_RESULT_OK},
      {"a later record asking nothing more", &laterUnused.known, QEL_RESULT_OK},
      {"a later record asking more", &laterAsking.known, QEL_RESULT_INVALID_ARGUMENTS},
      {"too short", &tooShort, QEL_RESULT_INVALID_ARGUMENTS},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, man.SetTransferExtras(c.extras)) << c.what;
  // Each record puts one field one step past its last known value and leaves the other two at
  // zero, so every field's upper bound is tested alone.
  const QelTransferExtras unknownValues[] = {
      {16, QEL_DATE_TAKEN + 1, 0, 0},
      {16, 0, QEL_FOLDER_NAMES_YEAR + 1, 0},
      {16, 0, 0, QEL_SIDECARS_WITH_PHOTO + 1},
  };
  for (const QelTransferExtras& extras : unknownValues) {
    EXPECT_EQ(QEL_RESULT_INVALID_ARGUMENTS, man.SetTransferExtras(&extras));
  }
}

#ifdef _WIN32
TEST(Manager, QueriesTheSourceRootWithExactlyOneBackslash) {
  ManagerPtr manager = NewManager();
  const TransferOptions options = Options();
  bool aborted = false;
  // No backslash, one and three must all end as the same root. A fresh platform for each spelling
  // keeps the recorded list down to that pass's single query.
  for (const WCHAR* source : {WIDE("E:"), WIDE("E:\\"), WIDE("E:\\\\\\")}) {
    RecordingPlatform platform;
    platform.RecordVolumeQueries(false);
    EXPECT_EQ(QEL_RESULT_SOURCE_VOLUME_UNREADABLE,
              manager->Transfer(nullptr, &options, source, WIDE("C:\\x"), &aborted));
    // One entry also shows that the transfer stopped at the source: the destination's volume was
    // not asked about.
    EXPECT_EQ(std::vector<WString>{WIDE("E:\\")}, platform.volumeRoots);
  }
  EXPECT_EQ(QEL_RESULT_SOURCE_VOLUME_UNREADABLE, manager->GetLastResult());
}
#else
// A Linux host's path is literal: the source folder is queried as it is,
// with its backslash and star as name characters.
TEST(Manager, QueriesTheSourceFolderAsTheHostNamedIt) {
  ManagerPtr manager = NewManager();
  const TransferOptions options = Options();
  bool aborted = false;
  // Characters that a Windows name cannot hold are moved up by 0xF000: ":" (0x3A) becomes U+F03A,
  // "\" (0x5C) U+F05C and "*" (0x2A) U+F02A. Slashes stay, a trailing one included, and an empty
  // path stays empty.
  const struct {
    const WCHAR* source;
    const WCHAR* root;
  } cases[] = {
      {WIDE("/media/card"), WIDE("/media/card")},
      {WIDE("/media/card/"), WIDE("/media/card/")},
      {WIDE("/media/c:ard\\*"), WIDE("/media/c\uF03Aard\uF05C\uF02A")},
      {WIDE(""), WIDE("")},
  };
  for (const auto& c : cases) {
    RecordingPlatform platform;
    platform.RecordVolumeQueries(false);
    EXPECT_EQ(QEL_RESULT_SOURCE_VOLUME_UNREADABLE,
              manager->Transfer(nullptr, &options, c.source, WIDE("/tmp/x"), &aborted));
    EXPECT_EQ(std::vector<WString>{c.root}, platform.volumeRoots);
  }
}
#endif

// A transfer over a real card folder, with the shell copy recorded.
class TransferRecorded : public ::testing::Test {
 protected:
  // Runs the fixture's card into its destination. The flag is a member and is not reset between
  // runs, so a test that runs twice sees the earlier value unless Transfer writes a new one.
  QelTransferResult Run(const TransferOptions& options) {
    return manager->Transfer(window, &options, card->root().c_str(), destination.root().c_str(),
                             &aborted);
  }

  ManagerPtr manager = NewManager();
  FakeClockAndLocale fake{WIDE("yyyy/MM/dd"), Date(2024, 3, 5)};
  RecordingPlatform platform;
  std::unique_ptr<TempTree> card = MakeCardVolume();
  TempTree destination;
  // An arbitrary value, not a real window: it is only compared with the handle in the recorded
  // request.
  HWND window = reinterpret_cast<HWND>(0x1234);
  // True from the start, so a run that ends before the copy can be seen to leave it alone.
  bool aborted = true;
};

TEST_F(TransferRecorded, HandsAllPairsToOneShellCopy) {
  card->AddFile(WIDE("DCIM/a.jpg"), "a", UtcFileTime(2024, 1, 31));
  card->AddFile(WIDE("DCIM/b.jpg"), "b", UtcFileTime(2024, 2, 1));
  card->AddFile(WIDE("DCIM/c.jpg"), "c", UtcFileTime(2024, 2, 2));
  // The recorded copy answers with a code and an abort at once; both must reach the caller
  // unchanged.
  platform.RecordShellCopy(0x75, true);

  EXPECT_EQ(0x75, Run(Options(QEL_FOLDERS_BY_DAY)));
  EXPECT_EQ(0x75, manager->GetLastResult());
  EXPECT_TRUE(aborted);
  ASSERT_EQ(1u, platform.copyRequests.size());
  const ShellCopyRequest& request = platform.copyRequests[0];
  EXPECT_EQ(window, request.hwnd);
  EXPECT_EQ(FO_COPY, request.wFunc);
  EXPECT_EQ(kAskFlags, request.fFlags);
  // The collector still holds its list after the transfer, which gives the test the pairs that
  // should have been sent.
  const std::vector<CopyEntry> list =
      ListedEntries(static_cast<CQelMan*>(manager.get())->collector().copyList());
  ASSERT_EQ(3u, list.size());
  ASSERT_EQ(3u, request.sources.size());
  ASSERT_EQ(3u, request.destinations.size());
  // Sources and destinations travel as two parallel lists, so equal positions must belong to the
  // same file; a shifted entry would give a photo another one's name.
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].sourcePath, request.sources[i]);
    EXPECT_EQ(list[i].destinationPath, request.destinations[i]);
  }

  // Now the copy succeeds, and the flag must go from true to false: Transfer writes it in both
  // directions.
  platform.copyReturn = 0;
  platform.copyAborted = false;
  EXPECT_EQ(0, Run(Options(QEL_FOLDERS_BY_DAY, QEL_OVERWRITE_REPLACE)));
  EXPECT_FALSE(aborted);
  EXPECT_EQ(kReplaceFlags, platform.copyRequests.back().fFlags);
  // Keep-both sends only free names, with the flags of mode 0.
  for (const std::uint32_t overwrite : {QEL_OVERWRITE_SKIP_NOT_OLDER, QEL_OVERWRITE_KEEP_BOTH}) {
    // The count taken beforehand proves that this mode sent a request of its own, so the flags
    // read below are not left over from the previous run. The earlier copies were only recorded,
    // so no file waits at the destination for either mode to skip or number.
    const std::size_t before = platform.copyRequests.size();
    EXPECT_EQ(0, Run(Options(QEL_FOLDERS_BY_DAY, overwrite)));
    ASSERT_EQ(before + 1, platform.copyRequests.size());
    EXPECT_EQ(kAskFlags, platform.copyRequests.back().fFlags);
  }
}

// A host of an older library may set every bit of typeMask: the camera
// types count only once a host has set extras.
TEST_F(TransferRecorded, CameraTypesCountOnceTheHostSetsExtras) {
  card->AddFile(WIDE("a.jpg"));
  card->AddFile(WIDE("b.CR3"));
  platform.RecordShellCopy(0, false);
  // Runs a filtered transfer and returns how many of the two files were collected.
  const auto collected = [&](std::uint32_t typeMask) {
    TransferOptions options = Options();
    options.filterByType = 1;
    options.typeMask = typeMask;
    EXPECT_EQ(0, Run(options));
    return static_cast<CQelMan*>(manager.get())->collector().copyList().size();
  };
  // Before extras are set the raw bit is ignored, which leaves JPG alone: a.jpg is taken and b.CR3
  // is not.
  EXPECT_EQ(1u, collected(QEL_TYPE_JPG | QEL_TYPE_RAW));
  EXPECT_EQ(2u, collected(QEL_TYPE_RAW));  // no known bit: every file, as always
  // The call itself is what counts: null asks for no extras, yet from here on the manager honours
  // the camera types.
  ASSERT_EQ(0, static_cast<CQelMan*>(manager.get())->SetTransferExtras(nullptr));
  // The same masks now give other counts: both bits take both files, and the raw bit alone takes
  // only b.CR3.
  EXPECT_EQ(2u, collected(QEL_TYPE_JPG | QEL_TYPE_RAW));
  EXPECT_EQ(1u, collected(QEL_TYPE_RAW));
}

TEST_F(TransferRecorded, StartsNoCopyWhenNothingIsCollected) {
  platform.RecordShellCopy(0, false);
  EXPECT_EQ(0, Run(Options()));
  card->AddFile(WIDE("a.jpg"));
  // The filter is on with an empty mask, so a.jpg is left out. A mask whose bits name no known
  // type behaves differently and takes every file.
  TransferOptions noTypes = Options();
  noTypes.filterByType = 1;
  const WString missing = destination.Path(WIDE("made"));
  EXPECT_EQ(0, manager->Transfer(window, &noTypes, card->root().c_str(), missing.c_str(), &aborted));
  EXPECT_TRUE(platform.copyRequests.empty());
  EXPECT_TRUE(aborted);  // never written
  // The destination checks ran all the same: the missing folder was made.
  EXPECT_TRUE(destination.Exists(WIDE("made")));
}

TEST_F(TransferRecorded, PassesOnTheFailuresOfChecksAndCollection) {
  card->AddFile(WIDE("a.jpg"));
  platform.RecordShellCopy(0, false);
  // The failures are set up in the order in which Transfer meets them. The probe fails first and
  // is repaired before the next step, as it would otherwise hide the later results.
  platform.RecordWriteProbe(false);
  EXPECT_EQ(QEL_RESULT_DESTINATION_NOT_WRITABLE, Run(Options()));
  platform.probeSucceeds = true;

  // Folders by month need each file's date, so a failed time conversion ends the collection.
  fake.FailFileTimeConversion();
  EXPECT_EQ(QEL_RESULT_NO_FILE_DATE, Run(Options(QEL_FOLDERS_BY_MONTH)));
  // Mirror mode names no folder after a file's date, so the broken conversion does not matter
  // here; the date pattern is still read, and its failure ends the run.
  fake.FailLocale();
  EXPECT_EQ(QEL_RESULT_NO_DATE_PATTERN, Run(Options()));
  EXPECT_EQ(QEL_RESULT_NO_DATE_PATTERN, manager->GetLastResult());

  WString deep;
  // Builds 33 nested folders, deeper than the walk accepts.
  for (int i = 0; i < 33; ++i) deep += WIDE("d/");
  card->AddFolder(deep);
  // Takes over from the fixture's broken fake for the rest of the test; without it the missing
  // date pattern would be reported before the walk reached the deep folders.
  FakeClockAndLocale goodLocale(WIDE("yyyy/MM/dd"), Date(2024, 3, 5));
  EXPECT_EQ(QEL_RESULT_FOLDERS_TOO_DEEP, Run(Options()));
  EXPECT_TRUE(platform.copyRequests.empty());
  EXPECT_TRUE(aborted);
}

// Matches the signature of FindFirstFileW so that it can take its place in the call table. It
// throws a standard exception in place of reporting a Windows error.
HANDLE WINAPI FindFirstThatThrows(LPCWSTR, LPWIN32_FIND_DATAW) { throw std::length_error("list"); }

TEST_F(TransferRecorded, OtherErrorsInsideTheCallGiveMinus1AndStayInside) {
  platform.RecordShellCopy(0, false);
  // The collector's search goes through this table, so the exception rises in the middle of a
  // transfer and has to be turned into a result before it reaches the host.
  platform::api.FindFirstFileW = FindFirstThatThrows;
  EXPECT_EQ(QEL_RESULT_INTERNAL_ERROR, Run(Options()));
  EXPECT_EQ(QEL_RESULT_INTERNAL_ERROR, manager->GetLastResult());
  EXPECT_TRUE(aborted);
}

TEST(Manager, DestinationThatCannotBeMadeGivesMinus11) {
  ManagerPtr manager = NewManager();
  std::unique_ptr<TempTree> card = MakeCardVolume();
  card->AddFile(WIDE("a.jpg"));
  TempTree disk;
  disk.AddFile(WIDE("file"));
  const TransferOptions options = Options();
  bool aborted = true;
  // The parent of the destination is a plain file, so no folder can be created below it.
  EXPECT_EQ(QEL_RESULT_DESTINATION_NOT_WRITABLE,
            manager->Transfer(nullptr, &options, card->root().c_str(),
                              disk.Path(WIDE("file/below")).c_str(), &aborted));
  EXPECT_TRUE(aborted);
}

TEST(Manager, DestinationVolumeThatDoesNotAnswerGivesMinus17) {
  ManagerPtr manager = NewManager();
  RecordingPlatform platform;
  platform.RecordVolumeQueries(true);
  const TransferOptions options = Options();
  bool aborted = false;
#ifdef _WIN32
  // The source answers and only this root stays silent, so the result can come only from the
  // destination's query.
  platform.silentRoot = WIDE("Q:\\");
  const WCHAR* source = WIDE("E:");
  const WString destination = WIDE("Q:\\Photos");
  const std::vector<WString> asked = {WIDE("E:\\"), WIDE("Q:\\")};
#else
  // Linux: the destination's own file system, through its nearest
  // existing folder.
  TempTree disk;
  // Real queries are needed here: the missing Photos folder has to fail by itself before its
  // parent, the silent root, is tried.
  platform.passThroughVolumeQueries = true;
  platform.silentRoot = disk.root();
  const WCHAR* source = WIDE("/");
  const WString destination = disk.Path(WIDE("Photos"));
  // The order matters: the source first, then the destination as named, then its nearest existing
  // parent.
  const std::vector<WString> asked = {WIDE("/"), destination, disk.root()};
#endif
  EXPECT_EQ(QEL_RESULT_DESTINATION_VOLUME_SILENT,
            manager->Transfer(nullptr, &options, source, destination.c_str(), &aborted));
  EXPECT_EQ(QEL_RESULT_DESTINATION_VOLUME_SILENT, manager->GetLastResult());
  EXPECT_EQ(asked, platform.volumeRoots);
}

// A destination inside the card would have the card copied onto itself:
// it is refused before the destination check's probe, the first write.
// The card's folder itself and what lies below it count, however spelt;
// a folder whose name only begins as the card's does not.
TEST(Manager, RefusesADestinationInsideTheCardBeforeWritingAnything) {
  ManagerPtr manager = NewManager();
  FakeClockAndLocale fake{WIDE("yyyy/MM/dd"), Date(2024, 3, 5)};
  RecordingPlatform platform;
  platform.RecordVolumeQueries(true);
  platform.RecordWriteProbe(true);
  platform.RecordShellCopy(0, false);
  const TransferOptions options = Options();
  struct Case {
    WString destination;
    bool inside;
  };
#ifdef _WIN32
  const WString card = WIDE("E:\\");
  TempTree disk;
  // Inside means on the same drive, whatever the letter case, slash direction or long-path prefix.
  // A folder called E on another drive must not be mistaken for drive E.
  const Case cases[] = {
      {WIDE("E:\\"), true},
      {WIDE("E:"), true},
      {WIDE("E:\\Backup"), true},
      {WIDE("e:/backup/2024"), true},
      {WIDE("\\\\?\\E:\\DCIM\\"), true},
      {WIDE("F:\\E\\Backup"), false},
      {disk.Path(WIDE("E")), false},
  };
#else
  TempTree disk;
  disk.AddFile(WIDE("card/DCIM/a.jpg"));
  disk.AddFolder(WIDE("card2"));
  // The link lies beside the card but points into it, so comparing path text alone would let
  // link/backup through.
  const std::string linkTarget = Utf8(disk.Path(WIDE("card/DCIM")));
  ASSERT_EQ(0, symlink(linkTarget.c_str(), Utf8(disk.Path(WIDE("link"))).c_str()));
  const WString card = disk.Path(WIDE("card"));
  // Both where a path ends and what would be created along it count. card/new does not exist, so
  // passing through it would write to the card; card/DCIM does exist, so stepping through it to
  // card2 is allowed. The disk's root contains the card but does not lie inside it.
  const Case cases[] = {
      {card, true},
      {card + WIDE("/"), true},
      {disk.Path(WIDE("card/DCIM")), true},
      {disk.Path(WIDE("card/backup/2024")), true},
      {disk.Path(WIDE("card/DCIM/a.jpg/backup")), true},
      {disk.Path(WIDE("link/backup")), true},  // the link leads into the card
      {disk.Path(WIDE("card2/../card/backup")), true},
      {disk.Path(WIDE("card/new/../backup")), true},
      {disk.Path(WIDE("card/new/../../card2")), true},       // would make card/new
      {disk.Path(WIDE("card2/new/../../card/backup")), true},  // ends in the card once made
      {disk.Path(WIDE("card2")), false},
      {disk.Path(WIDE("card2/backup")), false},
      {disk.Path(WIDE("card/DCIM/../../card2/backup")), false},
      {disk.root(), false},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.destination));
    // One platform serves all cases, so the probes of the previous case have to go before this one
    // is judged.
    platform.probeFolders.clear();
    bool aborted = true;
    const QelTransferResult result =
        manager->Transfer(nullptr, &options, card.c_str(), c.destination.c_str(), &aborted);
    if (c.inside) {
      EXPECT_EQ(QEL_RESULT_DESTINATION_INSIDE_CARD, result);
      EXPECT_EQ(QEL_RESULT_DESTINATION_INSIDE_CARD, manager->GetLastResult());
      EXPECT_TRUE(platform.probeFolders.empty());
      EXPECT_TRUE(aborted);
    } else {
      // Only the refusal is ruled out, not a particular result; the recorded probe shows that the
      // transfer got past the inside check.
      EXPECT_NE(QEL_RESULT_DESTINATION_INSIDE_CARD, result);
      EXPECT_FALSE(platform.probeFolders.empty());
    }
  }
#ifndef _WIN32
  // Nothing was made on the card.
  EXPECT_EQ(std::vector<WString>{WIDE("DCIM")}, disk.List(WIDE("card")));
  // A leftover new or backup folder would show up in these two listings.
  EXPECT_EQ(std::vector<WString>{WIDE("a.jpg")}, disk.List(WIDE("card/DCIM")));
#endif
}

}  // namespace
}  // namespace qel::test
