// Whole imports on Linux as a host makes them: literal host paths, links
// on the card, unreadable card folders, a destination inside the card, and
// what the host hears about the collection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "manager/qel_man.h"
#include "platform/posix/copy/host_forms.h"
#include "support/fake_clock_and_locale.h"
#include "support/kernel_faults.h"
#include "support/locked_folders.h"
#include "support/manager_ptr.h"
#include "support/platform_override.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Every file below `root` (links not followed) with its content, by its
// path relative to `root`.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root)] = ReadFile(entry.path());
  }
  return files;
}

TransferOptions Options(std::uint32_t folderMode, std::uint32_t overwriteMode = QEL_OVERWRITE_ASK) {
  TransferOptions options{};
  options.folderMode = folderMode;
  options.overwriteMode = overwriteMode;
  return options;
}

// Imports the card at the Linux path `card` into the Linux path
// `destination`, both passed as a host passes them.
class Import : public ::testing::Test {
 protected:
  QelTransferResult Run(const std::string& card, const std::string& destination,
                        const TransferOptions& options) {
    bool aborted = false;
    return manager->Transfer(nullptr, &options, Wide(card).c_str(), Wide(destination).c_str(),
                             &aborted);
  }
  const CopyList& collected() const {
    return static_cast<CQelMan*>(manager.get())->collector().copyList();
  }

  FakeClockAndLocale fake{WIDE("yyyy/MM/dd"), Date(2024, 3, 5)};
  const ManagerPtr manager = NewManager();
  TempTree base;
  const std::string root = PosixPath(base.root());
};

// "*", "?", ":" and "\" are name characters on Linux: nothing is trimmed,
// nothing is taken for a wildcard or a separator.
TEST_F(Import, TakesHostPathsLiterally) {
  const std::string card = root + "/x *y?/card\\";
  const std::map<std::string, std::string> files = {
      {"DCIM/a.jpg", "a"}, {"DCIM/b*c?.jpg", "b"}, {"d\\e:f.jpg", "d"}, {"g\"<>|.jpg", "g"}};
  for (const auto& [name, content] : files) WriteFile(card + "/" + name, content);

  for (const std::string& destination : {root + "/pictures *", root + "/pictures\\", root + "/p:q"}) {
    SCOPED_TRACE(destination);
    ASSERT_EQ(0, Run(card, destination, Options(QEL_FOLDERS_MIRROR)));
    EXPECT_EQ(files, Files(destination));
  }
  EXPECT_FALSE(fs::exists(root + "/pictures "));
  EXPECT_FALSE(fs::exists(root + "/pictures"));
}

// A card's links may point anywhere on the computer: only what is on the
// card is imported. A link loop is nothing either.
TEST_F(Import, TakesNothingFromOutsideTheCard) {
  const std::string card = root + "/card";
  const std::string outside = root + "/outside";
  WriteFile(card + "/DCIM/real.jpg", "real");
  WriteFile(outside + "/secret.jpg", "secret");
  ASSERT_EQ(0, symlink(outside.c_str(), (card + "/DCIM/folder-link").c_str()));
  ASSERT_EQ(0, symlink((outside + "/secret.jpg").c_str(), (card + "/DCIM/file-link.jpg").c_str()));
  ASSERT_EQ(0, symlink((root + "/nowhere").c_str(), (card + "/DCIM/dangling.jpg").c_str()));
  ASSERT_EQ(0, symlink(".", (card + "/DCIM/loop").c_str()));
  // The card named through a link is the user's choice and is walked.
  ASSERT_EQ(0, symlink(card.c_str(), (root + "/card-link").c_str()));

  for (const std::uint32_t mode : {QEL_FOLDERS_MIRROR, QEL_FOLDERS_BY_DAY}) {
    const std::string destination = root + "/out" + std::to_string(mode);
    ASSERT_EQ(0, Run(root + "/card-link", destination, Options(mode)));
    const std::map<std::string, std::string> files = Files(destination);
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ("real", files.begin()->second);
  }
}

struct HeardNotice {
  std::uint32_t kind;
  std::uint32_t error;
  std::u16string path;
  std::u16string otherPath;
  bool operator<(const HeardNotice& other) const { return path < other.path; }
  bool operator==(const HeardNotice& other) const {
    return kind == other.kind && error == other.error && path == other.path &&
           otherPath == other.otherPath;
  }
};

void HearNotice(void* context, const QelNotice* notice) {
  static_cast<std::vector<HeardNotice>*>(context)->push_back(
      {notice->kind, notice->error, notice->path,
       notice->otherPath ? std::u16string(notice->otherPath) : u"<none>"});
}

// Listens to the collection's notices while it lives.
class NoticeListener {
 public:
  NoticeListener() {
    QelCopyHandlers handlers{};
    handlers.context = &heard;
    handlers.notice = HearNotice;
    QelSetCopyHandlers(&handlers);
  }
  ~NoticeListener() { QelSetCopyHandlers(nullptr); }
  std::vector<HeardNotice> heard;
};

// A card folder that cannot be read does not stop the import, but the
// import does not pass for complete either.
TEST_F(Import, SaysWhenPartOfTheCardCouldNotBeRead) {
  const std::string card = root + "/card *";
  WriteFile(card + "/a.jpg", "a");
  WriteFile(card + "/locked/b.jpg", "b");
  PlatformOverride platform;
  platform->FindFirstFileW = FindFirstRefusingLocked;
  NoticeListener listener;

  EXPECT_EQ(QEL_RESULT_CARD_PARTLY_UNREADABLE, Run(card, root + "/out", Options(QEL_FOLDERS_MIRROR)));
  EXPECT_EQ((std::map<std::string, std::string>{{"a.jpg", "a"}}), Files(root + "/out"));
  const std::vector<HeardNotice> expected = {
      {QEL_NOTICE_FOLDER_UNREADABLE, ERROR_ACCESS_DENIED, Wide(card + "/locked"), u"<none>"}};
  EXPECT_EQ(expected, listener.heard);

  // Nothing left to copy: still not complete.
  WriteFile(root + "/only-locked/locked/c.jpg", "c");
  EXPECT_EQ(QEL_RESULT_CARD_PARTLY_UNREADABLE,
            Run(root + "/only-locked", root + "/out2", Options(QEL_FOLDERS_MIRROR)));
}

// So does a card entry that the listing shows but the card then cannot
// find (a FAT driver's answer for a name it cannot map back): the host
// hears its path and why.
TEST_F(Import, SaysWhichListedCardEntriesCouldNotBeExamined) {
  const std::string card = root + "/card";
  WriteFile(card + "/DCIM/a.jpg", "a");
  WriteFile(card + "/DCIM/caf\xc3\xa9.jpg", "c");
  KernelFaults faults;
  RefuseExamining(faults.entries(), "caf\xc3\xa9.jpg", ENOENT);
  NoticeListener listener;

  EXPECT_EQ(QEL_RESULT_CARD_PARTLY_UNREADABLE, Run(card, root + "/out", Options(QEL_FOLDERS_MIRROR)));
  EXPECT_EQ((std::map<std::string, std::string>{{"DCIM/a.jpg", "a"}}), Files(root + "/out"));
  const std::vector<HeardNotice> expected = {{QEL_NOTICE_ENTRY_UNREADABLE, ERROR_FILE_NOT_FOUND,
                                              Wide(card + "/DCIM/caf\xc3\xa9.jpg"), u"<none>"}};
  EXPECT_EQ(expected, listener.heard);
}

// A destination inside the card, even spelt through a link to the card,
// is refused in every folder mode before anything is written: the card
// would be copied onto itself.
TEST_F(Import, RefusesADestinationInsideTheCard) {
  const std::string card = root + "/card";
  WriteFile(card + "/DCIM/a.jpg", "a");
  ASSERT_EQ(0, symlink(card.c_str(), (root + "/alias").c_str()));
  for (const std::uint32_t mode : {QEL_FOLDERS_MIRROR, QEL_FOLDERS_BY_DAY}) {
    EXPECT_EQ(QEL_RESULT_DESTINATION_INSIDE_CARD,
              Run(card, root + "/alias/sorted", Options(mode, QEL_OVERWRITE_SKIP_NOT_OLDER)));
    EXPECT_TRUE(collected().empty());
    EXPECT_EQ((std::map<std::string, std::string>{{"DCIM/a.jpg", "a"}}), Files(card));
    EXPECT_FALSE(fs::exists(card + "/sorted"));
  }
}

// Linux has no Windows path limit: a destination as long as Linux allows.
TEST_F(Import, TakesDestinationsLongerThanWindowsPaths) {
  WriteFile(root + "/card/a.jpg", "a");
  std::string destination = root;
  for (int i = 0; i < 3; ++i) destination += "/" + std::string(120, 'd');
  ASSERT_GT(destination.size(), 300u);
  ASSERT_EQ(0, Run(root + "/card", destination, Options(QEL_FOLDERS_MIRROR)));
  EXPECT_EQ("a", ReadFile(destination + "/a.jpg"));
}

// The host hears of renamed destinations and of files left out as not
// newer, with real paths.
TEST_F(Import, TellsTheHostWhatTheCollectionDecided) {
  const std::string card = root + "/card";
  const FILETIME day = UtcFileTime(2024, 1, 31, 12);
  base.AddFile(WIDE("card/A/x*.jpg"), "a", day);
  base.AddFile(WIDE("card/B/x*.jpg"), "b", day);
  const std::string destination = root + "/out:";
  NoticeListener listener;
  ASSERT_EQ(0, Run(card, destination, Options(QEL_FOLDERS_BY_DAY)));
  ASSERT_EQ(1u, listener.heard.size());
  const HeardNotice renamed = listener.heard[0];
  EXPECT_EQ(QEL_NOTICE_RENAMED, renamed.kind);
  EXPECT_EQ(Wide(destination + "/20240131/x* (2).jpg"), renamed.otherPath);
  EXPECT_EQ(ReadFile(Utf8(renamed.path)), ReadFile(Utf8(renamed.otherPath)));

  // Again in mode 2: the same rename, and both left out as not newer.
  listener.heard.clear();
  ASSERT_EQ(0, Run(card, destination, Options(QEL_FOLDERS_BY_DAY, QEL_OVERWRITE_SKIP_NOT_OLDER)));
  std::vector<HeardNotice> notNewer;
  for (const HeardNotice& notice : listener.heard) {
    if (notice.kind == QEL_NOTICE_NOT_NEWER) notNewer.push_back(notice);
  }
  EXPECT_EQ(3u, listener.heard.size());
  std::sort(notNewer.begin(), notNewer.end());
  ASSERT_EQ(2u, notNewer.size());
  EXPECT_EQ(Wide(card + "/A/x*.jpg"), notNewer[0].path);
  EXPECT_EQ(Wide(card + "/B/x*.jpg"), notNewer[1].path);
  for (const HeardNotice& notice : notNewer) {
    EXPECT_EQ(ReadFile(Utf8(notice.path)), ReadFile(Utf8(notice.otherPath)));
  }
}

// The host's form of a path is that of its Linux bytes, whether the path
// takes the short way (plain text) or the way through the bytes, and
// whether or not it lies in the folder of the source before it.
TEST(HostPaths, AHostPathIsThatOfItsLinuxBytes) {
  const struct {
    std::u16string path;
    std::u16string host;
  } cases[] = {
      {u"/card/DCIM/100CARD/P1.JPG", u"/card/DCIM/100CARD/P1.JPG"},
      {u"/card/DCIM/100CARD/P2.JPG", u"/card/DCIM/100CARD/P2.JPG"},
      {u"/card/DCIM/100CARD/a\\P3.JPG", u"/card/DCIM/100CARD/a/P3.JPG"},
      {u"/card/DCIM/100CARD/\u00e9\u4e0a.JPG", u"/card/DCIM/100CARD/\u00e9\u4e0a.JPG"},
      {u"/card/DCIM/100CARD/x\uF02A.jpg", u"/card/DCIM/100CARD/x*.jpg"},
      {u"/card/DCIM/100CARD", u"/card/DCIM/100CARD"},
      {u"/out\\20240131\\P1.JPG", u"/out/20240131/P1.JPG"},
      {u"/out\\20240131\\P2.JPG", u"/out/20240131/P2.JPG"},
      {u"/out\\20240131\\", u"/out/20240131/"},
      {u"/out\\\u00e9t\u00e9/\u4e0a.jpg", u"/out/\u00e9t\u00e9/\u4e0a.jpg"},
      {u"/out\\\u00e9t\u00e9/\u4e0b.jpg", u"/out/\u00e9t\u00e9/\u4e0b.jpg"},
      {u"/out\\x\uF02A.jpg", u"/out/x*.jpg"},   // a stand-in for "*"
      {u"/out/\xDCFF.jpg", u"/out/\xDCFF.jpg"},  // the byte 0xFF
      {u"/out/\xDCFE.jpg", u"/out/\xDCFE.jpg"},
      {u"/out\\\xD800.jpg", u"/out\\\xD800.jpg"},  // names no Linux file: as it is
  };
  for (const posix::PathSide side : {posix::PathSide::kSource, posix::PathSide::kDestination}) {
    posix::HostForms forms;
    for (const auto& [path, host] : cases) {
      EXPECT_EQ(host, std::u16string(forms.Of(path, side))) << Utf8(path);
    }
  }
}

// Paths drawn from a few folders, some in a row in one folder and some
// from folder to folder, are heard as each is on its own.
TEST(HostPaths, APathIsHeardAsItIsWhateverCameBefore) {
  const std::u16string folders[] = {u"/card/DCIM/100CARD/", u"/card/DCIM/101CARD/",
                                    u"/out\\2024-01-31\\",  u"/out\\2024-02-01\\",
                                    u"/out\\\u00e9t\u00e9\\", u"/out/\xDCFF/"};
  const std::u16string names[] = {u"P0000001.JPG", u"x\uF02A.jpg", u"\u4e0a.jpg",
                                  u"\xDCC3.jpg", u"\xD800.jpg", u"a\\b.jpg"};
  std::mt19937 random(7);
  posix::HostForms forms;
  for (int path = 0; path < 4000;) {
    // Runs of one folder, long and short.
    const std::u16string& folder = folders[random() % std::size(folders)];
    const unsigned run = random() % 2 == 0 ? 1 : 1 + random() % 60;
    for (unsigned i = 0; i < run; ++i, ++path) {
      const std::u16string text = folder + names[random() % std::size(names)];
      const auto side = path % 2 == 0 ? posix::PathSide::kSource : posix::PathSide::kDestination;
      posix::HostForms alone;
      ASSERT_EQ(std::u16string(alone.Of(text, side)), std::u16string(forms.Of(text, side)))
          << Utf8(text);
      forms.Forget();
    }
  }
}

}  // namespace
}  // namespace qel::test
