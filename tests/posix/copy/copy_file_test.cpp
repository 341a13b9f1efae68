// Copying a card file's data: as much as the file had when it was opened,
// and a failure where it ends sooner, or before the size the collection saw.
#include "platform/posix/copy/copy_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "support/kernel_faults.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

// Sets three lengths of one source file against each other: what the collection saw, what it held
// at opening, and what it holds while being copied. Each case opens the source, rewrites that same
// file to another length, and only then runs CopyFileData with the size taken at opening. The
// table runs twice, once with copy_file_range working and once with it refused by EXDEV. Return
// code, last progress figure and bytes in the target must match the row either way.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// Gives the file at `path` the first `size` bytes of `content`.
void Rewrite(const std::string& path, const std::string& content, std::size_t size) {
  // Without O_TRUNC or O_CREAT this changes the very file that the test already holds open, so the
  // descriptor made earlier sees the new length.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, content.data(), size, 0), static_cast<ssize_t>(size));
  // Cuts what pwrite leaves behind when the file shrinks: after 1000 bytes are written into a file
  // of 5000, the old tail would still be there.
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

TEST(PosixCopyFile, CopiesWhatTheSourceHeldWhenOpenedAndFailsWhereItEndsShort) {
  struct Case {
    const char* name;
    std::size_t collected;  // the size the collection saw, 0 for none
    std::size_t atOpen;
    std::size_t whenCopied;
    // What must reach the target even on failure: a file of 2 MiB + 9 cut to 1 MiB + 7 still
    // delivers its 1 MiB + 7 bytes before the error.
    std::size_t copied;
    DWORD error;
  };
  const Case cases[] = {
      {"grew", 0, 3000, 8000, 3000, ERROR_SUCCESS},
      {"grew beyond a chunk", 0, kMiB + 5, 3 * kMiB, kMiB + 5, ERROR_SUCCESS},
      {"grew since the collection", 2000, 3000, 3000, 3000, ERROR_SUCCESS},
      {"shrank", 0, 5000, 1000, 1000, ERROR_HANDLE_EOF},
      {"shrank within its last chunk", 0, 2 * kMiB + 9, kMiB + 7, kMiB + 7, ERROR_HANDLE_EOF},
      {"shrank since the collection", 5000, 3000, 3000, 3000, ERROR_HANDLE_EOF},
      {"empty, so of no known size, and grew", 0, 0, 4000, 4000, ERROR_SUCCESS},
      {"of no known size, and shorter than collected", 5000, 0, 4000, 4000, ERROR_HANDLE_EOF},
  };
  std::string content(3 * kMiB, '\0');
  // The quotient breaks the 256-byte period of i * 7, so data copied from a wrong offset shows:
  // byte 0 is 0, while byte 256 is 1792 + 1, which is 1 modulo 256.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  for (const bool inKernel : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inKernel ? ", in the kernel" : ", through a buffer"));
      test::TempTree tree;
      tree.AddFile(u"card.jpg", std::string_view(content).substr(0, c.atOpen));
      tree.AddFile(u"copy.jpg");
      const std::string source = test::PosixPath(tree.Path(u"card.jpg"));
      UniqueFd opened;
      struct stat status {};
      ASSERT_EQ(OpenSourceFile(source, opened, status), ERROR_SUCCESS);
      Rewrite(source, content, c.whenCopied);
      UniqueFd target(
          ::open(test::PosixPath(tree.Path(u"copy.jpg")).c_str(), O_WRONLY | O_CLOEXEC));
      ASSERT_TRUE(target.valid());
      test::KernelFaults faults([inKernel](std::string_view call, long) {
        return !inKernel && call == "copy_file_range" ? EXDEV : 0;
      });
      std::vector<char> buffer;
      std::uint64_t reported = 0;
      EXPECT_EQ(CopyFileData(opened.get(), target.get(), static_cast<std::uint64_t>(status.st_size),
                             c.collected, buffer,
                             [&](std::uint64_t done) {
                               reported = done;
                               return true;
                             }),
                c.error);
      EXPECT_EQ(reported, c.copied);
      EXPECT_TRUE(tree.Read(u"copy.jpg") == content.substr(0, c.copied));
    }
  }
}

}  // namespace
}  // namespace qel::posix
