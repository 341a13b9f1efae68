// The collector: destination paths, type filter, overwrite modes 2 and 3,
// failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "enumeration/correct_file.h"
#include "enumeration/file_system_local.h"
#include "platform/file_ticks.h"
#include "platform/platform_calls.h"
#include "support/fake_clock_and_locale.h"
#include "support/listed_entries.h"
#include "support/ordered_file_system.h"
#include "support/platform_override.h"
#include "support/scripted_file_system.h"
#include "support/temp_tree.h"
#ifndef _WIN32
#include "platform/posix/copy/imported_for_backups.h"
#include "support/posix_path.h"
#endif

namespace qel::test {
namespace {

// Starts from a zeroed struct, so a field no test names stays off. The type filter is one of
// these: it is off here, which lets every file through, while Filtered turns it on and lets the
// mask decide.
TransferOptions Options(std::uint32_t folderMode, bool addToday = false,
                        std::uint32_t overwriteMode = 0) {
  TransferOptions options{};
  options.folderMode = folderMode;
  options.addTodayFolder = addToday ? 1 : 0;
  options.overwriteMode = overwriteMode;
  return options;
}

// Sets the filter switch and the mask separately because they mean different things: with the
// switch on, a mask of 0 collects nothing, whereas with the switch off the mask plays no part in
// these tests.
TransferOptions Filtered(std::uint32_t typeMask) {
  TransferOptions options = Options(QEL_FOLDERS_MIRROR);
  options.filterByType = 1;
  options.typeMask = typeMask;
  return options;
}

// Takes each name from the source side, after the last '/', since the collector writes source
// paths with forward slashes even when the root came with backslashes. The names are sorted
// because a real folder's listing order is not fixed, so this helper cannot show which file was
// placed first; DestinationNames keeps the list's order for that.
std::vector<WString> CollectedNames(const CCorrectFile& collector) {
  std::vector<WString> names;
  for (const CopyEntry& entry : collector.copyList()) {
    names.emplace_back(entry.sourcePath.substr(entry.sourcePath.find_last_of(WIDE('/')) + 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One collector serves a whole test, and many tests call Collect several times on it. Their
// expectations therefore also check that a run keeps nothing of the run before, neither its
// entries nor its taken names.
class Collector : public ::testing::Test {
 protected:
  QelTransferResult Collect(const WString& source, const WString& destination,
                            const TransferOptions& options) {
    // Fresh and zero for each run, so no run here is asked to stop.
    std::int32_t stop = 0;
    return collector.Collect(source, destination, options, fileSystem, &stop);
  }

  // Year-first locale; the transfer runs on 5 March 2024.
  FakeClockAndLocale fake{WIDE("yyyy/MM/dd"), Date(2024, 3, 5)};
  TempTree card;
  CFileSystemLocal fileSystem;
  CCorrectFile collector;
};

// The same file goes through each folder mode in turn. A mirror keeps DCIM\100CARD below the root,
// while the month and day modes drop the card's folders and use the file's own date. The folder of
// the transfer day, 20240305, goes in front of a mirror; by day the option changes nothing, as the
// last two cases expect one path.
TEST_F(Collector, PlacesOneCardFileInEachFolderMode) {
  // Noon UTC on 31 January is 31 January in every zone the tests run in.
  card.AddFile(WIDE("DCIM/100CARD/P0001.JPG"), "jpeg", UtcFileTime(2024, 1, 31, 12));
  const struct {
    TransferOptions options;
    const WCHAR* destination;
  } cases[] = {
      {Options(QEL_FOLDERS_MIRROR), WIDE("C:\\Photos\\DCIM\\100CARD\\P0001.JPG")},
      {Options(QEL_FOLDERS_MIRROR, true), WIDE("C:\\Photos\\20240305\\DCIM\\100CARD\\P0001.JPG")},
      {Options(QEL_FOLDERS_BY_MONTH), WIDE("C:\\Photos\\202401\\P0001.JPG")},
      {Options(QEL_FOLDERS_BY_DAY), WIDE("C:\\Photos\\20240131\\P0001.JPG")},
      {Options(QEL_FOLDERS_BY_DAY, true), WIDE("C:\\Photos\\20240131\\P0001.JPG")},
  };
  for (const auto& c : cases) {
    // Both roots are passed with a trailing separator, yet the expected paths have a single one at
    // the join.
    ASSERT_EQ(0, Collect(card.root() + WIDE("\\"), WIDE("C:\\Photos\\"), c.options));
    ASSERT_EQ(1u, collector.copyList().size());
    EXPECT_EQ(card.root() + WIDE("/DCIM/100CARD/P0001.JPG"), ListedEntries(collector.copyList())[0].sourcePath);
    EXPECT_EQ(c.destination, ListedEntries(collector.copyList())[0].destinationPath);
  }
  // Holds the pattern of the last case, a day-folder run, in the year-first order of the fixture's
  // locale.
  EXPECT_EQ(WIDE("yyyyMMdd"), collector.datePattern());
}

TEST_F(Collector, CleansLongPathPrefixesAndTrailingSeparatorsAndWildcards) {
  card.AddFile(WIDE("a.jpg"));
  // The destination loses its long-path prefix and then its whole tail of separators and
  // wildcards, in whatever mix they come: "\\?\C:\x\/?*" becomes "C:\x". The source loses its
  // prefix and its "\*" likewise.
  ASSERT_EQ(0, Collect(WIDE("\\\\?\\") + card.root() + WIDE("\\*"), WIDE("\\\\?\\C:\\x\\/?*"),
                       Options(QEL_FOLDERS_MIRROR)));
  ASSERT_EQ(1u, collector.copyList().size());
  EXPECT_EQ(card.root() + WIDE("/a.jpg"), ListedEntries(collector.copyList())[0].sourcePath);
  EXPECT_EQ(WIDE("C:\\x\\a.jpg"), ListedEntries(collector.copyList())[0].destinationPath);
  EXPECT_EQ(WIDE("C:\\x"), collector.destinationRoot());

  // A drive root is the edge case of trimming. "C:\" must give "C:\a.jpg": without the separator,
  // "C:a.jpg" would mean the drive's current folder, and a second one would spoil the path.
  ASSERT_EQ(0, Collect(card.root(), WIDE("C:\\"), Options(QEL_FOLDERS_MIRROR)));
  EXPECT_EQ(WIDE("C:\\a.jpg"), ListedEntries(collector.copyList())[0].destinationPath);
}

// Extensions match whole and without regard to case: the JPG bit takes photo.jpg but not
// photo.jpeg, which has its own bit. An unknown bit next to a known one is ignored, so TIF with
// 0x400 still selects just scan.TIF.
TEST_F(Collector, TypeMaskSelectsExtensions) {
  for (const WCHAR* name : {WIDE("photo.jpg"), WIDE("photo.jpeg"), WIDE("scan.TIF"),
                            WIDE("doc.pdf"), WIDE("notes.txt")}) {
    card.AddFile(name);
  }
  const struct {
    std::uint32_t mask;
    std::vector<WString> names;
  } cases[] = {
      {QEL_TYPE_JPG, {WIDE("photo.jpg")}},
      {QEL_TYPE_JPEG | QEL_TYPE_PDF, {WIDE("doc.pdf"), WIDE("photo.jpeg")}},
      {QEL_TYPE_TIF | 0x400, {WIDE("scan.TIF")}},
      // Only bits outside the table: no filter at all.
      {0x40, {WIDE("doc.pdf"), WIDE("notes.txt"), WIDE("photo.jpeg"), WIDE("photo.jpg"),
              WIDE("scan.TIF")}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(0, Collect(card.root(), WIDE("C:\\out"), Filtered(c.mask)));
    EXPECT_EQ(c.names, CollectedNames(collector)) << c.mask;
  }
}

TEST_F(Collector, EmptyTypeMaskCollectsNothingAndNeedsNoLocale) {
  card.AddFile(WIDE("photo.jpg"));
  // Fills the list first, so that the empty list further down shows the second run cleared it.
  ASSERT_EQ(0, Collect(card.root(), WIDE("C:\\out"), Options(QEL_FOLDERS_MIRROR)));
  ASSERT_EQ(1u, collector.copyList().size());
  fake.FailLocale();
  // With the locale failing, a mirror run that reached the date pattern would return
  // QEL_RESULT_NO_DATE_PATTERN. The 0 shows that an empty mask ends the run before that point, as
  // a success with nothing to copy.
  EXPECT_EQ(0, Collect(card.root(), WIDE("C:\\out"), Filtered(0)));
  EXPECT_TRUE(collector.copyList().empty());
}

TEST(BuildExtensionList, AppendsInBitOrderWithTheFirstEightTypesFirst) {
  std::vector<WString> extensions;
  CCorrectFile::BuildExtensionList(0xFFFFFFFF, extensions);
  const std::vector<WString> firstEight = {WIDE("BMP"), WIDE("PNG"), WIDE("JPG"), WIDE("JPEG"),
                                           WIDE("TIF"), WIDE("TIFF"), WIDE("PDF"), WIDE("XPS")};
  ASSERT_LT(firstEight.size(), extensions.size());
  EXPECT_EQ(firstEight, std::vector<WString>(extensions.begin(), extensions.begin() + 8));
  std::vector<WString> cameraTypes;
  CCorrectFile::BuildExtensionList(QEL_TYPE_RAW | QEL_TYPE_VIDEO | QEL_TYPE_HEIF, cameraTypes);
  EXPECT_EQ(std::vector<WString>(extensions.begin() + 8, extensions.end()), cameraTypes);
}

TEST_F(Collector, CameraTypesCountUnlessLimitedToTheFirstEight) {
  for (const WCHAR* name : {WIDE("photo.jpg"), WIDE("IMG_0001.CR3"), WIDE("clip.Mp4"),
                            WIDE("IMG_0002.Heic"), WIDE("notes.txt")}) {
    card.AddFile(name);
  }
  const struct {
    bool firstTypesOnly;
    std::uint32_t mask;
    std::vector<WString> names;
  } cases[] = {
      {false, QEL_TYPE_RAW | QEL_TYPE_JPG, {WIDE("IMG_0001.CR3"), WIDE("photo.jpg")}},
      {false, QEL_TYPE_VIDEO | QEL_TYPE_HEIF, {WIDE("IMG_0002.Heic"), WIDE("clip.Mp4")}},
      {true, QEL_TYPE_RAW | QEL_TYPE_JPG, {WIDE("photo.jpg")}},
      // No bit of the first eight: every file, as always.
      {true, QEL_TYPE_RAW,
       {WIDE("IMG_0001.CR3"), WIDE("IMG_0002.Heic"), WIDE("clip.Mp4"), WIDE("notes.txt"),
        WIDE("photo.jpg")}},
  };
  for (const auto& c : cases) {
    collector.SetFirstTypesOnly(c.firstTypesOnly);
    ASSERT_EQ(0, Collect(card.root(), WIDE("C:\\out"), Filtered(c.mask)));
    EXPECT_EQ(c.names, CollectedNames(collector)) << c.mask << " " << c.firstTypesOnly;
  }
}

QelTransferExtras FolderNames(std::uint32_t folderNames) {
  return {sizeof(QelTransferExtras), QEL_DATE_MODIFIED, folderNames, QEL_SIDECARS_APART};
}

// Each folder mode under each naming, over a new year and a leap day; the
// transfer runs on 5 March 2024 in a year-first locale.
TEST_F(Collector, NamesDateFoldersAsAsked) {
  const TransferOptions day = Options(QEL_FOLDERS_BY_DAY);
  const TransferOptions month = Options(QEL_FOLDERS_BY_MONTH);
  const TransferOptions today = Options(QEL_FOLDERS_MIRROR, true);
  const struct {
    TransferOptions options;
    std::uint32_t names;
    SYSTEMTIME date;
    const WCHAR* folder;
  } cases[] = {
      {day, QEL_FOLDER_NAMES_LOCALE, Date(2023, 12, 31), WIDE("20231231")},
      {month, QEL_FOLDER_NAMES_LOCALE, Date(2024, 2, 29), WIDE("202402")},
      {today, QEL_FOLDER_NAMES_LOCALE, Date(2023, 12, 31), WIDE("20240305")},
      {day, QEL_FOLDER_NAMES_ISO, Date(2023, 12, 31), WIDE("2023-12-31")},
      {day, QEL_FOLDER_NAMES_ISO, Date(2024, 1, 1), WIDE("2024-01-01")},
      {day, QEL_FOLDER_NAMES_ISO, Date(2024, 2, 29), WIDE("2024-02-29")},
      {month, QEL_FOLDER_NAMES_ISO, Date(2024, 2, 29), WIDE("2024-02")},
      {today, QEL_FOLDER_NAMES_ISO, Date(2023, 12, 31), WIDE("2024-03-05")},
      {day, QEL_FOLDER_NAMES_YEAR, Date(2023, 12, 31), WIDE("2023\\2023-12-31")},
      {day, QEL_FOLDER_NAMES_YEAR, Date(2024, 2, 29), WIDE("2024\\2024-02-29")},
      {month, QEL_FOLDER_NAMES_YEAR, Date(2023, 12, 31), WIDE("2023\\2023-12")},
      {month, QEL_FOLDER_NAMES_YEAR, Date(2024, 1, 1), WIDE("2024\\2024-01")},
      {today, QEL_FOLDER_NAMES_YEAR, Date(2023, 12, 31), WIDE("2024\\2024-03-05")},
  };
  for (const auto& c : cases) {
    TempTree oneFile;
    // Noon UTC is the same day in every zone the tests run in.
    oneFile.AddFile(WIDE("P0001.JPG"), "jpeg",
                    UtcFileTime(c.date.wYear, c.date.wMonth, c.date.wDay, 12));
    collector.SetExtras(FolderNames(c.names));
    ASSERT_EQ(0, Collect(oneFile.root(), WIDE("C:\\Photos"), c.options)) << Utf8(c.folder);
    ASSERT_EQ(1u, collector.copyList().size());
    EXPECT_EQ(WString(WIDE("C:\\Photos\\")) + c.folder + WIDE("\\P0001.JPG"),
              ListedEntries(collector.copyList())[0].destinationPath);
  }
}

TEST_F(Collector, CardOfTwoYearsLandsInAFolderForEach) {
  card.AddFile(WIDE("DCIM/IMG_0001.JPG"), "a", UtcFileTime(2023, 12, 31, 12));
  card.AddFile(WIDE("DCIM/IMG_0002.JPG"), "b", UtcFileTime(2024, 1, 1, 12));
  collector.SetExtras(FolderNames(QEL_FOLDER_NAMES_YEAR));
  ASSERT_EQ(0, Collect(card.root(), WIDE("C:\\out"), Options(QEL_FOLDERS_BY_DAY)));
  std::vector<WString> destinations;
  for (const CopyEntry& entry : ListedEntries(collector.copyList())) {
    destinations.emplace_back(entry.destinationPath);
  }
  std::sort(destinations.begin(), destinations.end());
  EXPECT_EQ((std::vector<WString>{WIDE("C:\\out\\2023\\2023-12-31\\IMG_0001.JPG"),
                                  WIDE("C:\\out\\2024\\2024-01-01\\IMG_0002.JPG")}),
            destinations);
}

int WINAPI FailingGetDateFormatW(LCID, DWORD, const SYSTEMTIME*, LPCWSTR, LPWSTR, int) { return 0; }

// ISO names need neither a date format nor the date formatter of the
// locale; its own names still do.
TEST_F(Collector, IsoNamesNeedNoLocale) {
  card.AddFile(WIDE("photo.jpg"), "jpeg", UtcFileTime(2024, 1, 31, 12));
  fake.FailLocale();
  PlatformOverride noFormatter;
  noFormatter->GetDateFormatW = FailingGetDateFormatW;
  for (const std::uint32_t names : {QEL_FOLDER_NAMES_ISO, QEL_FOLDER_NAMES_YEAR}) {
    collector.SetExtras(FolderNames(names));
    for (const std::uint32_t mode :
         {QEL_FOLDERS_MIRROR, QEL_FOLDERS_BY_MONTH, QEL_FOLDERS_BY_DAY}) {
      EXPECT_EQ(0, Collect(card.root(), WIDE("C:\\out"), Options(mode, true))) << names << mode;
      EXPECT_EQ(1u, collector.copyList().size());
    }
  }
  collector.SetExtras(FolderNames(QEL_FOLDER_NAMES_LOCALE));
  EXPECT_EQ(QEL_RESULT_NO_DATE_PATTERN,
            Collect(card.root(), WIDE("C:\\out"), Options(QEL_FOLDERS_BY_DAY)));
}

TEST_F(Collector, NoDatePatternOrTodayGivesMinus14InEveryMode) {
  card.AddFile(WIDE("photo.jpg"));
  // A successful run comes first, so that the checks for an empty list and an empty destination
  // root below would catch anything left over from it.
  ASSERT_EQ(0, Collect(card.root(), WIDE("C:\\out"), Options(QEL_FOLDERS_MIRROR)));
  ASSERT_FALSE(collector.copyList().empty());
  for (std::uint32_t mode : {QEL_FOLDERS_MIRROR, QEL_FOLDERS_BY_MONTH, QEL_FOLDERS_BY_DAY}) {
    // Three causes lead to one result: a today that cannot be formatted (30 February), a locale
    // that cannot be read, and a short-date format without day, month or year. The mirror mode is
    // included although it has no today folder here, because the pattern and today's text are
    // needed before any mode is looked at.
    FakeClockAndLocale badToday(WIDE("yyyy/MM/dd"), Date(2024, 2, 30));
    EXPECT_EQ(QEL_RESULT_NO_DATE_PATTERN, Collect(card.root(), WIDE("C:\\out"), Options(mode)));
    EXPECT_TRUE(collector.copyList().empty());
    EXPECT_TRUE(collector.destinationRoot().empty());
    badToday.FailLocale();
    EXPECT_EQ(QEL_RESULT_NO_DATE_PATTERN, Collect(card.root(), WIDE("C:\\out"), Options(mode)));
    FakeClockAndLocale noDateFields(WIDE("HH:mm"), Date(2024, 3, 5));
    EXPECT_EQ(QEL_RESULT_NO_DATE_PATTERN, Collect(card.root(), WIDE("C:\\out"), Options(mode)));
  }
}

TEST_F(Collector, FileWithoutDateStopsDateModesOnly) {
  card.AddFile(WIDE("photo.jpg"));
  // From here no file time can be turned into a date. The day mode gives up the whole collection
  // and leaves an empty list, not a partial one; the mirror never needs a file's date and still
  // collects the photo.
  fake.FailFileTimeConversion();
  EXPECT_EQ(QEL_RESULT_NO_FILE_DATE, Collect(card.root(), WIDE("C:\\out"), Options(QEL_FOLDERS_BY_DAY)));
  EXPECT_TRUE(collector.copyList().empty());
  EXPECT_EQ(0, Collect(card.root(), WIDE("C:\\out"), Options(QEL_FOLDERS_MIRROR)));
  EXPECT_EQ(1u, collector.copyList().size());
}

// Keeps the order of the copy list, unlike CollectedNames, because the numbering tests depend on
// which file came first and which was given a number.
std::vector<WString> DestinationNames(const CCorrectFile& collector) {
  std::vector<WString> names;
  for (const CopyEntry& entry : collector.copyList()) {
    names.emplace_back(entry.destinationPath.substr(entry.destinationPath.find_last_of(WIDE("\\")) + 1));
  }
  return names;
}

// Card files that would meet at one destination, compared as Windows
// compares names, each get their own: the later ones in walk order
// numbered.
TEST_F(Collector, CardFilesThatMeetAtOneDestinationGetNumberedNames) {
  ScriptedFileSystem scripted;
  // One file per folder, so that names which never meet on the card meet once the date modes drop
  // the folders. The entries are given no times, which puts them all in the same date folder.
  const std::vector<std::pair<const WCHAR*, const WCHAR*>> files = {
      {WIDE("A"), WIDE("IMG_0001.JPG")},       {WIDE("B"), WIDE("IMG_0001.JPG")},
      {WIDE("C"), WIDE("img_0001.jpg")},       {WIDE("D"), WIDE("IMG_0001 (2).JPG")},
      {WIDE("E"), WIDE(".jpg")},               {WIDE("F"), WIDE(".jpg")},
      {WIDE("G"), WIDE("\u00C9T\u00C9.jpg")}, {WIDE("H"), WIDE("\u00E9t\u00E9.JPG")},
  };
  for (const auto& [folder, name] : files) {
    scripted.listings[WIDE("E:/*")].push_back({folder, true});
    scripted.listings[WString(WIDE("E:/")) + folder + WIDE("/*")] = {{name}};
  }
  for (const std::uint32_t mode : {QEL_FOLDERS_BY_DAY, QEL_FOLDERS_BY_MONTH}) {
    std::int32_t stop = 0;
    ASSERT_EQ(0, collector.Collect(WIDE("E:"), WIDE("C:\\out"), Options(mode), scripted, &stop));
    // A keeps its name and B takes (2). C meets both without regard to case and takes (3), in its
    // own spelling. D's own name is the one B was given, so a number is added to it: "IMG_0001 (2)
    // (2).JPG". The leading dot of ".jpg" starts no extension, so F's number goes at the end. G
    // and H show that case is ignored beyond ASCII too.
    EXPECT_EQ((std::vector<WString>{WIDE("IMG_0001.JPG"), WIDE("IMG_0001 (2).JPG"),
                                    WIDE("img_0001 (3).jpg"), WIDE("IMG_0001 (2) (2).JPG"),
                                    WIDE(".jpg"), WIDE(".jpg (2)"), WIDE("\u00C9T\u00C9.jpg"),
                                    WIDE("\u00E9t\u00E9 (2).JPG")}),
              DestinationNames(collector));
  }
  // A mirror meets only by case.
  std::int32_t stop = 0;
  // Puts a second spelling into folder A itself, since a mirror keeps A to H apart. The walk lists
  // A's files first, so the new file is entry 1 of the list.
  scripted.listings[WIDE("E:/A/*")].push_back({WIDE("img_0001.JPG")});
  ASSERT_EQ(0, collector.Collect(WIDE("E:"), WIDE("C:\\out"), Options(QEL_FOLDERS_MIRROR),
                                 scripted, &stop));
  EXPECT_EQ(WIDE("C:\\out\\A\\img_0001 (2).JPG"), ListedEntries(collector.copyList())[1].destinationPath);
}

// A name left out by overwrite mode 2 stays taken, so an unchanged card
// imported again maps to the same names and copies nothing.
TEST_F(Collector, NamesLeftOutByMode2StayTaken) {
  TempTree destination;
  const FILETIME day = UtcFileTime(2024, 1, 31, 12);
  card.AddFile(WIDE("A/IMG_0001.JPG"), "a", day);
  card.AddFile(WIDE("B/IMG_0001.JPG"), "b", day);
  const TransferOptions options = Options(QEL_FOLDERS_BY_DAY, false, QEL_OVERWRITE_SKIP_NOT_OLDER);
  ASSERT_EQ(0, Collect(card.root(), destination.root(), options));
  EXPECT_EQ((std::vector<WString>{WIDE("IMG_0001.JPG"), WIDE("IMG_0001 (2).JPG")}),
            DestinationNames(collector));
  // Stands in for a first import that got as far as one file. If the name left out here were free
  // again, the other card file would map to IMG_0001.JPG as well, be found not older than what is
  // there, and never be copied.
  destination.AddFile(WIDE("20240131/IMG_0001.JPG"), "a", day);
  ASSERT_EQ(0, Collect(card.root(), destination.root(), options));
  EXPECT_EQ(std::vector<WString>{WIDE("IMG_0001 (2).JPG")}, DestinationNames(collector));
  destination.AddFile(WIDE("20240131/IMG_0001 (2).JPG"), "b", day);
  ASSERT_EQ(0, Collect(card.root(), destination.root(), options));
  EXPECT_TRUE(collector.copyList().empty());
}

// The destination below the card is never walked, so a second import does
// not take in what the first one sorted.
TEST_F(Collector, DoesNotWalkADestinationInsideTheCard) {
  card.AddFile(WIDE("DCIM/a.jpg"));
  // Has the name the day mode would give a sorted copy. Were the Sorted folder walked, a.jpg would
  // be listed twice.
  card.AddFile(WIDE("Sorted/20240131/a.jpg"));
  for (const std::uint32_t mode : {QEL_FOLDERS_MIRROR, QEL_FOLDERS_BY_DAY}) {
    ASSERT_EQ(0, Collect(card.root(), card.Path(WIDE("Sorted")), Options(mode)));
    EXPECT_EQ(std::vector<WString>{WIDE("a.jpg")}, CollectedNames(collector));
  }
#ifdef _WIN32
  // Other spellings of the same folder.
  ASSERT_EQ(0, Collect(card.root(), card.root() + WIDE("\\sorted\\"), Options(QEL_FOLDERS_MIRROR)));
  EXPECT_EQ(std::vector<WString>{WIDE("a.jpg")}, CollectedNames(collector));
#endif
}

TEST_F(Collector, OverwriteMode2SkipsDestinationsThatAreNotOlder) {
  TempTree destination;
  const FILETIME cardTime = UtcFileTime(2024, 1, 31, 12);
  const FILETIME older = UtcFileTime(2024, 1, 30, 12);
  const FILETIME newer = UtcFileTime(2024, 2, 1, 12);
  for (const WCHAR* name : {WIDE("same.jpg"), WIDE("older.jpg"), WIDE("newer.jpg"),
                            WIDE("missing.jpg"), WIDE("folder.jpg"), WIDE("empty.jpg")}) {
    card.AddFile(name, "card", cardTime);
  }
  destination.AddFile(WIDE("same.jpg"), "other", cardTime);
  destination.AddFile(WIDE("older.jpg"), "other", older);
  destination.AddFile(WIDE("newer.jpg"), "other", newer);
  destination.AddFolder(WIDE("folder.jpg"));
  destination.SetLastWriteTime(WIDE("folder.jpg"), newer);
  // What a killed copy leaves under a claimed name: never newer than the card file.
  destination.AddFile(WIDE("empty.jpg"), "", newer);

  ASSERT_EQ(0, Collect(card.root(), destination.root(),
                       Options(QEL_FOLDERS_MIRROR, false, QEL_OVERWRITE_SKIP_NOT_OLDER)));
  EXPECT_EQ((std::vector<WString>{WIDE("empty.jpg"), WIDE("missing.jpg"), WIDE("older.jpg")}),
            CollectedNames(collector));

  // Modes 0 and 1 collect everything and leave conflicts to the copy.
  for (std::uint32_t mode : {QEL_OVERWRITE_ASK, QEL_OVERWRITE_REPLACE}) {
    ASSERT_EQ(0, Collect(card.root(), destination.root(), Options(QEL_FOLDERS_MIRROR, false, mode)));
    EXPECT_EQ(6u, collector.copyList().size());
  }
}

// What may hold a destination name before a keep-both import.
enum class Held { kNothing, kSame, kSameToTwoSecondsDown, kSameToTwoSecondsUp, kOther,
                  kOtherTime, kFolder, kLookAlike, kEmpty, kEmptyPlaceholder };

// The card file of the keep-both cases: 4 bytes, last written at an odd
// second and a half, which FAT keeps as the even second before or after.
FILETIME CardTime() { return FileTimeFromTicks(TicksOf(UtcFileTime(2024, 1, 31, 12, 0, 1)) + kTicksPerSecond / 2); }
// Shifts in signed arithmetic, because the cases move times back as well as forward. Ticks of a
// 2024 date are far below the signed limit, so the casts lose nothing.
FILETIME Shifted(FILETIME time, std::int64_t ticks) {
  return FileTimeFromTicks(static_cast<std::uint64_t>(static_cast<std::int64_t>(TicksOf(time)) + ticks));
}

void Hold(const TempTree& destination, const WCHAR* name, Held held) {
  const FILETIME card = CardTime();
  switch (held) {
    case Held::kNothing: break;
    case Held::kSame: destination.AddFile(name, "card", card); break;
    case Held::kSameToTwoSecondsDown:
      destination.AddFile(name, "card", Shifted(card, -3 * kTicksPerSecond / 2));
      break;
    case Held::kSameToTwoSecondsUp: destination.AddFile(name, "card", Shifted(card, kTicksPerSecond / 2)); break;
    case Held::kOther: destination.AddFile(name, "other", card); break;
    case Held::kOtherTime: destination.AddFile(name, "card", Shifted(card, 3 * kTicksPerSecond)); break;
    case Held::kFolder: destination.AddFolder(name); break;
    // The card file's size and time, other bytes.
    case Held::kLookAlike: destination.AddFile(name, "cord", card); break;
    // What a copy killed on FAT or exFAT leaves under the name it claimed:
    // empty, dated now or as the claim dates it.
    case Held::kEmpty: destination.AddFile(name, "", Shifted(card, 3 * kTicksPerSecond)); break;
    case Held::kEmptyPlaceholder: destination.AddFile(name, "", UtcFileTime(1980, 1, 2, 0)); break;
  }
}

TEST_F(Collector, KeepBothLeavesOutTheSameFileAndNumbersTheCardFileBesideAnother) {
  constexpr std::uint64_t kFat = 2 * kTicksPerSecond;
  card.AddFile(WIDE("IMG_0001.JPG"), "card", CardTime());
  const struct {
    Held plain;
    Held second;  // what holds "IMG_0001 (2).JPG"
    std::uint64_t timeStep;
    const WCHAR* collectedAs;  // null: left out as already there
  } cases[] = {
      {Held::kNothing, Held::kNothing, 1, WIDE("IMG_0001.JPG")},
      {Held::kSame, Held::kNothing, 1, nullptr},
      {Held::kOther, Held::kNothing, 1, WIDE("IMG_0001 (2).JPG")},
      {Held::kOther, Held::kOther, 1, WIDE("IMG_0001 (3).JPG")},
      {Held::kOther, Held::kSame, 1, nullptr},
      {Held::kOtherTime, Held::kNothing, 1, WIDE("IMG_0001 (2).JPG")},
      {Held::kFolder, Held::kNothing, 1, WIDE("IMG_0001 (2).JPG")},
      // FAT keeps the time truncated or rounded to two seconds.
      {Held::kSameToTwoSecondsDown, Held::kNothing, kFat, nullptr},
      {Held::kSameToTwoSecondsUp, Held::kNothing, kFat, nullptr},
      {Held::kOtherTime, Held::kNothing, kFat, WIDE("IMG_0001 (2).JPG")},
      // Where times are kept exactly, a time 1.5 s off is another file's.
      {Held::kSameToTwoSecondsDown, Held::kNothing, 1, WIDE("IMG_0001 (2).JPG")},
      // Size and time alone cannot tell a look-alike.
      {Held::kLookAlike, Held::kNothing, 1, nullptr},
      // An empty file is no photo to keep beside the card file: its name
      // is the card file's, and the copy replaces it.
      {Held::kEmpty, Held::kNothing, 1, WIDE("IMG_0001.JPG")},
      {Held::kEmptyPlaceholder, Held::kNothing, kFat, WIDE("IMG_0001.JPG")},
      {Held::kOther, Held::kEmpty, 1, WIDE("IMG_0001 (2).JPG")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    TempTree destination;
    Hold(destination, WIDE("IMG_0001.JPG"), c.plain);
    Hold(destination, WIDE("IMG_0001 (2).JPG"), c.second);
    collector.SetDestinationVolume(DestinationVolume{c.timeStep, false});
    ASSERT_EQ(0, Collect(card.root(), destination.root(),
                         Options(QEL_FOLDERS_MIRROR, false, QEL_OVERWRITE_KEEP_BOTH)));
    if (c.collectedAs == nullptr) {
      EXPECT_TRUE(collector.copyList().empty());
    } else {
      EXPECT_EQ(std::vector<WString>{c.collectedAs}, DestinationNames(collector));
    }
  }
}

#ifndef _WIN32
// What the collection told the host.
struct ToldNotice {
  std::uint32_t kind;
  std::string destination;
  bool verified;
};
std::vector<ToldNotice> told;

void RecordNotice(void*, const QelNotice* notice) {
  told.push_back({notice->kind, PosixPath(notice->otherPath), notice->verified == QEL_VERIFIED});
}

// Where the host has the files left out compared (a verified import), the
// same file means the same bytes: a look-alike holds another file, and the
// card file is numbered beside it, or found under the number an earlier
// import gave it.
TEST_F(Collector, KeepBothTellsALookAlikeByItsBytesWhereTheHostComparesThem) {
  card.AddFile(WIDE("IMG_0001.JPG"), "card", CardTime());
  const struct {
    Held plain;
    Held second;  // what holds "IMG_0001 (2).JPG"
    const WCHAR* collectedAs;  // null: left out as already there
    const WCHAR* alreadyAt;    // where it was left out
  } cases[] = {
      {Held::kLookAlike, Held::kNothing, WIDE("IMG_0001 (2).JPG"), nullptr},
      {Held::kLookAlike, Held::kLookAlike, WIDE("IMG_0001 (3).JPG"), nullptr},
      {Held::kLookAlike, Held::kSame, nullptr, WIDE("IMG_0001 (2).JPG")},
      {Held::kSame, Held::kNothing, nullptr, WIDE("IMG_0001.JPG")},
  };
  QelCopyHandlers handlers{};
  handlers.notice = RecordNotice;
  QelSetCopyHandlers(&handlers);
  QelCopyOptions compare{};
  compare.compareExisting = 1;
  ASSERT_EQ(QEL_RESULT_OK, QelSetCopyOptions(&compare));
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    told.clear();
    TempTree destination;
    Hold(destination, WIDE("IMG_0001.JPG"), c.plain);
    Hold(destination, WIDE("IMG_0001 (2).JPG"), c.second);
    ASSERT_EQ(0, Collect(card.root(), destination.root(),
                         Options(QEL_FOLDERS_MIRROR, false, QEL_OVERWRITE_KEEP_BOTH)));
    if (c.collectedAs != nullptr) {
      EXPECT_EQ(std::vector<WString>{c.collectedAs}, DestinationNames(collector));
      ASSERT_EQ(1u, told.size());
      EXPECT_EQ(QEL_NOTICE_RENAMED, told[0].kind);
    } else {
      EXPECT_TRUE(collector.copyList().empty());
      // Told once, where it is, with the comparison that proved it.
      ASSERT_EQ(1u, told.size());
      EXPECT_EQ(QEL_NOTICE_ALREADY_IMPORTED, told[0].kind);
      EXPECT_EQ(PosixPath(destination.Path(c.alreadyAt)), told[0].destination);
      EXPECT_TRUE(told[0].verified);
    }
  }
  QelSetCopyOptions(nullptr);
  QelSetCopyHandlers(nullptr);
}

// Where the host has backups, a card file imported already still goes to
// the copy, under the name it was found at, so that a backup added since
// gets it; the copy is told to keep it (imported_for_backups.h), and the
// host hears no notice of it. A look-alike is still another file.
TEST_F(Collector, KeepBothHandsAFileImportedAlreadyToTheCopyWhereTheHostHasBackups) {
  card.AddFile(WIDE("IMG_0001.JPG"), "card", CardTime());
  const struct {
    bool compare;  // compareExisting
    Held plain;
    Held second;  // what holds "IMG_0001 (2).JPG"
    const WCHAR* collectedAs;
    bool imported;  // found there already, rather than a new name
  } cases[] = {
      {false, Held::kSame, Held::kNothing, WIDE("IMG_0001.JPG"), true},
      {true, Held::kSame, Held::kNothing, WIDE("IMG_0001.JPG"), true},
      {true, Held::kLookAlike, Held::kSame, WIDE("IMG_0001 (2).JPG"), true},
      {true, Held::kLookAlike, Held::kNothing, WIDE("IMG_0001 (2).JPG"), false},
      // Size and time alone cannot tell a look-alike.
      {false, Held::kLookAlike, Held::kNothing, WIDE("IMG_0001.JPG"), true},
      {false, Held::kNothing, Held::kNothing, WIDE("IMG_0001.JPG"), false},
  };
  QelCopyHandlers handlers{};
  handlers.notice = RecordNotice;
  QelSetCopyHandlers(&handlers);
  const TempTree backup;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    told.clear();
    TempTree destination;
    Hold(destination, WIDE("IMG_0001.JPG"), c.plain);
    Hold(destination, WIDE("IMG_0001 (2).JPG"), c.second);
    const QelChar* backups[] = {backup.root().c_str()};
    QelCopyOptions options{};
    options.compareExisting = c.compare ? 1 : 0;
    options.mainRoot = destination.root().c_str();
    options.backupRoots = backups;
    options.backupRootCount = 1;
    ASSERT_EQ(QEL_RESULT_OK, QelSetCopyOptions(&options));
    ASSERT_EQ(0, Collect(card.root(), destination.root(),
                         Options(QEL_FOLDERS_MIRROR, false, QEL_OVERWRITE_KEEP_BOTH)));
    EXPECT_EQ(std::vector<WString>{c.collectedAs}, DestinationNames(collector));
    const std::string collected = PosixPath(destination.Path(c.collectedAs));
    EXPECT_EQ(c.imported, posix::ImportedForBackups(collected));
    const bool renamed = !c.imported && c.plain != Held::kNothing;
    ASSERT_EQ(renamed ? 1u : 0u, told.size());
    if (renamed) {
      EXPECT_EQ(QEL_NOTICE_RENAMED, told[0].kind);
    }
  }
  QelSetCopyOptions(nullptr);
  QelSetCopyHandlers(nullptr);
}
#endif

// A destination folder a probe found missing holds nothing for the rest
// of the collection; every other folder is still probed.
TEST_F(Collector, KeepBothKnowsAMissingFolderFromTheOthers) {
  card.AddFile(WIDE("NEW/IMG_0001.JPG"), "card", CardTime());
  card.AddFile(WIDE("NEW/IMG_0002.JPG"), "card", CardTime());
  card.AddFile(WIDE("OLD/IMG_0001.JPG"), "card", CardTime());
  card.AddFile(WIDE("OLD/IMG_0002.JPG"), "card", CardTime());
  TempTree destination;
  Hold(destination, WIDE("OLD/IMG_0001.JPG"), Held::kSame);
  Hold(destination, WIDE("OLD/IMG_0002.JPG"), Held::kOther);
  const TransferOptions options = Options(QEL_FOLDERS_MIRROR, false, QEL_OVERWRITE_KEEP_BOTH);
  std::int32_t stop = 0;
  // Runs both ways round so that the missing NEW is met before OLD once and after it once. If what
  // was learnt about NEW were applied to OLD, IMG_0001.JPG there would be copied again and
  // IMG_0002.JPG would be planned onto the different file already holding that name.
  for (const bool backwards : {false, true}) {
    SCOPED_TRACE(backwards);
    OrderedFileSystem listing(backwards);
    ASSERT_EQ(0, collector.Collect(card.root(), destination.root(), options, listing, &stop));
    std::vector<WString> planned;
    for (const CopyEntry& entry : collector.copyList()) {
      // Cuts off the root and its separator but keeps the folder, as the same file names occur in
      // both folders.
      planned.emplace_back(entry.destinationPath.substr(destination.root().size() + 1));
    }
    std::sort(planned.begin(), planned.end());
    EXPECT_EQ((std::vector<WString>{WIDE("NEW\\IMG_0001.JPG"), WIDE("NEW\\IMG_0002.JPG"),
                                    WIDE("OLD\\IMG_0002 (2).JPG")}),
              planned);
  }
}

// What the collector's probes rely on, here as on Windows: a name not
// found in a folder that is there, and one whose folder is not there,
// fail with two errors.
TEST(DestinationProbe, TellsAMissingFolderFromAMissingName) {
  TempTree destination;
  destination.AddFile(WIDE("day/IMG_0001.JPG"));
  const struct {
    const WCHAR* name;
    DWORD error;
  } cases[] = {
      {WIDE("day/IMG_0002.JPG"), ERROR_FILE_NOT_FOUND},
      {WIDE("night/IMG_0001.JPG"), ERROR_PATH_NOT_FOUND},
      {WIDE("night/deeper/IMG_0001.JPG"), ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    WIN32_FIND_DATAW record{};
    // The last error is read directly after the failed search, since another platform call in
    // between could replace it. A folder missing at any depth gives the path error, as the
    // "night/deeper" case shows.
    EXPECT_EQ(INVALID_HANDLE_VALUE, platform::api.FindFirstFileW(destination.Path(c.name).c_str(), &record))
        << Utf8(c.name);
    EXPECT_EQ(c.error, platform::api.GetLastError()) << Utf8(c.name);
  }
}

// Two card folders of same-named files, imported with the folders listed
// in one order and then again in the other (as two systems list them):
// the second import finds every file under the name the first gave it.
TEST_F(Collector, KeepBothFindsEveryFileAgainInAnyListingOrder) {
  const FILETIME day = UtcFileTime(2024, 1, 31, 12);
  // The three files share a name and a time but differ in length (5, 7 and 8 bytes), so a later
  // run can tell which destination file belongs to which card file.
  card.AddFile(WIDE("DCIM/100CARD/IMG_0001.JPG"), "first", day);
  card.AddFile(WIDE("DCIM/101CARD/IMG_0001.JPG"), "second!", day);
  card.AddFile(WIDE("DCIM/102CARD/IMG_0001.JPG"), "third!!!", day);
  TempTree destination;
  const TransferOptions options = Options(QEL_FOLDERS_BY_DAY, false, QEL_OVERWRITE_KEEP_BOTH);
  std::int32_t stop = 0;
  OrderedFileSystem forwards(false);
  ASSERT_EQ(0, collector.Collect(card.root(), destination.root(), options, forwards, &stop));
  ASSERT_EQ(3u, collector.copyList().size());
  // Carries out the planned copies by hand: each card file's content goes to the day folder under
  // the name the collector chose, with the original time, as a finished import would leave it.
  for (const CopyEntry& entry : collector.copyList()) {
    const WString name(entry.destinationPath.substr(entry.destinationPath.find_last_of(WIDE("\\")) + 1));
    const WString cardFile(entry.sourcePath.substr(card.root().size() + 1));
    destination.AddFile(WIDE("20240131/") + name, card.Read(cardFile), day);
  }
  OrderedFileSystem backwards(true);
  // Now 102CARD comes first. Its file finds the 5-byte and 7-byte files under the plain name and
  // (2), then itself under (3), and is left out. Numbers given by walk order alone would have
  // offered it the plain name and copied everything again.
  ASSERT_EQ(0, collector.Collect(card.root(), destination.root(), options, backwards, &stop));
  EXPECT_TRUE(collector.copyList().empty());

  // A new file of that name on the card, listed first, takes the next
  // free name and leaves the others where they are.
  card.AddFile(WIDE("DCIM/099CARD/IMG_0001.JPG"), "new", day);
  // The 3-byte newcomer is listed before the others but finds the first three names held by
  // different files, so it gets (4). The older three still find themselves and stay out of the
  // list.
  ASSERT_EQ(0, collector.Collect(card.root(), destination.root(), options, forwards, &stop));
  EXPECT_EQ(std::vector<WString>{WIDE("IMG_0001 (4).JPG")}, DestinationNames(collector));
}

// Mode 2 compares at the precision the destination keeps: FAT's two
// seconds there, exact times elsewhere.
TEST_F(Collector, OverwriteMode2AllowsForTheDestinationsTimePrecision) {
  card.AddFile(WIDE("IMG_0001.JPG"), "card", CardTime());
  // A destination time that lags by less than the step counts as not older: 1.5 s behind passes on
  // FAT, 0.5 s behind passes at a one-second step. Beyond the step the card file is collected, as
  // with 3.5 s on FAT, and with exact times a lag of one tick is enough.
  const struct {
    std::int64_t destinationOffset;
    std::uint64_t timeStep;
    bool collected;
  } cases[] = {
      {-3 * kTicksPerSecond / 2, 2 * kTicksPerSecond, false},
      {kTicksPerSecond / 2, 2 * kTicksPerSecond, false},
      {-7 * kTicksPerSecond / 2, 2 * kTicksPerSecond, true},
      {-1, 1, true},
      {-3 * kTicksPerSecond / 2, 1, true},
      {-kTicksPerSecond / 2, kTicksPerSecond, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    TempTree destination;
    destination.AddFile(WIDE("IMG_0001.JPG"), "card", Shifted(CardTime(), c.destinationOffset));
    collector.SetDestinationVolume(DestinationVolume{c.timeStep, false});
    ASSERT_EQ(0, Collect(card.root(), destination.root(),
                         Options(QEL_FOLDERS_MIRROR, false, QEL_OVERWRITE_SKIP_NOT_OLDER)));
    EXPECT_EQ(c.collected ? 1u : 0u, collector.copyList().size());
  }
}

// Where the destination's file system tells names apart by case, card
// files that differ only by case keep their names.
TEST_F(Collector, NamesThatDifferByCaseMeetOnlyWhereCaseMakesNoDifference) {
  ScriptedFileSystem scripted;
  // Both spellings sit in the same folder, so even a mirror brings them to one destination folder.
  scripted.listings[WIDE("E:/*")] = {{WIDE("IMG_0001.JPG")}, {WIDE("img_0001.jpg")}};
  const struct {
    bool namesDifferByCase;
    const WCHAR* second;
  } cases[] = {{true, WIDE("img_0001.jpg")}, {false, WIDE("img_0001 (2).jpg")}};
  for (const auto& c : cases) {
    // Where case makes no difference, the later file in the listing is numbered and keeps its own
    // spelling; the first keeps its name either way.
    collector.SetDestinationVolume(DestinationVolume{1, c.namesDifferByCase});
    std::int32_t stop = 0;
    ASSERT_EQ(0, collector.Collect(WIDE("E:"), WIDE("C:\\out"), Options(QEL_FOLDERS_MIRROR),
                                   scripted, &stop));
    EXPECT_EQ((std::vector<WString>{WIDE("IMG_0001.JPG"), c.second}), DestinationNames(collector));
  }
}

}  // namespace
}  // namespace qel::test
