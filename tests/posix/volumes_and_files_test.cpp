#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/posix_calls.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

using test::PosixPath;
using test::TempTree;
using test::Utf8;

constexpr DWORD ERROR_BAD_NETPATH = 53;

bool IsFolder(WStringView path) {
  struct stat st;
  return stat(PosixPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

mode_t Rights(WStringView path) {
  struct stat st;
  EXPECT_EQ(stat(PosixPath(path).c_str(), &st), 0);
  return st.st_mode & 0777;
}

// `rights` less those the process's umask takes away.
mode_t AfterUmask(mode_t rights) {
  const mode_t mask = umask(0);
  umask(mask);
  return rights & ~mask;
}

WString Hex(UINT number) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%X", number);
  return test::Wide(digits);
}

// Makes `folder` the current folder until the scope ends.
class CurrentFolder {
 public:
  explicit CurrentFolder(WStringView folder) : saved_(open(".", O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(chdir(PosixPath(folder).c_str()), 0);
  }
  ~CurrentFolder() {
    EXPECT_EQ(fchdir(saved_), 0);
    close(saved_);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  int saved_;
};

struct Outcome {
  bool succeeded;
  DWORD error;
};

// Runs `call` in a child process that file modes bind: as "nobody" when
// the tests run as root, who would otherwise pass every mode. Nothing
// when the child cannot give up root's rights.
std::optional<Outcome> RunUnprivileged(const std::function<bool()>& call) {
  constexpr uid_t kNobody = 65534;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const bool dropped = geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
                                            setuid(kNobody) == 0);
    if (dropped) {
      const Outcome outcome{call(), GetLastError()};
      if (write(pipeEnds[1], &outcome, sizeof outcome) != sizeof outcome) _exit(1);
    }
    _exit(0);
  }
  close(pipeEnds[1]);
  Outcome outcome{};
  const bool received = child > 0 && read(pipeEnds[0], &outcome, sizeof outcome) == sizeof outcome;
  close(pipeEnds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  if (!received) return std::nullopt;
  return outcome;
}

// A tree whose folder "ro" takes no new entries from an unprivileged user.
// The root is opened to everyone so that "nobody" can reach it.
void AddReadOnlyFolder(const TempTree& tree) {
  ASSERT_EQ(chmod(PosixPath(tree.root()).c_str(), 0755), 0);
  tree.AddFolder(WIDE("ro"));
  ASSERT_EQ(chmod(PosixPath(tree.Path(WIDE("ro"))).c_str(), 0555), 0);
}

#define SKIP_UNLESS_RAN(outcome) \
  if (!(outcome)) GTEST_SKIP() << "cannot run a child process as an unprivileged user"

// --- GetVolumeInformationW ---

TEST(GetVolumeInformationW, FillsTheOutputsGivenForAFolder) {
  TempTree tree;
  tree.AddFolder(WIDE("sub"));
  WCHAR volumeName[4] = {u'x', u'x', u'x', u'x'};
  WCHAR fileSystemName[MAX_PATH + 1] = {};
  DWORD serial = 0;
  DWORD longestComponent = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetVolumeInformationW((tree.root() + WIDE("\\")).c_str(), volumeName, 4, &serial,
                                    &longestComponent, &flags, fileSystemName, MAX_PATH + 1));
  EXPECT_EQ(WString(volumeName), WIDE(""));
  EXPECT_FALSE(WString(fileSystemName).empty());
  struct statvfs vfs;
  ASSERT_EQ(statvfs(PosixPath(tree.root()).c_str(), &vfs), 0);
  EXPECT_EQ(longestComponent, vfs.f_namemax);
  // Case-sensitive search, case-preserved names, Unicode on disk.
  EXPECT_EQ(flags & 0x7u, 0x7u);

  // Every folder of a volume answers with its serial number.
  DWORD subSerial = 0;
  ASSERT_TRUE(GetVolumeInformationW(tree.Path(WIDE("sub")).c_str(), nullptr, 0, &subSerial,
                                    nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(subSerial, serial);
}

TEST(GetVolumeInformationW, AnswersForFoldersOnlyAndNeverForDrivesOrShares) {
  TempTree tree;
  tree.AddFolder(WIDE("folder"));
  tree.AddFile(WIDE("file"));
  ASSERT_EQ(symlink("folder", PosixPath(tree.Path(WIDE("link"))).c_str()), 0);
  // Folders that a drive or share root would name if taken as a relative path.
  tree.AddFolder(WIDE("C:"));
  tree.AddFolder(WIDE("C:folder"));
  const CurrentFolder current(tree.root());

  const struct {
    WString root;
    DWORD error;  // ERROR_SUCCESS when the query answers
  } cases[] = {
      {tree.Path(WIDE("folder")), ERROR_SUCCESS},
      {tree.root() + WIDE("\\folder\\"), ERROR_SUCCESS},
      {tree.Path(WIDE("link")), ERROR_SUCCESS},
      {WIDE(""), ERROR_SUCCESS},
      {WIDE("C:folder"), ERROR_SUCCESS},
      {tree.Path(WIDE("missing")), ERROR_PATH_NOT_FOUND},
      {tree.Path(WIDE("file")), ERROR_PATH_NOT_FOUND},
      {WIDE("C:"), ERROR_PATH_NOT_FOUND},
      {WIDE("c:\\"), ERROR_PATH_NOT_FOUND},
      {WIDE("C:/"), ERROR_PATH_NOT_FOUND},
      {WIDE("\\\\server\\share\\"), ERROR_BAD_NETPATH},
      {WIDE("//server/share"), ERROR_BAD_NETPATH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.root));
    SetLastError(ERROR_SUCCESS);
    const BOOL answered =
        GetVolumeInformationW(c.root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(answered ? ERROR_SUCCESS : GetLastError(), c.error);
  }
  EXPECT_TRUE(GetVolumeInformationW(nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
}

TEST(GetVolumeInformationW, FailsWithoutWritingWhenANameBufferIsTooSmall) {
  TempTree tree;
  const WString root = tree.root();
  WCHAR name[1] = {u'x'};
  DWORD serial = 7;

  EXPECT_FALSE(GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, name, 1));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_FALSE(GetVolumeInformationW(root.c_str(), name, 0, &serial, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(serial, 7u);
  EXPECT_EQ(name[0], u'x');

  // The empty volume name needs its NUL only.
  EXPECT_TRUE(GetVolumeInformationW(root.c_str(), name, 1, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(name[0], u'\0');
}

// --- GetTempFileNameW ---

TEST(GetTempFileNameW, AChosenNumberOnlyFormsTheName) {
  TempTree tree;
  const WString root = tree.root();
  const struct {
    WString folder;
    WString prefix;
    UINT unique;
    WString name;
    UINT number;
  } cases[] = {
      {root, WIDE("abcdef"), 0x1A2B, root + WIDE("\\abc1A2B.TMP"), 0x1A2B},
      {root + WIDE("\\"), WIDE(""), 0xF, root + WIDE("\\F.TMP"), 0xF},
      {root + WIDE("/"), WIDE("~q"), 0x12345, root + WIDE("/~q2345.TMP"), 0x2345},
      {tree.Path(WIDE("missing")), WIDE("x"), 1, tree.Path(WIDE("missing")) + WIDE("\\x1.TMP"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    WCHAR name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameW(c.folder.c_str(), c.prefix.c_str(), c.unique, name), c.number);
    EXPECT_EQ(WString(name), c.name);
  }
  EXPECT_TRUE(tree.List().empty());
}

TEST(GetTempFileNameW, TakesFoldersUpToMaxPathLess14Units) {
  // The longest name, with 4 digits, fills all but one unit of MAX_PATH.
  std::vector<WCHAR> name(MAX_PATH);
  const WString longest(MAX_PATH - 14, u'a');
  EXPECT_EQ(GetTempFileNameW(longest.c_str(), WIDE("pre"), 0xFFFF, name.data()), 0xFFFFu);
  EXPECT_EQ(WString(name.data()), longest + WIDE("\\preFFFF.TMP"));

  const WString tooLong(MAX_PATH - 13, u'a');
  EXPECT_EQ(GetTempFileNameW(tooLong.c_str(), WIDE("pre"), 1, name.data()), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST(GetTempFileNameW, CreatesAnEmptyFileUnderAFreeNumber) {
  TempTree tree;
  WCHAR name[MAX_PATH];
  const UINT number = GetTempFileNameW(tree.root().c_str(), WIDE("~ZKxyz"), 0, name);
  ASSERT_GE(number, 1u);
  ASSERT_LE(number, 0xFFFFu);
  const WString fileName = WIDE("~ZK") + Hex(number) + WIDE(".TMP");
  EXPECT_EQ(WString(name), tree.root() + WIDE("\\") + fileName);
  EXPECT_EQ(tree.Read(fileName), "");
  EXPECT_EQ(Rights(name), AfterUmask(0666));
}

TEST(GetTempFileNameW, PassesOverNamesThatAreTaken) {
  TempTree tree;
  const WString folder = tree.root() + WIDE("/");
  WCHAR first[MAX_PATH];
  const UINT firstNumber = GetTempFileNameW(folder.c_str(), WIDE("t"), 0, first);
  ASSERT_NE(firstNumber, 0u);

  // The next call starts after the number used last, wrapping after FFFF.
  const auto after = [](UINT number) { return number % 0xFFFF + 1; };
  tree.AddFile(WIDE("t") + Hex(after(firstNumber)) + WIDE(".TMP"), "taken");
  tree.AddFolder(WIDE("t") + Hex(after(after(firstNumber))) + WIDE(".TMP"));
  WCHAR second[MAX_PATH];
  EXPECT_EQ(GetTempFileNameW(folder.c_str(), WIDE("t"), 0, second), after(after(after(firstNumber))));
  EXPECT_EQ(tree.List().size(), 4u);
  EXPECT_EQ(tree.Read(WIDE("t") + Hex(after(firstNumber)) + WIDE(".TMP")), "taken");
}

TEST(GetTempFileNameW, FailsWhereNoFileCanBeMade) {
  TempTree tree;
  tree.AddFile(WIDE("file"));
  const WString root = tree.root();
  const WString missing = tree.Path(WIDE("missing"));
  const WString file = tree.Path(WIDE("file"));
  WCHAR name[MAX_PATH];
  const struct {
    const WCHAR* folder;
    const WCHAR* prefix;
    LPWSTR buffer;
    DWORD error;
  } cases[] = {
      {missing.c_str(), WIDE("x"), name, ERROR_DIRECTORY},
      {file.c_str(), WIDE("x"), name, ERROR_DIRECTORY},
      {nullptr, WIDE("x"), name, ERROR_INVALID_PARAMETER},
      {root.c_str(), nullptr, name, ERROR_INVALID_PARAMETER},
      {root.c_str(), WIDE("x"), nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(GetTempFileNameW(c.folder, c.prefix, 0, c.buffer), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(tree.List(), std::vector<WString>{WIDE("file")});
}

TEST(GetTempFileNameW, IsDeniedAFolderWithoutTheRightToWrite) {
  TempTree tree;
  AddReadOnlyFolder(tree);
  const WString folder = tree.Path(WIDE("ro"));
  const auto outcome = RunUnprivileged([&] {
    WCHAR name[MAX_PATH];
    return GetTempFileNameW(folder.c_str(), WIDE("x"), 0, name) != 0;
  });
  SKIP_UNLESS_RAN(outcome);
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_EQ(outcome->error, ERROR_ACCESS_DENIED);
}

// --- DeleteFileW ---

TEST(DeleteFileW, RemovesFilesAndLinksOnly) {
  TempTree tree;
  tree.AddFile(WIDE("sub/file"));
  tree.AddFile(WIDE("target"), "kept");
  tree.AddFolder(WIDE("folder"));
  ASSERT_EQ(symlink("target", PosixPath(tree.Path(WIDE("link"))).c_str()), 0);
  const WString root = tree.root();
  const struct {
    WString path;
    DWORD error;  // ERROR_SUCCESS when the entry is removed
  } cases[] = {
      {root + WIDE("\\sub\\file"), ERROR_SUCCESS},
      {tree.Path(WIDE("link")), ERROR_SUCCESS},
      {tree.Path(WIDE("folder")), ERROR_ACCESS_DENIED},
      {tree.Path(WIDE("missing")), ERROR_FILE_NOT_FOUND},
      {tree.Path(WIDE("missing/file")), ERROR_PATH_NOT_FOUND},
      {tree.Path(WIDE("target/file")), ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    const BOOL deleted = DeleteFileW(c.path.c_str());
    EXPECT_EQ(deleted ? ERROR_SUCCESS : GetLastError(), c.error);
  }
  EXPECT_EQ(tree.List(), (std::vector<WString>{WIDE("folder"), WIDE("sub"), WIDE("target")}));
  EXPECT_TRUE(tree.List(WIDE("sub")).empty());
  EXPECT_EQ(tree.Read(WIDE("target")), "kept");

  EXPECT_FALSE(DeleteFileW(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(DeleteFileW, IsDeniedAFileInAFolderWithoutTheRightToWrite) {
  TempTree tree;
  tree.AddFile(WIDE("ro/file"));
  AddReadOnlyFolder(tree);
  const WString file = tree.Path(WIDE("ro/file"));
  const auto outcome = RunUnprivileged([&] { return DeleteFileW(file.c_str()) != FALSE; });
  SKIP_UNLESS_RAN(outcome);
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_EQ(outcome->error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(tree.Exists(WIDE("ro/file")));
}

// --- WideCharToMultiByte ---

TEST(WideCharToMultiByte, AnswersTheSizeNeededAndFillsABufferOfThatSize) {
  const WCHAR text[] = u"h\u00E9llo";
  for (const UINT codePage : {CP_UTF8, CP_THREAD_ACP}) {
    SCOPED_TRACE(codePage);
    // With -1 the NUL is converted and counted.
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr), 7);
    std::string out(8, '#');
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, text, -1, out.data(), 7, nullptr, nullptr), 7);
    EXPECT_EQ(out, std::string("h\xC3\xA9llo\0#", 8));

    // An exact count converts that many units and adds no NUL.
    std::string part(8, '#');
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, text, 2, part.data(), 7, nullptr, nullptr), 3);
    EXPECT_EQ(part, "h\xC3\xA9#####");

    EXPECT_EQ(WideCharToMultiByte(codePage, 0, text, -1, out.data(), 6, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  }
}

TEST(WideCharToMultiByte, KeepsEscapedBytesInAnsiAndWritesValidUtf8) {
  constexpr UINT CP_ACP = 0;
  constexpr UINT CP_OEMCP = 1;
  const struct {
    UINT codePage;
    std::u16string text;
    const char* defaultChar;
    std::string bytes;
    bool usedDefault;
  } cases[] = {
      {CP_ACP, u"a\xDC80\xDCFF", nullptr, "a\x80\xFF", false},
      {CP_OEMCP, u"a\xD800" u"b", nullptr, "a?b", true},
      {CP_THREAD_ACP, u"\xDC41\xDBFF", "#!", "##", true},
      {CP_THREAD_ACP, u"\U0001F600", "#", "\xF0\x9F\x98\x80", false},
      {CP_UTF8, u"a\xD800" u"b", nullptr, "a\xEF\xBF\xBD" "b", false},
      {CP_UTF8, u"\xDCFF", nullptr, "\xEF\xBF\xBD", false},
      {CP_UTF8, u"\U0001F600", nullptr, "\xF0\x9F\x98\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const int count = static_cast<int>(c.text.size());
    BOOL usedDefault = TRUE;
    BOOL* usedDefaultOut = c.codePage == CP_UTF8 ? nullptr : &usedDefault;
    char out[16] = {};
    EXPECT_EQ(WideCharToMultiByte(c.codePage, 0, c.text.data(), count, out, sizeof out,
                                  c.defaultChar, usedDefaultOut),
              static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::string(out), c.bytes);
    if (usedDefaultOut) {
      EXPECT_EQ(usedDefault, c.usedDefault ? TRUE : FALSE);
    }
  }
}

TEST(WideCharToMultiByte, RejectsWhatWindowsRejects) {
  const WCHAR text[] = u"abc";
  char out[8];
  BOOL usedDefault = FALSE;
  const struct {
    UINT codePage;
    DWORD flags;
    const WCHAR* wide;
    int wideCount;
    int outSize;
    const char* defaultChar;
    BOOL* usedDefault;
    DWORD error;
  } cases[] = {
      {1252, 0, text, -1, 8, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0x80, text, -1, 8, nullptr, nullptr, ERROR_INVALID_FLAGS},
      {CP_UTF8, 0, text, -1, 8, "?", nullptr, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, text, -1, 8, nullptr, &usedDefault, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, nullptr, -1, 8, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, text, 0, 8, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {CP_THREAD_ACP, 0, text, -2, 8, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {CP_THREAD_ACP, 0, text, -1, -1, nullptr, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ", count " << c.wideCount);
    EXPECT_EQ(WideCharToMultiByte(c.codePage, c.flags, c.wide, c.wideCount, out, c.outSize,
                                  c.defaultChar, c.usedDefault),
              0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// --- MakeSureDirectoryPathExists ---

TEST(MakeSureDirectoryPathExists, MakesEveryFolderBeforeTheLastSeparator) {
  const struct {
    std::string path;  // below the tree's root
    std::vector<WString> folders;
    WString notMade;
  } cases[] = {
      {"\\a/b\\c\\", {WIDE("a"), WIDE("a/b"), WIDE("a/b/c")}, WIDE("")},
      {"\\a\\b\\file.jpg", {WIDE("a"), WIDE("a/b")}, WIDE("a/b/file.jpg")},
      {"/a//b/c", {WIDE("a"), WIDE("a/b")}, WIDE("a/b/c")},
      // A byte that is not UTF-8 names the folder as it is.
      {"\\x\xFF\\", {u"x\xDCFF"}, WIDE("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TempTree tree;
    const std::string path = Utf8(tree.root()) + c.path;
    EXPECT_TRUE(MakeSureDirectoryPathExists(path.c_str()));
    for (const WString& folder : c.folders) {
      EXPECT_TRUE(IsFolder(tree.Path(folder))) << Utf8(folder);
      EXPECT_EQ(Rights(tree.Path(folder)), AfterUmask(0777)) << Utf8(folder);
    }
    if (!c.notMade.empty()) {
      EXPECT_FALSE(tree.Exists(c.notMade));
    }
    // Folders that exist already are fine.
    EXPECT_TRUE(MakeSureDirectoryPathExists(path.c_str()));
  }
}

TEST(MakeSureDirectoryPathExists, CountsARelativePathFromTheCurrentFolder) {
  TempTree tree;
  const CurrentFolder current(tree.root());
  EXPECT_TRUE(MakeSureDirectoryPathExists("rel\\dir\\"));
  EXPECT_TRUE(IsFolder(tree.Path(WIDE("rel/dir"))));
}

TEST(MakeSureDirectoryPathExists, FailsWhereAFolderCannotBeMade) {
  TempTree tree;
  tree.AddFile(WIDE("file"));
  ASSERT_EQ(symlink("missing", PosixPath(tree.Path(WIDE("dangling"))).c_str()), 0);
  const std::string root = Utf8(tree.root());
  const struct {
    std::string path;
    DWORD error;
  } cases[] = {
      {root + "/file/sub/", ERROR_ALREADY_EXISTS},
      {root + "\\file\\", ERROR_ALREADY_EXISTS},
      {root + "/dangling/sub/", ERROR_ALREADY_EXISTS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(MakeSureDirectoryPathExists(c.path.c_str()));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(MakeSureDirectoryPathExists(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(MakeSureDirectoryPathExists, IsDeniedAFolderWithoutTheRightToWrite) {
  TempTree tree;
  AddReadOnlyFolder(tree);
  const std::string path = Utf8(tree.Path(WIDE("ro"))) + "/new/deeper/";
  const auto outcome = RunUnprivileged([&] { return MakeSureDirectoryPathExists(path.c_str()) != FALSE; });
  SKIP_UNLESS_RAN(outcome);
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_EQ(outcome->error, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(tree.Exists(WIDE("ro/new")));
}

}  // namespace
}  // namespace qel::posix
