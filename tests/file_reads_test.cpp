// Reading a file's bytes through the call table, as the system's own
// calls answer on Windows and the Linux layer's must too.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform_calls.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

// OPEN_EXISTING makes a missing file an error instead of creating it. The caller closes the
// handle.
HANDLE Open(const WString& path) {
  return platform::api.CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FileReads, ReadAtAnOffsetShortAtTheEndAndFailPastIt) {
  TempTree folder;
  folder.AddFile(WIDE("a.bin"), "0123456789");
  const HANDLE file = Open(folder.Path(WIDE("a.bin")));
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  // The file holds 10 bytes: 10 asked at offset 6 give the 4 that are left and still succeed,
  // while offset 10, just past the last byte, already fails.
  const struct {
    DWORD offset;
    DWORD asked;
    BOOL answer;
    DWORD error;  // with FALSE
    std::string got;
  } cases[] = {
      {0, 4, TRUE, 0, "0123"},
      {6, 10, TRUE, 0, "6789"},
      {10, 4, FALSE, ERROR_HANDLE_EOF, ""},
      {100, 4, FALSE, ERROR_HANDLE_EOF, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    char buffer[16] = {};
    // Starts at a count no case expects, so a call that leaves it unset is noticed; a failed read
    // must set it to 0.
    DWORD read = 99;
    OVERLAPPED at{};
    // The offset comes from here, so no case depends on where the previous read ended.
    at.Offset = c.offset;
    EXPECT_EQ(c.answer, platform::api.ReadFile(file, buffer, c.asked, &read, &at));
    if (!c.answer) {
      EXPECT_EQ(c.error, platform::api.GetLastError());
    }
    EXPECT_EQ(c.got, std::string(buffer, read));
  }
  EXPECT_TRUE(platform::api.CloseHandle(file));
}

TEST(FileReads, OpeningTellsAMissingFileFromAMissingFolder) {
  TempTree folder;
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(folder.Path(WIDE("none.jpg"))));
  // Read before the next Open, which may replace the error.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, platform::api.GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(folder.Path(WIDE("none/a.jpg"))));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, platform::api.GetLastError());
}

}  // namespace
}  // namespace qel::test
