// Sidecars with their photo: the collector's groups of a photo, the photos
// that share its stem and its sidecars, in each overwrite mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "enumeration/correct_file.h"
#include "enumeration/file_system_local.h"
#include "support/fake_clock_and_locale.h"
#include "support/ordered_file_system.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

// The three times lie a day apart, kBefore before kShot before kEdited, so each pair has a clear
// older and newer side. As the expected paths below show, a file of kShot is filed under 20240131
// and one of kEdited under 20240201, so the folder tells whose date was used.
const FILETIME kShot = UtcFileTime(2024, 1, 31, 12);
const FILETIME kEdited = UtcFileTime(2024, 2, 1, 12);
const FILETIME kBefore = UtcFileTime(2024, 1, 30, 12);

struct File {
  // Below the root of the tree the file is made in, with "/" between folders, and ASCII
  // throughout.
  const char* path;
  const char* content;
  FILETIME lastWrite;
};

// With the date taken from the file's modification time, the tests steer a file's folder through
// lastWrite alone, and contents such as "raw" or "jpeg" need not be real photos.
QelTransferExtras Extras(std::uint32_t sidecars) {
  return QelTransferExtras{sizeof(QelTransferExtras), QEL_DATE_MODIFIED, QEL_FOLDER_NAMES_LOCALE,
                           sidecars};
}

// A typeMask of 0 turns the filter off instead of asking for no types, so tests that don't care
// about types can leave it out. Fields not set here stay zero.
TransferOptions Options(std::uint32_t overwriteMode, std::uint32_t typeMask = 0) {
  TransferOptions options{};
  options.folderMode = QEL_FOLDERS_BY_DAY;
  options.overwriteMode = overwriteMode;
  options.filterByType = typeMask != 0 ? 1 : 0;
  options.typeMask = typeMask;
  return options;
}

// Each test fills its own card and destination trees, sets the extras, and then calls Collect,
// which turns the copy list into text that can be compared. SetExtras comes first because the
// choice of sidecars together or apart is part of what the collector reads while it groups files.
class Sidecars : public ::testing::Test {
 protected:
  // "card path -> destination path", both below their roots, with "/".
  std::vector<std::string> Collect(const TempTree& card, const TempTree& destination,
                                   const TransferOptions& options, IFileSystem& fileSystem) {
    // Stays zero throughout, so no test here asks the collector to stop.
    std::int32_t stop = 0;
    EXPECT_EQ(0, collector.Collect(card.root(), destination.root(), options, fileSystem, &stop));
    std::vector<std::string> pairs;
    for (const CopyEntry& entry : collector.copyList()) {
      // The one added to the root's length takes off the separator too, so a destination of root +
      // "/20240131/IMG_0001.CR3" becomes "20240131/IMG_0001.CR3". This relies on the root having
      // no separator at its end.
      std::string to = Utf8(entry.destinationPath.substr(destination.root().size() + 1));
      std::replace(to.begin(), to.end(), '\\', '/');
      pairs.push_back(Utf8(entry.sourcePath.substr(card.root().size() + 1)) + " -> " + to);
    }
    // The pairs keep the order of the copy list. Tests in which that order is not the point sort
    // them first.
    return pairs;
  }

  // Year-first locale: day folders such as 20240131.
  FakeClockAndLocale fake{WIDE("yyyy/MM/dd"), Date(2024, 3, 5)};
  // One collector serves every Collect of a test, so entries left over from an earlier call would
  // show up as unexpected pairs in the next.
  CCorrectFile collector;
};

TEST_F(Sidecars, GoWithTheirPhotoInEveryOverwriteMode) {
  // A destination file with the content and date of its card file stands for one imported already;
  // "another photo" differs in length and content, so its name counts as taken. Each expected list
  // must be in std::sort's byte order, since the collected pairs are sorted before they are
  // compared: "IMG_0001.CR3 -> " comes before "IMG_0001.CR3.xmp" because a space sorts before a
  // dot, and "IMG_" comes before "img_".
  const struct {
    const char* what;
    std::vector<File> card;
    std::vector<File> destination;
    TransferOptions options;
    std::vector<std::string> expected;
  } cases[] = {
      {"RAW, JPEG and an XMP edited later: one group in the RAW's folder",
       {{"IMG_0001.JPG", "jpeg", kShot}, {"IMG_0001.CR3", "raw", kShot}, {"IMG_0001.XMP", "xmp", kEdited}},
       {},
       Options(QEL_OVERWRITE_REPLACE),
       {"IMG_0001.CR3 -> 20240131/IMG_0001.CR3", "IMG_0001.JPG -> 20240131/IMG_0001.JPG",
        "IMG_0001.XMP -> 20240131/IMG_0001.XMP"}},
      {"a sidecar of another case takes the photo's stem and keeps its own extension",
       {{"IMG_0001.CR3", "raw", kShot}, {"img_0001.Xmp", "xmp", kShot}},
       {{"20240131/IMG_0001.CR3", "another photo", kShot}},
       Options(QEL_OVERWRITE_KEEP_BOTH),
       {"IMG_0001.CR3 -> 20240131/IMG_0001 (2).CR3", "img_0001.Xmp -> 20240131/IMG_0001 (2).Xmp"}},
      {"a number that only a sidecar's name is held at is passed over",
       {{"IMG_0001.CR3", "raw", kShot}, {"IMG_0001.XMP", "xmp", kShot}},
       {{"20240131/IMG_0001.CR3", "another photo", kShot},
        {"20240131/IMG_0001 (2).XMP", "another sidecar", kShot}},
       Options(QEL_OVERWRITE_KEEP_BOTH),
       {"IMG_0001.CR3 -> 20240131/IMG_0001 (3).CR3", "IMG_0001.XMP -> 20240131/IMG_0001 (3).XMP"}},
      {"a sidecar that keeps the photo's whole name",
       {{"IMG_0001.CR3", "raw", kShot}, {"IMG_0001.CR3.xmp", "xmp", kShot}},
       {{"20240131/IMG_0001.CR3", "another photo", kShot}},
       Options(QEL_OVERWRITE_KEEP_BOTH),
       {"IMG_0001.CR3 -> 20240131/IMG_0001 (2).CR3",
        "IMG_0001.CR3.xmp -> 20240131/IMG_0001 (2).CR3.xmp"}},
      {"the photo imported already, its sidecar edited since: both stay out, and a member the "
       "import did not bring comes under its name",
       {{"IMG_0001.CR3", "raw", kShot}, {"IMG_0001.JPG", "jpeg", kShot}, {"IMG_0001.XMP", "xmp", kShot}},
       {{"20240131/IMG_0001.CR3", "raw", kShot}, {"20240131/IMG_0001.XMP", "xmp edited", kEdited}},
       Options(QEL_OVERWRITE_KEEP_BOTH),
       {"IMG_0001.JPG -> 20240131/IMG_0001.JPG"}},
      {"the whole group imported already: it stays out",
       {{"IMG_0001.CR3", "raw", kShot}, {"IMG_0001.XMP", "xmp", kShot}},
       {{"20240131/IMG_0001.CR3", "raw", kShot}, {"20240131/IMG_0001.XMP", "xmp", kShot}},
       Options(QEL_OVERWRITE_KEEP_BOTH),
       {}},
      {"the photo's destination not older: the group stays out",
       {{"IMG_0001.CR3", "raw", kShot}, {"IMG_0001.XMP", "xmp", kShot}},
       {{"20240131/IMG_0001.CR3", "raw", kShot}, {"20240131/IMG_0001.XMP", "xmp", kBefore}},
       Options(QEL_OVERWRITE_SKIP_NOT_OLDER),
       {}},
      {"the photo's destination not older: a member missing there still comes",
       {{"IMG_0001.CR3", "raw", kShot}, {"IMG_0001.XMP", "xmp", kShot}},
       {{"20240131/IMG_0001.CR3", "raw", kShot}},
       Options(QEL_OVERWRITE_SKIP_NOT_OLDER),
       {"IMG_0001.XMP -> 20240131/IMG_0001.XMP"}},
      {"the photo's destination older: the group goes, its newer sidecar too",
       {{"IMG_0001.CR3", "raw", kShot}, {"IMG_0001.XMP", "xmp", kShot}},
       {{"20240131/IMG_0001.CR3", "raw", kBefore}, {"20240131/IMG_0001.XMP", "xmp", kEdited}},
       Options(QEL_OVERWRITE_SKIP_NOT_OLDER),
       {"IMG_0001.CR3 -> 20240131/IMG_0001.CR3", "IMG_0001.XMP -> 20240131/IMG_0001.XMP"}},
      {"a type filter that takes the photo takes its sidecars, and no other",
       {{"IMG_0001.JPG", "jpeg", kShot}, {"IMG_0001.XMP", "xmp", kShot},
        {"IMG_0002.CR3", "raw", kShot}, {"IMG_0002.XMP", "xmp", kShot}, {"notes.xmp", "xmp", kShot}},
       {},
       Options(QEL_OVERWRITE_KEEP_BOTH, QEL_TYPE_JPG),
       {"IMG_0001.JPG -> 20240131/IMG_0001.JPG", "IMG_0001.XMP -> 20240131/IMG_0001.XMP"}},
      {"a sidecar of no photo is filed on its own, by its own date",
       {{"IMG_0001.JPG", "jpeg", kShot}, {"IMG_0002.XMP", "xmp", kEdited}},
       {{"20240201/IMG_0002.XMP", "another sidecar", kEdited}},
       Options(QEL_OVERWRITE_KEEP_BOTH),
       {"IMG_0001.JPG -> 20240131/IMG_0001.JPG", "IMG_0002.XMP -> 20240201/IMG_0002 (2).XMP"}},
      {"a video and its thumbnail and voice memo",
       {{"MVI_0001.MOV", "video", kShot}, {"MVI_0001.THM", "thm", kShot}, {"MVI_0001.WAV", "wav", kEdited}},
       {{"20240131/MVI_0001.MOV", "another video", kShot}},
       Options(QEL_OVERWRITE_ASK),
       {"MVI_0001.MOV -> 20240131/MVI_0001.MOV", "MVI_0001.THM -> 20240131/MVI_0001.THM",
        "MVI_0001.WAV -> 20240131/MVI_0001.WAV"}},
  };
  // Set once for the whole table: the setting has to hold from one Collect to the next.
  collector.SetExtras(Extras(QEL_SIDECARS_WITH_PHOTO));
  for (const auto& c : cases) {
    // A sidecar listed before its photo and after it.
    for (const bool backwards : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (backwards ? ", listed backwards" : ""));
      // New trees for each pass, so no file of one case or listing order can take a name in the
      // next.
      TempTree card;
      TempTree destination;
      for (const File& file : c.card) card.AddFile(Wide(file.path), file.content, file.lastWrite);
      for (const File& file : c.destination) {
        destination.AddFile(Wide(file.path), file.content, file.lastWrite);
      }
      // The same expected pairs must come out of both orders, so the lead of a group and its
      // number may not depend on which member the listing gives first.
      OrderedFileSystem listing(backwards);
      std::vector<std::string> collected = Collect(card, destination, c.options, listing);
      std::sort(collected.begin(), collected.end());
      EXPECT_EQ(c.expected, collected);
    }
  }
}

// A group whose names another card file took already: each name of the
// group takes the next number, and the group stays together.
TEST_F(Sidecars, TakeTheNumberTheirPhotoTakesAmongTheCardsFiles) {
  TempTree card;
  TempTree destination;
  for (const char* folder : {"DCIM/100CARD/", "DCIM/101CARD/"}) {
    // The content is the folder's own name, 13 bytes in either case, so the two files called
    // IMG_0001.CR3 agree in name, size and date and differ only in their bytes. They still have to
    // be treated as two photos.
    card.AddFile(Wide(std::string(folder) + "IMG_0001.CR3"), folder, kShot);
    card.AddFile(Wide(std::string(folder) + "IMG_0001.XMP"), folder, kShot);
  }
  collector.SetExtras(Extras(QEL_SIDECARS_WITH_PHOTO));
  OrderedFileSystem listing(false);
  // The destination is empty, so the clash comes from the card alone and both modes must number it
  // alike. The second pass uses the same trees and expects the same names, which holds only while
  // collecting puts no files in the destination.
  for (const std::uint32_t mode : {QEL_OVERWRITE_ASK, QEL_OVERWRITE_KEEP_BOTH}) {
    std::vector<std::string> collected = Collect(card, destination, Options(mode), listing);
    std::sort(collected.begin(), collected.end());
    EXPECT_EQ((std::vector<std::string>{"DCIM/100CARD/IMG_0001.CR3 -> 20240131/IMG_0001.CR3",
                                        "DCIM/100CARD/IMG_0001.XMP -> 20240131/IMG_0001.XMP",
                                        "DCIM/101CARD/IMG_0001.CR3 -> 20240131/IMG_0001 (2).CR3",
                                        "DCIM/101CARD/IMG_0001.XMP -> 20240131/IMG_0001 (2).XMP"}),
              collected)
        << mode;
  }
}

#ifndef _WIN32
// Global because the handler is a plain function and its context argument goes unused here. A test
// clears it before collecting.
std::vector<std::string> toldImported;
void RecordImported(void*, const QelNotice* notice) {
  if (notice->kind == QEL_NOTICE_ALREADY_IMPORTED) {
    std::string path;
    // Narrowing unit by unit is enough for the ASCII names used here; other characters would be
    // mangled.
    for (const QelChar* unit = notice->path; *unit != 0; ++unit) path += static_cast<char>(*unit);
    // Keeps the file name alone, as the folders above it change from run to run. For a path
    // without "/", rfind gives npos, and adding one wraps to 0, which keeps the whole text.
    toldImported.push_back(path.substr(path.rfind('/') + 1));
  }
}

// Where the host has backups, a group whose lead is there already goes to
// the copy for the backups' sake; a member missing there comes, and one
// that another file holds (edited on the computer) stays out, told.
TEST_F(Sidecars, BesideALeadGoingToTheBackupsEachMemberIsTakenOrTold) {
  TempTree card;
  TempTree destination;
  const TempTree backup;
  for (const char* name : {"IMG_0001.CR3", "IMG_0001.XMP", "IMG_0001.JPG"}) {
    // Each file's content is its own name, so the CR3 put in the destination below, with the same
    // text and date, is identical to the card's.
    card.AddFile(Wide(name), name, kShot);
  }
  destination.AddFile(WIDE("20240131/IMG_0001.CR3"), "IMG_0001.CR3", kShot);
  destination.AddFile(WIDE("20240131/IMG_0001.XMP"), "xmp edited", kEdited);
  // The backup tree is left empty, so the lead is present at the main destination and missing from
  // the backup. That is what makes it worth listing although it was imported before.
  const QelChar* backups[] = {backup.root().c_str()};
  QelCopyOptions copyOptions{};
  copyOptions.mainRoot = destination.root().c_str();
  copyOptions.backupRoots = backups;
  copyOptions.backupRootCount = 1;
  ASSERT_EQ(QEL_RESULT_OK, QelSetCopyOptions(&copyOptions));
  QelCopyHandlers handlers{};
  handlers.notice = RecordImported;
  QelSetCopyHandlers(&handlers);
  toldImported.clear();
  collector.SetExtras(Extras(QEL_SIDECARS_WITH_PHOTO));
  OrderedFileSystem listing(false);
  std::vector<std::string> collected =
      Collect(card, destination, Options(QEL_OVERWRITE_KEEP_BOTH), listing);
  // Handlers and options are set through free functions, not on the collector, so they outlast
  // this test's objects. Both are reset before the checks to keep later tests from running with a
  // backup root that is gone.
  QelSetCopyHandlers(nullptr);
  QelSetCopyOptions(nullptr);
  std::sort(collected.begin(), collected.end());
  // The CR3 is listed under the name it already has, not as "(2)", and the JPG joins it there
  // because nothing holds its name.
  EXPECT_EQ((std::vector<std::string>{"IMG_0001.CR3 -> 20240131/IMG_0001.CR3",
                                      "IMG_0001.JPG -> 20240131/IMG_0001.JPG"}),
            collected);
  // Just the XMP is told as imported: the CR3 still goes to the copy, and the JPG is new.
  EXPECT_EQ(std::vector<std::string>{"IMG_0001.XMP"}, toldImported);
}
#endif

// Apart, every file is filed on its own, in the order of the listing.
TEST_F(Sidecars, ApartLeaveTheListAsItWas) {
  TempTree card;
  TempTree destination;
  card.AddFile(WIDE("IMG_0001.CR3"), "raw", kShot);
  card.AddFile(WIDE("IMG_0001.JPG"), "jpeg", kShot);
  card.AddFile(WIDE("IMG_0001.XMP"), "xmp", kEdited);
  destination.AddFile(WIDE("20240131/IMG_0001.CR3"), "another photo", kShot);
  collector.SetExtras(Extras(QEL_SIDECARS_APART));
  // Listed backwards, and the result is not sorted, so this checks the order as well. The XMP goes
  // by its own date to 20240201, and the CR3 takes "(2)" without the JPG following it, where a
  // group would share both folder and number.
  OrderedFileSystem listing(true);
  EXPECT_EQ((std::vector<std::string>{"IMG_0001.XMP -> 20240201/IMG_0001.XMP",
                                      "IMG_0001.JPG -> 20240131/IMG_0001.JPG",
                                      "IMG_0001.CR3 -> 20240131/IMG_0001 (2).CR3"}),
            Collect(card, destination, Options(QEL_OVERWRITE_KEEP_BOTH), listing));
  // With a filter that matches no photo on the card the list is empty: the sidecar doesn't slip
  // past the filter, and nothing remains from the call above.
  EXPECT_EQ((std::vector<std::string>{}),
            Collect(card, destination, Options(QEL_OVERWRITE_KEEP_BOTH, QEL_TYPE_BMP), listing));
}

// A folder large enough that its listing is read, and its destinations
// probed, ahead of the walk: a sidecar renamed with its photo is still
// found under its new name.
TEST_F(Sidecars, AreProbedUnderTheirGroupsNameInALargeFolder) {
  TempTree card;
  TempTree destination;
  for (int number = 1; number <= 300; ++number) {
    const std::string stem = "IMG_" + std::to_string(1000 + number);
    card.AddFile(Wide(stem + ".JPG"), "jpeg", kShot);
    // Sidecars go with numbers 100, 200 and 300 alone, that is IMG_1100, IMG_1200 and IMG_1300,
    // which makes 303 files on the card.
    if (number % 100 == 0) card.AddFile(Wide(stem + ".XMP"), "xmp", kShot);
  }
  // IMG_1200.JPG is held by another photo, and "(2)" is free for the JPG but held for its XMP, so
  // the pair has to move on to "(3)". IMG_1300.JPG is imported already, so it stays out together
  // with its edited XMP.
  destination.AddFile(WIDE("20240131/IMG_1200.JPG"), "another photo", kShot);
  destination.AddFile(WIDE("20240131/IMG_1200 (2).XMP"), "another sidecar", kShot);
  destination.AddFile(WIDE("20240131/IMG_1300.JPG"), "jpeg", kShot);
  destination.AddFile(WIDE("20240131/IMG_1300.XMP"), "edited", kEdited);
  collector.SetExtras(Extras(QEL_SIDECARS_WITH_PHOTO));
  // The library's own file system, unlike the ordered one of the other tests, so the listing comes
  // in whatever order the system gives.
  CFileSystemLocal listing;
  const std::vector<std::string> collected =
      Collect(card, destination, Options(QEL_OVERWRITE_KEEP_BOTH), listing);
  // The card's 303 files less the two of IMG_1300.
  EXPECT_EQ(301u, collected.size());
  // One pair whose names were free, the pair that was renumbered, and the last photo before the
  // group that stays out, to show that its neighbour is unaffected.
  for (const char* pair : {"IMG_1100.XMP -> 20240131/IMG_1100.XMP",
                           "IMG_1200.JPG -> 20240131/IMG_1200 (3).JPG",
                           "IMG_1200.XMP -> 20240131/IMG_1200 (3).XMP",
                           "IMG_1299.JPG -> 20240131/IMG_1299.JPG"}) {
    EXPECT_NE(collected.end(), std::find(collected.begin(), collected.end(), pair)) << pair;
  }
  for (const std::string& pair : collected) EXPECT_EQ(std::string::npos, pair.find("IMG_1300")) << pair;
}

}  // namespace
}  // namespace qel::test
