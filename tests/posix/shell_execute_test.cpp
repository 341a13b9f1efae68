#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/posix_calls.h"
#include "support/kernel_faults.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

using test::PosixPath;
using test::TempTree;
using test::Utf8;

constexpr std::intptr_t kFileNotFound = 2;
constexpr std::intptr_t kAccessDenied = 5;

// Sets PATH until the scope ends.
class SearchPath {
 public:
  explicit SearchPath(const std::string& value) {
    // The old value is copied before setenv, which may invalidate the pointer getenv gave. An
    // unset PATH leaves saved_ empty, which is not the same as a PATH set to "".
    if (const char* old = std::getenv("PATH")) saved_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~SearchPath() {
    if (saved_) {
      setenv("PATH", saved_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  // A copy would put PATH back a second time, at the end of some other scope.
  SearchPath(const SearchPath&) = delete;
  SearchPath& operator=(const SearchPath&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The handle returned is really a number: above 32 means success, anything lower is an error code,
// so the tests compare integers.
std::intptr_t Open(const WCHAR* operation, const WCHAR* file, const WCHAR* parameters) {
  return reinterpret_cast<std::intptr_t>(
      ShellExecuteW(nullptr, operation, file, parameters, nullptr, SW_SHOW));
}

// True when the process has no child left, running or ended.
bool HasNoChild() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// A tree whose "bin" holds a stand-in `xdg-open` that records the arguments
// it was given, NUL after each, in "arguments" and then makes "done".
class ShellExecuteWTest : public ::testing::Test {
 protected:
  ShellExecuteWTest() : bin_(PosixPath(tree_.Path(WIDE("bin")))) {
    const std::string record = PosixPath(tree_.Path(WIDE("arguments")));
    // The marker is made only after printf has closed the record, so a reader that sees ".done"
    // finds the arguments complete. The script uses shell built-ins only, as PATH holds nothing
    // but "bin" when it runs. With no arguments at all, printf still writes one NUL, which reads
    // back as a single empty argument.
    tree_.AddFile(WIDE("bin/xdg-open"), "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record +
                                            "'\n: > '" + record + ".done'\n");
    // Without the execute bit the launch would be refused, which is the very case the "unusable"
    // folder sets up.
    EXPECT_EQ(chmod((bin_ + "/xdg-open").c_str(), 0755), 0);
  }

  // The arguments the stand-in got, once it has finished; nothing when it
  // has not run within a few seconds.
  std::optional<std::vector<std::string>> ArgumentsReceived() {
    using namespace std::chrono;
    for (const auto until = steady_clock::now() + seconds(5); !tree_.Exists(WIDE("arguments.done"));) {
      if (steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(milliseconds(10));
    }
    const std::string record = tree_.Read(WIDE("arguments"));
    std::vector<std::string> arguments;
    // Each NUL closes one argument: "a\0b\0" gives "a" from 0 to 1 and "b" from 2 to 3, then the
    // search from 4 finds nothing and ends the loop.
    for (std::size_t from = 0, end; (end = record.find('\0', from)) != std::string::npos; from = end + 1) {
      arguments.push_back(record.substr(from, end - from));
    }
    // Both files go, or the next case would take this marker for its own and read stale arguments.
    unlink(PosixPath(tree_.Path(WIDE("arguments"))).c_str());
    unlink(PosixPath(tree_.Path(WIDE("arguments.done"))).c_str());
    return arguments;
  }

  // Declared before bin_, whose initializer already asks the tree for a path.
  TempTree tree_;
  std::string bin_;
};

TEST_F(ShellExecuteWTest, OpensTheFolderWithXdgOpenAndLeavesNoChild) {
  const WString root = tree_.root();
  const std::string posixRoot = PosixPath(root);
  const struct {
    const WCHAR* operation;
    const WCHAR* file;
    // nullopt becomes a null pointer in the call, apart from the empty string; both must open ".".
    std::optional<WString> parameters;
    std::string argument;
  } cases[] = {
      {WIDE("open"), WIDE("explorer.exe"), root + WIDE("\\pictures\\day one"),
       posixRoot + "/pictures/day one"},
      // Mapped characters and escaped bytes go back to their Linux bytes.
      {WIDE("open"), WIDE("explorer.exe"), root + u"/a\uF03Ab\xDCFF", posixRoot + "/a:b\xFF"},
      {WIDE("Open"), WIDE("EXPLORER.EXE"), WIDE("\"") + root + WIDE("\\pictures\""),
       posixRoot + "/pictures"},
      // A relative folder is made explicit: never a URL or an option.
      {WIDE("open"), WIDE("explorer.exe"), WIDE("https://example.com"), "./https://example.com"},
      {WIDE("open"), WIDE("explorer.exe"), WIDE("--help"), "./--help"},
      // No folder is the current one.
      {WIDE("open"), WIDE("explorer.exe"), WIDE(""), "."},
      {WIDE("open"), WIDE("explorer.exe"), std::nullopt, "."},
  };
  const SearchPath path(bin_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_GT(Open(c.operation, c.file, c.parameters ? c.parameters->c_str() : nullptr), 32);
    // Checked before waiting for the script, so the child must be reaped by the time the call
    // returns.
    EXPECT_TRUE(HasNoChild());
    EXPECT_EQ(ArgumentsReceived(), std::vector<std::string>{c.argument});
  }
}

TEST_F(ShellExecuteWTest, ReportsAMissingOrUnusableXdgOpen) {
  tree_.AddFolder(WIDE("empty"));
  tree_.AddFile(WIDE("unusable/xdg-open"), "#!/bin/sh\n");
  const WString folder = tree_.root();
  const struct {
    const char* searched;
    std::intptr_t result;
  } cases[] = {
      {"empty", kFileNotFound},
      {"unusable", kAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.searched);
    const SearchPath path(PosixPath(tree_.Path(test::Wide(c.searched))));
    EXPECT_EQ(Open(WIDE("open"), WIDE("explorer.exe"), folder.c_str()), c.result);
    EXPECT_TRUE(HasNoChild());
  }
}

TEST_F(ShellExecuteWTest, ReportsAChildThatCannotBeStarted) {
  const SearchPath path(bin_);
  const struct {
    const char* call;
    int error;
    std::intptr_t result;
  } cases[] = {
      {"fork", EAGAIN, 8},  // out of memory
      {"waitpid", EINVAL, SE_ERR_NOASSOC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    std::intptr_t result;
    {
      // A nonzero result is the error the named call fails with, and zero lets other calls
      // through. The faults end with this block, before the loop below does its own waiting.
      test::KernelFaults faults(
          [&](std::string_view call, long) { return call == c.call ? c.error : 0; });
      result = Open(WIDE("open"), WIDE("explorer.exe"), tree_.root().c_str());
    }
    EXPECT_EQ(result, c.result);
    // A child whose wait failed is reaped here, so the next case starts clean.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
  }
}

TEST_F(ShellExecuteWTest, KnowsNoOtherOperationOrProgram) {
  const WString folder = tree_.root();
  const struct {
    const WCHAR* operation;
    const WCHAR* file;
  } cases[] = {
      {WIDE("explore"), WIDE("explorer.exe")},
      {WIDE(""), WIDE("explorer.exe")},
      {nullptr, WIDE("explorer.exe")},
      {WIDE("open"), WIDE("notepad.exe")},
      {WIDE("open"), WIDE("explorer")},
      {WIDE("open"), nullptr},
  };
  // A working xdg-open is on PATH, so a refusal can only come from the operation or the program
  // name.
  const SearchPath path(bin_);
  for (const auto& c : cases) {
    // Null is spelled out for the trace only; Open still gets the null pointer itself.
    SCOPED_TRACE(Utf8(c.operation ? c.operation : WIDE("(null)")) + " " +
                 Utf8(c.file ? c.file : WIDE("(null)")));
    EXPECT_EQ(Open(c.operation, c.file, folder.c_str()), SE_ERR_NOASSOC);
  }
}

}  // namespace
}  // namespace qel::posix
