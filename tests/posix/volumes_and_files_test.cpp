/*
 * Checks the POSIX layer's GetVolumeInformationW, GetTempFileNameW, DeleteFileW, CreateDirectoryW
 * and LCMapStringW by what they return, the last error they set and what they leave on disk. The
 * tests of the file calls mostly build a TempTree, make the call and then look at the result
 * through the tree or stat. Many run a table of cases in order, with a trace to mark the case that
 * failed. Refusals for lack of rights come from a KernelFaults in an inner block, which ends
 * before the tree is looked at.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_paths.h"
#include "platform/posix/posix_calls.h"
#include "support/kernel_faults.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

using test::KernelFaults;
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
  // umask() tells the mask only by setting another, so it is 0 for a moment and put back at once.
  // It belongs to the whole process, so a file made by another thread in between would escape it.
  // With a mask of 022, 0666 becomes 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return rights & ~mask;
}

// Upper-case digits without leading zeros, as the temporary names carry them: 0x1A2B gives 1A2B
// and 0xF gives F.
WString Hex(UINT number) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%X", number);
  return test::Wide(digits);
}

// Makes `folder` the current folder until the scope ends.
class CurrentFolder {
 public:
  // The old folder is opened before the body changes folder. A descriptor finds the way back even
  // if that folder is renamed meanwhile, which a saved path would not.
  explicit CurrentFolder(WStringView folder) : saved_(open(".", O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(chdir(PosixPath(folder).c_str()), 0);
  }
  // Runs before the destructor of a TempTree declared earlier in the same scope, so the process
  // has left the tree by then.
  ~CurrentFolder() {
    EXPECT_EQ(fchdir(saved_), 0);
    close(saved_);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  int saved_;
};

// Fails every call of the kernel entry `call` with EACCES, as the kernel
// answers in a folder without the right to write.
KernelFaults::Decide DenyWrites(std::string_view denied) {
  // The lambda copies the view and not its characters, so the name must outlive the KernelFaults;
  // the callers pass literals. The call's number plays no part, so repeated tries are denied too.
  return [=](std::string_view call, long) { return call == denied ? EACCES : 0; };
}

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
  // Outputs may be null, with a size of 0 where they have one, and the folder needs no closing
  // separator here.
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
  // Not a drive root but a plain relative name, so this one is found in the current folder, while
  // C: is refused although a folder of that name is there too.
  tree.AddFolder(WIDE("C:folder"));
  const CurrentFolder current(tree.root());

  const struct {
    WString root;
    DWORD error;  // ERROR_SUCCESS when the query answers
  } cases[] = {
      {tree.Path(WIDE("folder")), ERROR_SUCCESS},
      {tree.root() + WIDE("\\folder\\"), ERROR_SUCCESS},
      {tree.Path(WIDE("link")), ERROR_SUCCESS},
      {WIDE("."), ERROR_SUCCESS},
      {WIDE("C:folder"), ERROR_SUCCESS},
      {WIDE(""), ERROR_PATH_NOT_FOUND},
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
    // Clears the error of the case before, which could otherwise pass for the answer of a call
    // that fails without setting one.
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
  // The serial number had room in both calls, so its old value shows that a failure leaves the
  // other outputs alone too.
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
  // The prefix is cut to three units, and a separator is added only where the folder does not end
  // in one. The number is cut to its low 16 bits, for the name and the return value alike: 0x12345
  // becomes 0x2345. A number other than 0 leaves the disk alone, so even a missing folder gives a
  // name.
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

// No Windows path limit: the longest Linux path less 14 units.
TEST(GetTempFileNameW, TakesFoldersUpToTheLongestPathLess14Units) {
  // The longest name, with 4 digits, fills all but one unit of the buffer.
  std::vector<WCHAR> name(platform::kLongestPath);
  // A separator, 3 units of prefix, 4 digits and .TMP add 12 units, so the name has kLongestPath -
  // 2 and its NUL takes one more.
  const WString longest(platform::kLongestPath - 14, u'a');
  EXPECT_EQ(GetTempFileNameW(longest.c_str(), WIDE("pre"), 0xFFFF, name.data()), 0xFFFFu);
  EXPECT_EQ(WString(name.data()), longest + WIDE("\\preFFFF.TMP"));

  // One unit more is refused even with the single digit of 1, with which the name would fit: the
  // limit is on the folder's length and not on the name formed.
  const WString tooLong(platform::kLongestPath - 13, u'a');
  EXPECT_EQ(GetTempFileNameW(tooLong.c_str(), WIDE("pre"), 1, name.data()), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST(GetTempFileNameW, CreatesAnEmptyFileUnderAFreeNumber) {
  TempTree tree;
  WCHAR name[MAX_PATH];
  // A number of 0 asks for a free one and for the file to be made. The return value 0 means
  // failure, so a good number lies between 1 and FFFF.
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
  // The two numbers that come next are taken, one by a file and one by a folder. after() never
  // gives 0: FFFE leads to FFFF and FFFF to 1.
  tree.AddFile(WIDE("t") + Hex(after(firstNumber)) + WIDE(".TMP"), "taken");
  tree.AddFolder(WIDE("t") + Hex(after(after(firstNumber))) + WIDE(".TMP"));
  WCHAR second[MAX_PATH];
  // Both taken numbers are stepped over: after 5 come 6 and 7, which are taken, and then 8.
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
  tree.AddFolder(WIDE("ro"));
  const WString folder = tree.Path(WIDE("ro"));
  WCHAR name[MAX_PATH];
  {
    // A superuser may write whatever a folder's mode says, so the refusal is made at the kernel
    // entry and holds for any user that runs the tests.
    KernelFaults denied(DenyWrites("openat"));
    EXPECT_EQ(GetTempFileNameW(folder.c_str(), WIDE("x"), 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_TRUE(tree.List(WIDE("ro")).empty());
}

// --- DeleteFileW ---

TEST(DeleteFileW, RemovesFilesAndLinksOnly) {
  TempTree tree;
  tree.AddFile(WIDE("sub/file"));
  tree.AddFile(WIDE("target"), "kept");
  tree.AddFolder(WIDE("folder"));
  ASSERT_EQ(symlink("target", PosixPath(tree.Path(WIDE("link"))).c_str()), 0);
  const WString root = tree.root();
  // A link goes without its target. A missing last part gives ERROR_FILE_NOT_FOUND, while a part
  // before it that is missing or is a file gives ERROR_PATH_NOT_FOUND.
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
  const WString file = tree.Path(WIDE("ro/file"));
  {
    KernelFaults denied(DenyWrites("unlinkat"));
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_TRUE(tree.Exists(WIDE("ro/file")));
}

// --- CreateDirectoryW ---

TEST(CreateDirectoryW, MakesOneFolderAndTellsWhyItCannot) {
  TempTree tree;
  tree.AddFile(WIDE("file"));
  // The order matters: the second case for the folder new expects the one that the first has made.
  // Only the last part is made, so a missing parent is an error.
  const struct {
    WString path;  // below the tree's root
    DWORD error;   // ERROR_SUCCESS: made
  } cases[] = {
      {WIDE("new"), ERROR_SUCCESS},
      // A byte that is not UTF-8 names the folder as it is.
      {u"x\xDCFF", ERROR_SUCCESS},
      {WIDE("new"), ERROR_ALREADY_EXISTS},
      {WIDE("file"), ERROR_ALREADY_EXISTS},
      {WIDE("missing/below"), ERROR_PATH_NOT_FOUND},
      {WIDE("file/below"), ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    const BOOL made = CreateDirectoryW(tree.Path(c.path).c_str(), nullptr);
    EXPECT_EQ(made ? ERROR_SUCCESS : GetLastError(), c.error);
    if (made) {
      EXPECT_TRUE(IsFolder(tree.Path(c.path)));
      EXPECT_EQ(Rights(tree.Path(c.path)), AfterUmask(0777));
    }
  }
  EXPECT_FALSE(CreateDirectoryW(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CreateDirectoryW, IsDeniedAFolderWithoutTheRightToWrite) {
  TempTree tree;
  tree.AddFolder(WIDE("ro"));
  const WString path = tree.Path(WIDE("ro/new"));
  {
    KernelFaults denied(DenyWrites("mkdirat"));
    EXPECT_FALSE(CreateDirectoryW(path.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(tree.Exists(WIDE("ro/new")));
}

// --- LCMapStringW ---

TEST(LCMapStringW, UpperCasesUnitByUnitAsNamesAreCompared) {
  const struct {
    std::u16string text;
    std::u16string upper;
  } cases[] = {
      {u"img_0001.jpg", u"IMG_0001.JPG"},
      {u"\u00E9t\u00E9 \u0444\u043E\u0442\u043E", u"\u00C9T\u00C9 \u0424\u041E\u0422\u041E"},
      // No special casing: the sharp s keeps its one unit.
      {u"stra\u00DFe", u"STRA\u00DFE"},
      // Escaped bytes, stand-ins and pairs pass unchanged.
      {u"a\xDCFF\uF02A\U0001F600", u"A\xDCFF\uF02A\U0001F600"},
  };
  for (const auto& c : cases) {
    const int count = static_cast<int>(c.text.size());
    std::u16string out(c.text.size(), u'#');
    // Without a buffer the call tells the units needed. The count is given, so no NUL is counted
    // or written.
    EXPECT_EQ(LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, c.text.data(), count, nullptr, 0), count);
    EXPECT_EQ(LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, c.text.data(), count, out.data(), count),
              count);
    EXPECT_EQ(out, c.upper) << Utf8(c.text);
  }
  WCHAR small[2];
  // A length of -1 takes the text up to its NUL, and the buffer of two units is too short for
  // three letters.
  EXPECT_EQ(LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, u"abc", -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // An unsupported flag is refused even when only the size is asked for.
  EXPECT_EQ(LCMapStringW(LOCALE_INVARIANT, 0x100, u"abc", -1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

}  // namespace
}  // namespace qel::posix
