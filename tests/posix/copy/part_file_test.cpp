// How an unnamed copy is finished and named: its mode set only where its
// creation did not give it already, linked with AT_EMPTY_PATH or through
// /proc, whichever the kernel grants, and locked before a temporary name
// makes it visible to other transfers.
#include "platform/posix/copy/part_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/kernel_faults.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

using test::PosixPath;

// Which way of linking an open file the fake linkat refuses, as the
// kernel does: with ENOENT.
bool refuseByDescriptor = false;
bool refuseThroughProc = false;
int refusedLinks = 0;

int LinkRefusing(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  const bool byDescriptor = (flags & AT_EMPTY_PATH) != 0;
  const bool throughProc = std::string_view(from).rfind("/proc/", 0) == 0;
  if ((byDescriptor && refuseByDescriptor) || (throughProc && refuseThroughProc)) {
    ++refusedLinks;
    errno = ENOENT;
    return -1;
  }
  return realKernelCalls().linkat(fromFolder, from, toFolder, to, flags);
}

// Another transfer into the same folder, sweeping it for abandoned
// temporary files the moment one gets its name.
int LinkThenSweep(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  const int linked = realKernelCalls().linkat(fromFolder, from, toFolder, to, flags);
  if (linked == 0 && std::string_view(to).rfind(".~qel-", 0) == 0) {
    RemoveAbandonedTemporaries(toFolder);
  }
  return linked;
}

class PosixPartFile : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.AddFile(u"card/a.jpg", "card file");
    tree_.AddFolder(u"pc");
    folder_ = ::open(PosixPath(tree_.Path(u"pc")).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_, 0);
    ASSERT_EQ(::stat(PosixPath(tree_.Path(u"card/a.jpg")).c_str(), &source_), 0);
  }
  void TearDown() override { ::close(folder_); }

  // Copies `content` into the folder as `name` through an unnamed file.
  DWORD CopyAs(const std::string& name, const std::string& content, bool replace) {
    PartFile part(folder_, PosixPath(tree_.Path(u"pc")));
    if (const DWORD error = part.Create(false, source_.st_mode)) return error;
    EXPECT_EQ(::write(part.fd(), content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
    if (const DWORD error = part.Finish(source_)) return error;
    return part.PutInPlace(name, replace);
  }

  test::TempTree tree_;
  int folder_ = -1;
  struct stat source_ {};
};

TEST_F(PosixPartFile, LinksTheWayTheKernelGrantsAndStaysWithIt) {
  struct Case {
    const char* name;
    bool refuseByDescriptor;
    bool refuseThroughProc;
    bool linked;
    int refusals;  // at most, over all files
  };
  const Case cases[] = {
      {"AT_EMPTY_PATH refused, as before Linux 6.10 without privilege", true, false, true, 1},
      {"no /proc", false, true, true, 1},
      {"neither", true, true, false, 6},
  };
  const std::vector<std::u16string> names = {u"1.jpg", u"2.jpg", u"3.jpg"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refuseByDescriptor = c.refuseByDescriptor;
    refuseThroughProc = c.refuseThroughProc;
    refusedLinks = 0;
    test::KernelFaults faults;
    faults.entries().linkat = LinkRefusing;
    for (const std::u16string& name : names) {
      const DWORD error = CopyAs(test::Utf8(name), "copy of " + test::Utf8(name), false);
      EXPECT_EQ(error == ERROR_SUCCESS, c.linked) << error;
    }
    EXPECT_LE(refusedLinks, c.refusals);
    EXPECT_EQ(tree_.List(u"pc"), c.linked ? names : std::vector<std::u16string>{});
    for (const std::u16string& name : tree_.List(u"pc")) {
      EXPECT_EQ(tree_.Read(u"pc/" + name), "copy of " + test::Utf8(name));
      ASSERT_EQ(::unlinkat(folder_, test::Utf8(name).c_str(), 0), 0);
    }
  }
}

// A copy gets the card file's mode less the umask, as cp gives it: a
// card that shows every file as 0777 (FAT, exFAT) gives no world-writable
// copies.
TEST_F(PosixPartFile, CopyTakesTheModeOfTheCardFileLessTheUmask) {
  const std::string card = PosixPath(tree_.Path(u"card/a.jpg"));
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    for (const mode_t mode : {mode_t{0644}, mode_t{0600}, mode_t{0755}, mode_t{0444}, mode_t{0777}}) {
      SCOPED_TRACE(std::to_string(mask) + " " + std::to_string(mode));
      ASSERT_EQ(::chmod(card.c_str(), mode), 0);
      ASSERT_EQ(::stat(card.c_str(), &source_), 0);
      const mode_t saved = ::umask(mask);
      EXPECT_EQ(CopyAs("a.jpg", "copy", false), ERROR_SUCCESS);
      ::umask(saved);
      struct stat copy {};
      ASSERT_EQ(::fstatat(folder_, "a.jpg", &copy, 0), 0);
      EXPECT_EQ(copy.st_mode & 07777, mode & ~mask);
      ASSERT_EQ(::unlinkat(folder_, "a.jpg", 0), 0);
    }
  }
}

// File systems that keep no modes refuse a change in their own ways
// (fusefat with ENOSYS): the copy is good all the same. Another failure
// of the change fails it.
TEST_F(PosixPartFile, ModeRefusedByAFileSystemWithoutModesIsNoFailure) {
  const std::string card = PosixPath(tree_.Path(u"card/a.jpg"));
  ASSERT_EQ(::chmod(card.c_str(), 0444), 0);  // a change is needed: no write for the owner
  ASSERT_EQ(::stat(card.c_str(), &source_), 0);
  const std::pair<int, DWORD> cases[] = {{ENOSYS, ERROR_SUCCESS},
                                         {EPERM, ERROR_SUCCESS},
                                         {EOPNOTSUPP, ERROR_SUCCESS},
                                         {EIO, ERROR_WRITE_FAULT}};
  for (const auto& [error, expected] : cases) {
    SCOPED_TRACE(error);
    test::KernelFaults faults([error = error](std::string_view call, long) {
      return call == "fchmod" ? error : 0;
    });
    EXPECT_EQ(CopyAs("a.jpg", "copy", false), expected);
    ::unlinkat(folder_, "a.jpg", 0);
  }
}

// What a killed copy left where names are taken with a placeholder: its
// temporary file and the empty placeholder of 1980 under the real name.
// Both go; an empty file of another time, or a file with data, is a copy.
TEST_F(PosixPartFile, PlaceholderOfAKilledCopyIsRemovedWithItsTemporaryFile) {
  const FILETIME placeholderTime = test::UtcFileTime(1980, 1, 2, 0);
  tree_.AddFile(u"pc/.~qel-0123456789abcdef.part", "partial");
  tree_.AddFile(u"pc/a.jpg", "", placeholderTime);
  tree_.AddFile(u"pc/b.jpg", "", test::UtcFileTime(2013, 5, 14));
  tree_.AddFile(u"pc/c.jpg", "data", placeholderTime);
  tree_.AddFile(u"pc/held.jpg", "", placeholderTime);
  const int held =
      ::open(PosixPath(tree_.Path(u"pc/held.jpg")).c_str(), O_RDWR | O_CLOEXEC);  // a running copy's
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  RemoveAbandonedTemporaries(folder_);

  ::close(held);
  EXPECT_EQ(tree_.List(u"pc"), (std::vector<std::u16string>{u"b.jpg", u"c.jpg", u"held.jpg"}));
}

// A copy put in place of an empty file (what a killed copy left under
// the name it claimed) replaces it only where nobody holds it and it is
// still empty; otherwise the name is taken, and what stands there stays.
TEST_F(PosixPartFile, CopyReplacesAnEmptyFileOnlyWhereNobodyHoldsIt) {
  enum class Standing { kEmpty, kHeld, kData, kGone };
  const struct {
    Standing standing;
    DWORD expected;
    const char* content;  // of a.jpg afterwards
  } cases[] = {
      {Standing::kEmpty, ERROR_SUCCESS, "copy"},
      {Standing::kHeld, ERROR_ALREADY_EXISTS, ""},  // a running copy's placeholder
      {Standing::kData, ERROR_ALREADY_EXISTS, "data"},
      {Standing::kGone, ERROR_SUCCESS, "copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.standing));
    if (c.standing != Standing::kGone) {
      tree_.AddFile(u"pc/a.jpg", c.standing == Standing::kData ? "data" : "");
    }
    const int held = ::open(PosixPath(tree_.Path(u"pc/a.jpg")).c_str(), O_RDONLY | O_CLOEXEC);
    if (c.standing == Standing::kHeld) {
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    {
      PartFile part(folder_, PosixPath(tree_.Path(u"pc")));
      ASSERT_EQ(part.Create(true, source_.st_mode), ERROR_SUCCESS);
      ASSERT_EQ(::write(part.fd(), "copy", 4), 4);
      ASSERT_EQ(part.Finish(source_), ERROR_SUCCESS);
      EXPECT_EQ(part.PutInPlaceOfEmpty("a.jpg"), c.expected);
    }
    if (held >= 0) ::close(held);
    EXPECT_EQ(tree_.List(u"pc"), std::vector<std::u16string>{u"a.jpg"});
    EXPECT_EQ(tree_.Read(u"pc/a.jpg"), c.content);
    ASSERT_EQ(::unlinkat(folder_, "a.jpg", 0), 0);
  }
}

// An unnamed copy that replaces a file is given a temporary name first; a
// transfer sweeping the folder just then must find it held.
TEST_F(PosixPartFile, TemporaryNameOfAnUnnamedCopyIsHeldFromItsStart) {
  tree_.AddFile(u"pc/a.jpg", "old");
  test::KernelFaults faults;
  faults.entries().linkat = LinkThenSweep;

  EXPECT_EQ(CopyAs("a.jpg", "new", true), ERROR_SUCCESS);

  EXPECT_EQ(tree_.List(u"pc"), std::vector<std::u16string>{u"a.jpg"});
  EXPECT_EQ(tree_.Read(u"pc/a.jpg"), "new");
}

}  // namespace
}  // namespace qel::posix
