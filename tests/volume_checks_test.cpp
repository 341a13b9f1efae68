// The destination's volume and write checks.
#include <gtest/gtest.h>

#include <algorithm>

#include "dates_and_checks/volume_checks.h"
#include "support/recording_platform.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

#ifdef _WIN32
// The recorder answers these queries with success, so the result is true exactly where a root was
// asked about. A drive path is cut to its letter and colon, a share path to server and share, and
// one backslash ends the root whether or not the path had it there: \\?\C:\photos fits the share
// rule, with "?" as server and "C:" as share.
TEST(CheckVolume, QueriesTheRootOfDrivesAndShares) {
  const struct {
    const WCHAR* path;
    // Empty is not null here: "" expects one query with an empty root and a true result, null
    // expects false.
    const WCHAR* root;  // null: no query
  } cases[] = {
      {WIDE("C:\\Users\\me\\Pictures"), WIDE("C:\\")},
      {WIDE("D:"), WIDE("D:\\")},
      {WIDE("\\\\server\\share\\photos\\2013"), WIDE("\\\\server\\share\\")},
      {WIDE("\\\\server\\share"), WIDE("\\\\server\\share\\")},
      {WIDE("\\\\server\\share\\"), WIDE("\\\\server\\share\\")},
      {WIDE("\\\\server"), WIDE("\\\\server\\")},
      {WIDE("\\\\server\\"), WIDE("\\\\server\\")},
      {WIDE("\\\\?\\C:\\photos"), WIDE("\\\\?\\C:\\")},
      {WIDE("//server/share"), WIDE("")},
      {WIDE("photos\\2013"), WIDE("")},
      {WIDE("\\photos"), WIDE("")},
      {WIDE("/home/me/Pictures"), WIDE("")},
      {WIDE("\\\\"), nullptr},
      {WIDE("\\\\\\"), nullptr},
      {WIDE("C"), nullptr},
      {WIDE(""), nullptr},
  };
  for (const auto& c : cases) {
    RecordingPlatform platform;
    platform.RecordVolumeQueries(true);
    EXPECT_EQ(c.root != nullptr, CheckVolume(c.path)) << Utf8(c.path);
    // Comparing whole lists also catches a root that is asked about twice.
    const std::vector<WString> expected =
        c.root ? std::vector<WString>{c.root} : std::vector<WString>{};
    EXPECT_EQ(expected, platform.volumeRoots) << Utf8(c.path);
  }
  RecordingPlatform platform;
  // A path of good form still fails when the query for its root does.
  platform.RecordVolumeQueries(false);
  EXPECT_FALSE(CheckVolume(WIDE("C:\\x")));
  EXPECT_FALSE(CheckVolume(nullptr));
}
#else
// Linux has no volume roots: the destination's own file system answers,
// through its nearest folder that exists, not the current folder's.
TEST(CheckVolume, AsksTheNearestFolderOfTheDestinationThatExists) {
  TempTree disk;
  disk.AddFolder(WIDE("unqueryable"));
  RecordingPlatform platform;
  platform.RecordVolumeQueries(true);
  platform.passThroughVolumeQueries = true;
  // This folder exists but gives no answer. The walk must stop there and fail, without going on to
  // the disk's root.
  platform.silentRoot = disk.Path(WIDE("unqueryable"));
  // No part of this relative path may exist where the tests run: the walk then ends at ".", the
  // one case that asks the current folder.
  const WString missing = WIDE("relative-folder-that-is-not-there");
  const struct {
    WString path;
    bool answers;
    // The queries in order, from the full path upwards, ending with the first folder that exists.
    std::vector<WString> asked;
  } cases[] = {
      {disk.Path(WIDE("new/deeper")), true,
       {disk.Path(WIDE("new/deeper")), disk.Path(WIDE("new")), disk.root()}},
      {disk.Path(WIDE("unqueryable/new")), false,
       {disk.Path(WIDE("unqueryable/new")), disk.Path(WIDE("unqueryable"))}},
      {missing + WIDE("/x"), true, {missing + WIDE("/x"), missing, WIDE(".")}},
      {WIDE(""), false, {}},
  };
  for (const auto& c : cases) {
    // One recorder serves all the cases, so the queries of the case before are dropped first.
    platform.volumeRoots.clear();
    EXPECT_EQ(c.answers, CheckVolume(c.path.c_str())) << Utf8(c.path);
    EXPECT_EQ(c.asked, platform.volumeRoots) << Utf8(c.path);
  }
}
#endif

TEST(CheckWritable, MakesMissingFoldersAndLeavesNoProbe) {
  TempTree disk;
  // The two separators at the end must not count as a further folder level below new/folder.
  const WString destination = disk.Path(WIDE("new\\folder")) + WIDE("\\\\");
  EXPECT_TRUE(CheckWritable(destination.c_str()));
  EXPECT_TRUE(disk.Exists(WIDE("new/folder")));
  // The check itself made this folder, so a file in it could only be a probe left behind.
  EXPECT_TRUE(disk.List(WIDE("new/folder")).empty());
}

// A transfer killed between making its probe and removing it leaves the
// probe behind: the next check removes it, and nothing else.
TEST(CheckWritable, RemovesTheProbesOfKilledTransfers) {
  TempTree disk;
  // Each name misses the form of a probe in one way: another start, five digits, digits that are
  // not hex, or text after the extension. The last one fits the form and differs by its content.
  const std::vector<WString> kept = {WIDE("notes.TMP"), WIDE("~ZK12345.TMP"), WIDE("~ZKXYZ.TMP"),
                                     WIDE("~ZK1A2B.TMP.jpg"), WIDE("~ZK77.TMP")};
  disk.AddFile(WIDE("~ZKEEB.TMP"));
  disk.AddFile(WIDE("~ZK1a2B.tmp"));
  // Four bytes in ~ZK77.TMP are what keeps it, since the probes to be removed are empty.
  for (const WString& name : kept) disk.AddFile(name, name == WIDE("~ZK77.TMP") ? "data" : "");
  EXPECT_TRUE(CheckWritable(disk.root().c_str()));
  std::vector<WString> left = disk.List();
  std::sort(left.begin(), left.end());
  std::vector<WString> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, left);
}

// Folders are made with wide calls, so every name a path can hold is made
// as it is, whatever the thread's ANSI code page can spell.
TEST(CheckWritable, MakesFoldersTheAnsiCodePageCannotSpell) {
  TempTree disk;
  const WString name = WIDE("\u0412\u0430\u0441\u044F \u5199\u771F");
  const WString destination = disk.Path(name + WIDE("\\Pictures\\new"));
  EXPECT_TRUE(CheckWritable(destination.c_str()));
  EXPECT_TRUE(disk.Exists(name + WIDE("/Pictures/new")));
  // Exactly one entry may be there: a second folder under a misspelt name would show up here.
  EXPECT_EQ(std::vector<WString>{name}, disk.List());
}

TEST(CheckWritable, FailsWhereNoFolderCanBeMade) {
  TempTree disk;
  disk.AddFile(WIDE("file"));
  // A missing folder alone would be made. This one fails because its parent is a plain file.
  EXPECT_FALSE(CheckWritable(disk.Path(WIDE("file/below")).c_str()));
  EXPECT_FALSE(CheckWritable(nullptr));
}

TEST(CheckWritable, ProbesThePathAsGiven) {
  RecordingPlatform platform;
  platform.RecordWriteProbe(true);
  TempTree disk;
  const WString asGiven = disk.Path(WIDE("dest")) + WIDE("\\\\");
  EXPECT_TRUE(CheckWritable(asGiven.c_str()));
  // The probe gets the path with both separators, although the folder made is plain "dest".
  EXPECT_EQ(std::vector<WString>{asGiven}, platform.probeFolders);
  EXPECT_TRUE(disk.Exists(WIDE("dest")));
  // The folder exists by now, so the probe's answer alone turns the result to false.
  platform.probeSucceeds = false;
  EXPECT_FALSE(CheckWritable(asGiven.c_str()));
}

}  // namespace
}  // namespace qel::test
