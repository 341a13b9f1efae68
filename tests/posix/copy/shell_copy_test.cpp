// SHFileOperationW's copy engine on real folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/posix/posix_calls.h"
#include "qelman.h"
#include "support/copy_flags.h"
#include "support/kernel_faults.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

using test::kAskFlags;
using test::kReplaceFlags;
using test::PosixPath;
using test::TempTree;
using test::UtcFileTime;

// The result expected of a pair whose source and destination are one file. The case
// SourceIsItsOwnDestination is where it is used.
constexpr int kSameFile = 0x71;
constexpr std::size_t kMiB = std::size_t{1} << 20;

// A source and its destination.
using PathPair = std::pair<std::u16string, std::u16string>;

// The generator has a fixed seed, so two calls give the same bytes and a shorter string is the
// start of a longer one. Unlike a run of one letter, such content shows a chunk that was dropped,
// doubled or written at a wrong offset when the whole file is compared.
std::string PseudoRandomBytes(std::size_t size) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// Follows links, as stat(2) does. A failure is recorded without ending the test, and the caller
// then gets a zeroed struct, so a comparison of its inode or device after that means nothing.
struct stat StatusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// Names the copy engine may leave behind only when it is broken.
std::vector<std::string> LeftoverTemporaries(const TempTree& tree) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(PosixPath(tree.root()))) {
    const std::string name = entry.path().filename();
    // The whole tree is searched, the card side as well. The first test leaves out the dash and
    // thereby also finds a journal such as ".~qel-renames"; the second finds ".part" anywhere in a
    // name. Test files in a tree checked with this must therefore avoid both.
    if (name.rfind(".~qel", 0) == 0 || name.find(".part") != std::string::npos) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// Ends each path with a NUL and the list with one more: {"a", "b"} becomes a NUL b NUL NUL.
// Without that last NUL a reader would look for a further path behind the list. No paths at all
// give a single NUL here, which is an empty list.
std::u16string DoubleNulList(const std::vector<std::u16string>& paths) {
  std::u16string list;
  for (const std::u16string& path : paths) list += path + u'\0';
  return list + u'\0';
}

// What the library tells of the pairs of the lists `from` and `to`: each
// path's length as its list gives it, and the sources' `sizes` (0 past
// their end).
std::vector<KnownCopyPair> KnownPairsOf(std::u16string_view from, std::u16string_view to,
                                        const std::vector<ULONGLONG>& sizes) {
  std::vector<KnownCopyPair> known;
  // Walks both lists in step, each by its own offset since paths differ in length. In "ab", NUL,
  // "c", NUL, NUL the offset s goes 0, 3, 5: the first NUL after 0 is at 2, so the length is 2;
  // the next is at 4, so the length is 1; at 5 stands the closing NUL, and the walk ends. It also
  // ends where the shorter list does.
  for (std::size_t s = 0, d = 0; s < from.size() && d < to.size() && from[s] != 0 && to[d] != 0;
       s = from.find(u'\0', s) + 1, d = to.find(u'\0', d) + 1) {
    // The pairs found so far number the current one, which picks its size. Lengths count UTF-16
    // units without the NUL.
    const std::size_t i = known.size();
    known.push_back(KnownCopyPair{i < sizes.size() ? sizes[i] : 0,
                                  static_cast<UINT>(from.find(u'\0', s) - s),
                                  static_cast<UINT>(to.find(u'\0', d) - d)});
  }
  return known;
}

// The library's request for the lists `from` and `to`.
SHFILEOPSTRUCTW RequestFor(const std::u16string& from, const std::u16string& to,
                           FILEOP_FLAGS flags = kAskFlags) {
  // The request holds pointers into `from` and `to` and copies nothing, so both strings must be
  // named variables that live until the call returns. A temporary passed here would leave the
  // request pointing at freed text.
  return SHFILEOPSTRUCTW{nullptr, FO_COPY, from.c_str(), to.c_str(),
                         flags,   FALSE,   nullptr,      nullptr};
}

// What a progress handler was told, kept beyond the call.
struct ProgressEvent {
  // A plain copy of the struct, so its two path pointers still point at the caller's text. The
  // tests use them only to tell null from not null, which marks the call for the totals; the text
  // itself is read from the strings below, which are empty where the pointer was null.
  QelCopyProgress progress;
  std::u16string source;
  std::u16string destination;
};

// What a file handler was told, kept beyond the call.
struct Outcome {
  std::u16string source;
  std::u16string destination;
  std::uint32_t outcome;
  std::uint32_t error;
  std::uint64_t bytes;
  int systemError = 0;  // compared only where a test names it

  // The system error is left out because Expected has no cause to give and leaves it 0. Comparing
  // it here would fail the outcomes of failed files, so tests that care look at the field by
  // itself.
  bool operator==(const Outcome& other) const {
    return std::tie(source, destination, outcome, error, bytes) ==
           std::tie(other.source, other.destination, other.outcome, other.error, other.bytes);
  }
  friend void PrintTo(const Outcome& o, std::ostream* out) {
    *out << test::Utf8(o.source) << ": outcome " << o.outcome << ", error " << o.error << ", "
         << o.bytes << " bytes";
  }
};

// One pair of a plan, kept beyond the call.
struct Planned {
  std::u16string source;
  std::u16string destination;
  std::uint64_t bytes;

  bool operator==(const Planned& other) const {
    return std::tie(source, destination, bytes) ==
           std::tie(other.source, other.destination, other.bytes);
  }
};

// Handlers that answer from a script and record every call.
struct ScriptedHandlers {
  // Question n takes answer n, in the order the questions come. A test that scripts fewer answers
  // than there are conflicts fails in Confirm.
  std::vector<int> answers;
  std::vector<PathPair> asked;  // full paths as the handler got them
  std::vector<ProgressEvent> events;
  std::function<bool(const ProgressEvent&)> cancelWhen;
  std::function<void(const ProgressEvent&)> onProgress;
  int planAnswer = 0;
  std::vector<std::vector<Planned>> plans;
  std::vector<Outcome> outcomes;
  // Filled by all four handlers. A test compares it with a set of its own thread alone to prove
  // that the host hears nothing from a worker.
  std::set<std::thread::id> threads;  // that any handler was called on

  static int Confirm(void* context, const QelChar* source, const QelChar* destination) {
    auto& self = *static_cast<ScriptedHandlers*>(context);
    self.threads.insert(std::this_thread::get_id());
    // The question is recorded before the script is consulted, so an unexpected one is still seen
    // in `asked`, and the answer's index is the new size less one.
    self.asked.emplace_back(source, destination);
    if (self.asked.size() > self.answers.size()) {
      ADD_FAILURE() << "asked more often than scripted";
      // Beyond the script the request is cancelled, so a test that went wrong stops soon and
      // replaces nothing more.
      return QEL_CONFLICT_CANCEL;
    }
    return self.answers[self.asked.size() - 1];
  }

  static int Progress(void* context, const QelCopyProgress* progress) {
    auto& self = *static_cast<ScriptedHandlers*>(context);
    self.threads.insert(std::this_thread::get_id());
    // A null path becomes empty text: a string cannot be constructed from a null pointer, and the
    // call for the totals gives null for both paths.
    ProgressEvent event{*progress, progress->currentSource ? progress->currentSource : u"",
                        progress->currentDestination ? progress->currentDestination : u""};
    self.events.push_back(event);
    // The order matters to the tests. The event is recorded first, so a call that cancels is the
    // last one in `events`; then the test's action runs, which may change the folders; the answer
    // to the engine comes last.
    if (self.onProgress) self.onProgress(event);
    return self.cancelWhen && self.cancelWhen(event) ? 1 : 0;
  }

  static int Plan(void* context, const QelCopyPair* pairs, size_t count) {
    auto& self = *static_cast<ScriptedHandlers*>(context);
    self.threads.insert(std::this_thread::get_id());
    // One entry is added per call, even for a plan of no pairs, so the size of `plans` tells how
    // often the handler was called.
    std::vector<Planned>& plan = self.plans.emplace_back();
    for (std::size_t i = 0; i < count; ++i) {
      plan.push_back(Planned{pairs[i].source, pairs[i].destination, pairs[i].bytes});
    }
    return self.planAnswer;
  }

  static void FileDone(void* context, const QelFileOutcome* o) {
    auto& self = *static_cast<ScriptedHandlers*>(context);
    self.threads.insert(std::this_thread::get_id());
    self.outcomes.push_back(
        Outcome{o->source, o->destination, o->outcome, o->error, o->bytes, o->systemError});
  }
};

// Which handlers a test installs.
enum HandlerSet : unsigned {
  // Bits, to be joined with | for InstallHandlers. A handler whose bit is missing stays null in
  // the table, which is how a test runs without a confirmation handler.
  kConfirm = 1,
  kProgress = 2,
  kPlan = 4,
  kFileDone = 8,
};

// The folder in which RefuseCreation refuses new files.
ino_t refusingFolder = 0;

// openat as in a folder without write permission (which root passes by).
int RefuseCreation(int folder, const char* path, int flags, mode_t mode) {
  struct stat status;
  // O_TMPFILE contains the bit of O_DIRECTORY, so all of its bits must be compared. A plain test
  // for nonzero would take each opening of a folder for the creation of a file and refuse that
  // too.
  const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  // The folder is told by its inode, not by its path, so it is found through whichever descriptor
  // the engine holds on it. An open relative to AT_FDCWD has no descriptor to ask: fstat fails and
  // the call goes through.
  if (creates && ::fstat(folder, &status) == 0 && status.st_ino == refusingFolder) {
    errno = EACCES;
    return -1;
  }
  return realKernelCalls().openat(folder, path, flags, mode);
}

// The folders the copy engine opened by path, and those it tried to make.
std::vector<std::string> openedFolders;
std::vector<std::string> triedFolders;

// The real call comes first and only a success is recorded, so the failed attempt to open a folder
// that is still missing adds nothing. Opens relative to a folder's descriptor are left out as
// well.
int RecordFolderOpens(int folder, const char* path, int flags, mode_t mode) {
  const int fd = realKernelCalls().openat(folder, path, flags, mode);
  if (fd >= 0 && folder == AT_FDCWD && (flags & O_DIRECTORY) != 0) openedFolders.push_back(path);
  return fd;
}

// Recorded before the outcome is known, so attempts that fail for want of a parent are in the list
// too. The order of the attempts is what the test looks at.
int RecordMakeFolder(int folder, const char* path, mode_t mode) {
  triedFolders.push_back(path);
  return realKernelCalls().mkdirat(folder, path, mode);
}

// Gives each test a folder tree, scripted handlers and, where wanted, a kernel table with faults.
// The first section is public because the functions that prepare a FailureCase are not members and
// yet use DenyWrites and the tree.
class PosixShellCopy : public ::testing::Test {
 public:
  // Makes creating files in `relative` fail as without write permission.
  void DenyWrites(const std::u16string& relative) {
    tree_.AddFolder(relative);
    // The folder has to exist before its inode can be read, hence the order of these lines. One
    // inode is kept in a global, so a test can deny writes in one folder at a time.
    refusingFolder = StatusOf(PosixPath(Full(relative))).st_ino;
    // The table stays in force after this returns, through the copy that follows. Creations in
    // other folders still reach the real openat.
    faults_.emplace().entries().openat = RefuseCreation;
  }

  TempTree tree_;

 protected:
  // The handlers belong to the process, not to the fixture, and their context points at
  // `handlers_`. Left installed, they would have the next test's copy call into a fixture that is
  // gone.
  void TearDown() override { QelSetCopyHandlers(nullptr); }

  // The context is the address of the member itself, so assigning a fresh ScriptedHandlers to it
  // between two cases keeps the pointer good and merely clears what was recorded.
  void InstallHandlers(unsigned set) {
    QelCopyHandlers handlers{};
    handlers.context = &handlers_;
    if (set & kConfirm) handlers.confirmReplace = &ScriptedHandlers::Confirm;
    if (set & kProgress) handlers.progress = &ScriptedHandlers::Progress;
    if (set & kPlan) handlers.plan = &ScriptedHandlers::Plan;
    if (set & kFileDone) handlers.fileDone = &ScriptedHandlers::FileDone;
    QelSetCopyHandlers(&handlers);
  }

  // The outcomes the file handler must hear for `pairs` (relative to the
  // tree), one per pair in order: {QEL_OUTCOME_*, error}; bytes are those
  // of the card file for a copied pair.
  std::vector<Outcome> Expected(const std::vector<PathPair>& pairs,
                                const std::vector<std::pair<std::uint32_t, int>>& endings) const {
    std::vector<Outcome> expected;
    // Ends with the shorter of the two lists, so a missing ending shows up as an outcome too few
    // when the caller compares.
    for (std::size_t i = 0; i < pairs.size() && i < endings.size(); ++i) {
      const auto [outcome, error] = endings[i];
      // The size is read from the source at the time of this call, after the copy in these tests.
      // For a file that grew since its size was collected it is therefore the size now, not the
      // one in the request.
      const std::uint64_t bytes =
          outcome == QEL_OUTCOME_COPIED ? tree_.Read(pairs[i].first).size() : 0;
      expected.push_back(Outcome{Full(pairs[i].first), Full(pairs[i].second), outcome,
                                 static_cast<std::uint32_t>(error), bytes});
    }
    return expected;
  }

  std::u16string Full(const std::u16string& relative) const { return tree_.Path(relative); }

  // Copies the pairs (relative to the tree) in one request, which gives
  // the sources' `sizes`, and with them the lengths of the paths, when
  // there are any.
  int Copy(const std::vector<PathPair>& pairs, FILEOP_FLAGS flags = kAskFlags,
           const std::vector<ULONGLONG>& sizes = {}) {
    std::vector<std::u16string> sources, destinations;
    for (const auto& [source, destination] : pairs) {
      sources.push_back(Full(source));
      destinations.push_back(Full(destination));
    }
    // Both lists are kept in variables of this function because the request only points at them.
    // The same goes for the known pairs, whose data must outlive the call below.
    const std::u16string from = DoubleNulList(sources);
    const std::u16string to = DoubleNulList(destinations);
    SHFILEOPSTRUCTW op = RequestFor(from, to, flags);
    const std::vector<KnownCopyPair> known = KnownPairsOf(from, to, sizes);
    // With no sizes the field stays as RequestFor left it, and the engine has the two lists alone
    // to go by. Tests thus choose between the two forms of a request by the third argument.
    if (!sizes.empty()) op.knownPairs = known.data();
    const int result = SHFileOperationW(&op);
    // Overwritten by every copy, so after two copies in one test it tells of the second.
    aborted_ = op.fAnyOperationsAborted;
    return result;
  }

  // What lies at `relative`, to compare before and after a copy.
  std::string EntryState(const std::u16string& relative) const {
    struct stat status;
    // lstat looks at the entry itself and not at what a link points to. Any failure counts as
    // "nothing", including a parent that is a file, as for pc/2024/01/first.jpg where pc/2024 is
    // one.
    if (::lstat(PosixPath(Full(relative)).c_str(), &status) != 0) return "nothing";
    if (!S_ISDIR(status.st_mode)) return "file: " + tree_.Read(relative);
    std::string state = "folder:";
    // A folder is described by the names in it, not by their content. That suffices to see whether
    // a failed copy added or removed an entry.
    for (const std::u16string& name : tree_.List(relative)) state += " " + test::Utf8(name);
    return state;
  }

  ScriptedHandlers handlers_;
  BOOL aborted_ = FALSE;
  // Optional, so that a test can put a table in place when its files are ready and take it away
  // before it checks them. Being the last member, it is destroyed before the tree and the
  // handlers.
  std::optional<test::KernelFaults> faults_;
};

TEST_F(PosixShellCopy, CopiesContentLastWriteTimeAndModeIntoNewFolders) {
  // 2.5 MiB, or 2,621,440 bytes, so the content does not end on a whole MiB.
  const std::string big = PseudoRandomBytes(5 * kMiB / 2);
  tree_.AddFile(u"card/DCIM/100/a.jpg", "alpha");
  tree_.AddFile(u"card/DCIM/100/b.jpg", big, UtcFileTime(2019, 2, 3));
  const std::string a = PosixPath(Full(u"card/DCIM/100/a.jpg"));
  const std::string b = PosixPath(Full(u"card/DCIM/100/b.jpg"));
  // The access time is left as it is. The last-write time has nanoseconds that are no multiple of
  // 100, the step of a FILETIME: a copy dated by way of one would come out as 123456700, and the
  // comparison of tv_nsec below would show it.
  const timespec times[2] = {{0, UTIME_OMIT}, {1620000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
  // The two modes differ, so no fixed mode could pass for both. Both come through a umask of 022
  // unchanged, which the comparison with the source relies on; a umask of 077 would turn 0640 into
  // 0600.
  ASSERT_EQ(::chmod(b.c_str(), 0444), 0);

  ASSERT_EQ(Copy({{u"card/DCIM/100/a.jpg", u"pc/2021/05/a.jpg"},
                  {u"card/DCIM/100/b.jpg", u"pc/2019/b.jpg"}}),
            0);
  EXPECT_FALSE(aborted_);

  EXPECT_EQ(tree_.Read(u"pc/2021/05/a.jpg"), "alpha");
  EXPECT_EQ(tree_.Read(u"pc/2019/b.jpg"), big);
  for (const auto& [source, copy] : {std::pair{a, PosixPath(Full(u"pc/2021/05/a.jpg"))},
                                     std::pair{b, PosixPath(Full(u"pc/2019/b.jpg"))}}) {
    const struct stat from = StatusOf(source);
    const struct stat to = StatusOf(copy);
    EXPECT_EQ(to.st_mtim.tv_sec, from.st_mtim.tv_sec) << copy;
    EXPECT_EQ(to.st_mtim.tv_nsec, from.st_mtim.tv_nsec) << copy;
    EXPECT_EQ(to.st_mode & 07777, from.st_mode & 07777) << copy;
  }
  // The listings show that nothing but the copy stands in each folder, a temporary file included.
  EXPECT_EQ(tree_.List(u"pc/2021/05"), std::vector<std::u16string>{u"a.jpg"});
  EXPECT_EQ(tree_.List(u"pc/2019"), std::vector<std::u16string>{u"b.jpg"});
}

// The kernel cannot copy between different file systems itself; the copy
// goes through a buffer then.
TEST_F(PosixShellCopy, CopiesFromAnotherFileSystem) {
  // mkstemp writes the name it chose into this array, so it must be writable and may not be a
  // string literal's own storage.
  char sourcePath[] = "/dev/shm/qelcardXXXXXX";
  const int fd = ::mkstemp(sourcePath);
  if (fd < 0) GTEST_SKIP() << "no /dev/shm";
  const std::string content = PseudoRandomBytes(3 * kMiB / 2);
  const bool written =
      ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  // Declared before the first check that can leave the test, so the file, which lies outside the
  // tree, is unlinked on a failure and on a skip as well.
  struct RemoveAtEnd {
    const char* path;
    ~RemoveAtEnd() { ::unlink(path); }
  } removeAtEnd{sourcePath};
  // Checked only now, and not where the file was written, so that a failure does not leave the
  // file behind or the descriptor open.
  ASSERT_TRUE(written);
  tree_.AddFolder(u"pc");
  // On one and the same file system the copy would pass without taking the way this test is about,
  // so it is skipped rather than counted as passed.
  if (StatusOf(sourcePath).st_dev == StatusOf(PosixPath(Full(u"pc"))).st_dev) {
    GTEST_SKIP() << "/dev/shm lies on the test folder's file system";
  }
  // Copy() takes paths below the tree, and this source is not one of them, so the request is put
  // together by hand.
  const std::u16string from = DoubleNulList({test::Wide(sourcePath)});
  const std::u16string to = DoubleNulList({Full(u"pc/x.jpg")});
  SHFILEOPSTRUCTW op = RequestFor(from, to);
  ASSERT_EQ(SHFileOperationW(&op), 0);
  EXPECT_EQ(tree_.Read(u"pc/x.jpg"), content);
}

// Library names hold private-use characters where the Linux names hold
// characters Windows paths cannot: U+F02A "*", U+F05C "\", U+F03A ":".
// The handlers hear the real Linux paths, never those stand-ins.
TEST_F(PosixShellCopy, NamesWindowsCannotHoldAreCopiedAndHeardUnderTheirOwnNames) {
  const std::u16string name = u"a\uF02Ab\uF05Cc\uF03Ad\xFF.jpg";
  const std::u16string source = u"card/" + name;
  const std::u16string destination = u"pc/x\uF03Ay/" + name;
  tree_.AddFile(source, "odd");
  // The destination exists already, so the confirmation handler is asked too and all four handlers
  // have a path to hear.
  tree_.AddFile(destination, "old");
  handlers_.answers = {QEL_CONFLICT_REPLACE};
  InstallHandlers(kConfirm | kProgress | kPlan | kFileDone);

  ASSERT_EQ(Copy({{source, destination}}), 0);

  const std::string root = PosixPath(tree_.root());
  // Opened under the literal Linux name and not through tree_.Read, which takes library names: the
  // check then does not depend on the mapping it is to prove. U+00FF at the end of the name is the
  // two bytes C3 BF in UTF-8.
  std::ifstream copy(root + "/pc/x:y/a*b\\c:d\xC3\xBF.jpg", std::ios::binary);
  ASSERT_TRUE(copy.good());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "odd");

  const std::u16string hostName = u"a*b\\c:d\xFF.jpg";
  const PathPair host{tree_.root() + u"/card/" + hostName, tree_.root() + u"/pc/x:y/" + hostName};
  EXPECT_EQ(handlers_.plans,
            (std::vector<std::vector<Planned>>{{Planned{host.first, host.second, 3}}}));
  EXPECT_EQ(handlers_.asked, std::vector<PathPair>{host});
  ASSERT_EQ(handlers_.events.size(), 4u);  // totals, start, bytes, end
  // Starts at 1 because the first event gives the totals and has no paths.
  for (std::size_t i = 1; i < handlers_.events.size(); ++i) {
    EXPECT_EQ(PathPair(handlers_.events[i].source, handlers_.events[i].destination), host) << i;
  }
  EXPECT_EQ(handlers_.outcomes,
            (std::vector<Outcome>{Outcome{host.first, host.second, QEL_OUTCOME_COPIED, 0, 3}}));
}

// Request text that is not its own host form: escaped bytes are heard as
// the character they make, "\" as "/", and text that names no Linux path
// as it was given.
TEST_F(PosixShellCopy, HandlersHearRequestTextInHostForm) {
  tree_.AddFile(u"card/caf\u00e9.jpg", "e");
  const std::u16string root = tree_.root();
  const std::u16string card = root + u"/card/caf\u00e9.jpg";
  struct Case {
    const char* name;
    PathPair request;
    PathPair host;
    std::uint64_t bytes;
    std::uint32_t error;
  };
  // In the first case the units DCC3 and DCA9 each carry one byte, C3 and A9, which together are
  // the UTF-8 form of U+00E9. The request thus names the same file as the plain text does. A lone
  // D800 carries no byte, so that pair has no Linux path: it is planned with 0 bytes and fails.
  const Case cases[] = {
      {"escaped bytes", {root + u"/card/caf\xDCC3\xDCA9.jpg", root + u"/pc/\xDCC3\xDCA9.jpg"},
       {card, root + u"/pc/\u00e9.jpg"}, 1, 0},
      {"backslashes", {root + u"\\card\\caf\u00e9.jpg", root + u"\\pc\\b.jpg"},
       {card, root + u"/pc/b.jpg"}, 1, 0},
      {"no Linux path", {root + u"/card/\xD800.jpg", root + u"/pc/\xD800.jpg"},
       {root + u"/card/\xD800.jpg", root + u"/pc/\xD800.jpg"}, 0, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Plans and outcomes are compared whole, so those of the case before must go first.
    handlers_ = ScriptedHandlers{};
    InstallHandlers(kPlan | kFileDone);
    const std::u16string from = DoubleNulList({c.request.first});
    const std::u16string to = DoubleNulList({c.request.second});
    SHFILEOPSTRUCTW op = RequestFor(from, to, kReplaceFlags);

    EXPECT_EQ(SHFileOperationW(&op), static_cast<int>(c.error));
    EXPECT_EQ(handlers_.plans, (std::vector<std::vector<Planned>>{
                                   {Planned{c.host.first, c.host.second, c.bytes}}}));
    const std::uint32_t outcome = c.error == 0 ? QEL_OUTCOME_COPIED : QEL_OUTCOME_FAILED;
    EXPECT_EQ(handlers_.outcomes, (std::vector<Outcome>{
                                      Outcome{c.host.first, c.host.second, outcome, c.error,
                                              c.error == 0 ? c.bytes : 0}}));
  }
  // Checked once after all cases: the two valid requests left their copies, and the one without a
  // Linux path made nothing.
  EXPECT_EQ(tree_.List(u"pc"), (std::vector<std::u16string>{u"b.jpg", u"\u00e9.jpg"}));
}

// A declined plan stops the request before anything is made; one agreed
// to changes nothing of the copy.
TEST_F(PosixShellCopy, PlanHearsEveryPairAndMayDeclineTheRequest) {
  const std::string big = PseudoRandomBytes(kMiB + 1);
  tree_.AddFile(u"card/a.jpg", "alpha");
  tree_.AddFile(u"card/b.jpg", big);
  const std::vector<PathPair> pairs = {{u"card/a.jpg", u"pc/new/a.jpg"},
                                       {u"card/gone.jpg", u"pc/new/gone.jpg"},
                                       {u"card/b.jpg", u"pc/new/b.jpg"}};
  // A source that is missing is in the plan all the same, with 0 bytes. The plan tells what was
  // asked for, not what will succeed.
  const std::vector<Planned> plan = {{Full(pairs[0].first), Full(pairs[0].second), 5},
                                     {Full(pairs[1].first), Full(pairs[1].second), 0},
                                     {Full(pairs[2].first), Full(pairs[2].second), big.size()}};
  struct Case {
    const char* name;
    int planAnswer;
    int result;
    std::vector<std::pair<std::uint32_t, int>> endings;
  };
  const Case cases[] = {
      {"declined", 1, static_cast<int>(ERROR_CANCELLED),
       {{QEL_OUTCOME_NOT_REACHED, 0}, {QEL_OUTCOME_NOT_REACHED, 0}, {QEL_OUTCOME_NOT_REACHED, 0}}},
      {"declined with any nonzero answer", -7, static_cast<int>(ERROR_CANCELLED),
       {{QEL_OUTCOME_NOT_REACHED, 0}, {QEL_OUTCOME_NOT_REACHED, 0}, {QEL_OUTCOME_NOT_REACHED, 0}}},
      {"agreed", 0, static_cast<int>(ERROR_FILE_NOT_FOUND),
       {{QEL_OUTCOME_COPIED, 0},
        {QEL_OUTCOME_FAILED, static_cast<int>(ERROR_FILE_NOT_FOUND)},
        {QEL_OUTCOME_COPIED, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copies of one case would be existing destinations for the next, and the check that a
    // declined plan makes no folder needs it gone.
    std::filesystem::remove_all(PosixPath(Full(u"pc")));
    handlers_ = ScriptedHandlers{};
    handlers_.planAnswer = c.planAnswer;
    InstallHandlers(kProgress | kPlan | kFileDone);

    EXPECT_EQ(Copy(pairs), c.result);
    // True in all three cases: in the last one the request was agreed to, but its missing file
    // failed.
    EXPECT_TRUE(aborted_);
    EXPECT_EQ(handlers_.plans, std::vector<std::vector<Planned>>{plan});
    EXPECT_EQ(handlers_.outcomes, Expected(pairs, c.endings));
    if (c.planAnswer != 0) {
      // Not even the call with the totals is made, so a host may open its progress display at the
      // first progress call.
      EXPECT_TRUE(handlers_.events.empty()) << "progress after a declined plan";
      EXPECT_FALSE(tree_.Exists(u"pc"));
    } else {
      EXPECT_EQ(tree_.Read(u"pc/new/b.jpg"), big);
    }
  }
}

// Temporary files of copies killed before their end are removed by the
// next copy into their folder; one that a running copy holds stays.
TEST_F(PosixShellCopy, TemporaryFilesNobodyHoldsAreRemoved) {
  tree_.AddFile(u"card/a.jpg", "a");
  tree_.AddFile(u"pc/.~qel-0123456789abcdef.part", "abandoned");
  tree_.AddFile(u"pc/.~qel-fedcba9876543210.part", "held");
  tree_.AddFile(u"pc/.~qel-notes.txt", "not one of ours");
  tree_.AddFolder(u"pc/.~qel-folder.part");
  // A fifo opened for reading only, without O_NONBLOCK, waits for a writer. A sweep that opened
  // entries that way without regard to their kind would hang on this one.
  ASSERT_EQ(::mkfifo(PosixPath(Full(u"pc/.~qel-fifo.part")).c_str(), 0600), 0);
  const std::string held = PosixPath(Full(u"pc/.~qel-fedcba9876543210.part"));
  const int holder = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // A flock belongs to the open file, not to the process. The engine's own attempt through another
  // descriptor is therefore refused although it runs in this same process, and the descriptor here
  // can stand for another running copy.
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  EXPECT_EQ(Copy({{u"card/a.jpg", u"pc/a.jpg"}}), 0);
  ::close(holder);

  // Of the five entries made above, just the unlocked file with a temporary name is gone; a prefix
  // alone, a folder and a fifo do not make an abandoned copy.
  EXPECT_EQ(tree_.List(u"pc"),
            (std::vector<std::u16string>{u".~qel-fedcba9876543210.part", u".~qel-fifo.part",
                                         u".~qel-folder.part", u".~qel-notes.txt", u"a.jpg"}));
}

// Each malformed request fails as the lists alone show it, and so does
// one whose path lengths say so; lengths that miss the lists' NULs fail.
TEST_F(PosixShellCopy, MalformedRequestsCopyNothing) {
  tree_.AddFile(u"card/a.jpg", "a");
  const std::u16string one = DoubleNulList({Full(u"card/a.jpg")});
  const std::u16string two = DoubleNulList({Full(u"card/a.jpg"), Full(u"card/a.jpg")});
  const std::u16string target = DoubleNulList({Full(u"pc/a.jpg")});
  const std::u16string targets = DoubleNulList({Full(u"pc/a.jpg"), Full(u"pc/b.jpg")});
  // Two NULs: a list that ends before its first path.
  const std::u16string empty(2, u'\0');
  const std::vector<KnownCopyPair> oneKnown = KnownPairsOf(one, target, {1});
  const std::vector<KnownCopyPair> twoKnown = KnownPairsOf(two, targets, {1, 1});
  // Takes the pairs by value, so the lengths passed in stay right for the other cases, and changes
  // the first pair alone. Adding -1 to the unsigned length wraps round to one less.
  const auto shifted = [](std::vector<KnownCopyPair> known, int sourceBy, int destinationBy) {
    known[0].sourceLength += sourceBy;
    known[0].destinationLength += destinationBy;
    return known;
  };
  // The order counts: the first two entries belong to the lists of one pair, the last two to those
  // of two pairs. The loop that makes cases of them tells them apart by their place.
  const std::vector<KnownCopyPair> wrongLengths[] = {
      shifted(oneKnown, -1, 0), shifted(oneKnown, 0, 1), shifted(twoKnown, 0, -1),
      shifted(twoKnown, 1, 0)};
  struct Case {
    const char* name;
    UINT function;
    const char16_t* from;
    const char16_t* to;
    const KnownCopyPair* known;
  };
  const std::vector<KnownCopyPair> none;
  // The cases hold pointers into the strings and vectors above, so those must neither change nor
  // go until the last case has run.
  std::vector<Case> cases;
  // Each malformed request is made twice, without lengths and with them. Six requests twice and
  // four with wrong lengths come to 16 cases.
  for (const std::vector<KnownCopyPair>* known : {&none, &oneKnown}) {
    const KnownCopyPair* given = known->empty() ? nullptr : known->data();
    cases.insert(cases.end(), {
        {"null sources", FO_COPY, nullptr, target.c_str(), given},
        {"null destinations", FO_COPY, one.c_str(), nullptr, given},
        {"not a copy", FO_COPY + 1, one.c_str(), target.c_str(), given},
        {"empty lists", FO_COPY, empty.c_str(), empty.c_str(), given},
        {"more sources", FO_COPY, two.c_str(), target.c_str(), given},
        {"more destinations", FO_COPY, one.c_str(), targets.c_str(), given},
    });
  }
  for (const std::vector<KnownCopyPair>& known : wrongLengths) {
    // Entries 0 and 1 lie below this address, 2 and 3 do not, which gives the first two the short
    // lists and the others the long ones.
    const bool twoPairs = &known >= &wrongLengths[2];
    cases.push_back({"lengths that miss a NUL", FO_COPY, twoPairs ? two.c_str() : one.c_str(),
                     twoPairs ? targets.c_str() : target.c_str(), known.data()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.known != nullptr ? ", lengths given" : ""));
    SHFILEOPSTRUCTW op{nullptr, c.function, c.from, c.to, kReplaceFlags, FALSE, nullptr, nullptr};
    op.knownPairs = c.known;
    EXPECT_NE(SHFileOperationW(&op), 0);
    // Nothing may be made before the whole request was found good. This also holds for "more
    // sources", whose first pair taken alone could be copied.
    EXPECT_FALSE(tree_.Exists(u"pc"));
  }
  EXPECT_NE(SHFileOperationW(nullptr), 0);
}

TEST_F(PosixShellCopy, ProgressGivesTotalsFirstThenEachFileAndItsBytes) {
  // With the 100 bytes of a.jpg the total is 2,621,540.
  const std::uint64_t big = 5 * kMiB / 2;
  tree_.AddFile(u"card/a.jpg", std::string(100, 'a'));
  tree_.AddFile(u"card/b.jpg", PseudoRandomBytes(big));
  InstallHandlers(kProgress);

  ASSERT_EQ(Copy({{u"card/a.jpg", u"pc/a.jpg"}, {u"card/b.jpg", u"pc/b.jpg"}}), 0);

  const std::vector<ProgressEvent>& events = handlers_.events;
  ASSERT_FALSE(events.empty());
  const QelCopyProgress& totals = events.front().progress;
  EXPECT_EQ(totals.totalFiles, 2u);
  // The sum of both files is known before the first byte is copied, so a host can show a share of
  // the whole from the start.
  EXPECT_EQ(totals.totalBytes, 100 + big);
  EXPECT_EQ(totals.filesDone, 0u);
  EXPECT_EQ(totals.bytesDone, 0u);
  EXPECT_EQ(totals.currentSource, nullptr);
  EXPECT_EQ(totals.currentDestination, nullptr);

  // Per file: its first call (nothing of it done), its byte calls, its
  // last call (one more file done).
  struct Seen {
    std::vector<ProgressEvent> calls;
  } a, b;
  for (std::size_t i = 1; i < events.size(); ++i) {
    const ProgressEvent& event = events[i];
    EXPECT_EQ(event.progress.totalFiles, 2u);
    EXPECT_EQ(event.progress.totalBytes, 100 + big);
    // Compared with the event before, whichever file that was of, so the count may not fall back
    // when the next file starts.
    EXPECT_GE(event.progress.bytesDone, events[i - 1].progress.bytesDone);
    const bool isA = event.source == Full(u"card/a.jpg");
    ASSERT_TRUE(isA || event.source == Full(u"card/b.jpg"));
    EXPECT_EQ(event.destination, Full(isA ? u"pc/a.jpg" : u"pc/b.jpg"));
    (isA ? a : b).calls.push_back(event);
  }
  // A start and an end are the least a file can have. For b.jpg the least is four: a start, two
  // calls within it and an end.
  ASSERT_GE(a.calls.size(), 2u);
  EXPECT_EQ(a.calls.front().progress.filesDone, 0u);
  EXPECT_EQ(a.calls.front().progress.bytesDone, 0u);
  EXPECT_EQ(a.calls.back().progress.filesDone, 1u);
  EXPECT_EQ(a.calls.back().progress.bytesDone, 100u);

  ASSERT_GE(b.calls.size(), 4u);
  EXPECT_EQ(b.calls.front().progress.filesDone, 1u);
  EXPECT_EQ(b.calls.front().progress.bytesDone, 100u);
  // Counts calls strictly between 100 and 2,621,540. Those at the start and the end of b.jpg
  // report exactly these two values and do not count, so a copy that reports no progress in
  // between fails.
  std::size_t within = 0;
  for (const ProgressEvent& event : b.calls) {
    const std::uint64_t done = event.progress.bytesDone;
    if (done > 100 && done < 100 + big) ++within;
  }
  EXPECT_GE(within, 2u) << "bytes of a 2.5 MiB file reported only at its ends";
  EXPECT_EQ(b.calls.back().progress.filesDone, 2u);
  EXPECT_EQ(b.calls.back().progress.bytesDone, 100 + big);
}

// A day's files come in the card's order, alternating between a few
// date folders: each is opened once, and a missing one is made from its
// first missing parent down.
TEST_F(PosixShellCopy, AlternatingFoldersAreOpenedOnceAndMadeFromTheFirstMissingParent) {
  // One destination folder exists and the other lacks three levels, so both ways of getting at a
  // folder are in the same request.
  tree_.AddFolder(u"pc/old");
  std::vector<PathPair> pairs;
  for (const std::u16string name : {u"1.jpg", u"2.jpg", u"3.jpg"}) {
    tree_.AddFile(u"card/a" + name, "a" + test::Utf8(name));
    tree_.AddFile(u"card/b" + name, "b" + test::Utf8(name));
    pairs.emplace_back(u"card/a" + name, u"pc/old/a" + name);
    pairs.emplace_back(u"card/b" + name, u"pc/2024/01/02/b" + name);
  }
  // These lists are globals and still hold what an earlier run recorded.
  openedFolders.clear();
  triedFolders.clear();
  faults_.emplace().entries().openat = RecordFolderOpens;
  faults_->entries().mkdirat = RecordMakeFolder;

  EXPECT_EQ(Copy(pairs), 0);
  // Taken off before the checks, so that the lists hold the calls of the copy and no others.
  faults_.reset();

  const std::string pc = PosixPath(Full(u"pc"));
  // Six files alternate between two folders, yet each folder is in the list once. Opening a folder
  // anew at each change would give six entries.
  EXPECT_EQ(openedFolders, (std::vector<std::string>{pc + "/old", pc + "/2024/01/02"}));
  // The first three attempts climb: 2024/01/02 and 2024/01 fail for want of a parent, and 2024 can
  // be made since pc exists. The last two go down again and succeed. A walk from the root down
  // would have tried folders that exist.
  const std::vector<std::string> tried = {pc + "/2024/01/02", pc + "/2024/01", pc + "/2024",
                                          pc + "/2024/01", pc + "/2024/01/02"};
  EXPECT_EQ(triedFolders, tried);
  for (const auto& [source, destination] : pairs) {
    EXPECT_EQ(tree_.Read(destination), tree_.Read(source)) << test::Utf8(destination);
  }
}

// Beyond the folders that stay open, the ones unused longest are closed
// and opened again when their turn comes back.
TEST_F(PosixShellCopy, MoreFoldersThanStayOpenAreOpenedAgain) {
  constexpr int kFolders = 70;
  std::vector<PathPair> pairs;
  // The first round visits all 70 folders before the second returns to the first of them, so the
  // folders come back in the order in which they were last used. Visiting one folder twice in a
  // row would find it still open.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kFolders; ++i) {
      const std::u16string name = test::Wide(std::to_string(round) + ".jpg");
      const std::u16string folder = test::Wide("pc/" + std::to_string(i) + "/");
      // The content is the file's own path, so a copy that went into a wrong folder, through a
      // descriptor mixed up with another, differs.
      tree_.AddFile(u"card/" + folder + name, test::Utf8(folder + name));
      pairs.emplace_back(u"card/" + folder + name, folder + name);
    }
  }

  EXPECT_EQ(Copy(pairs), 0);

  EXPECT_FALSE(aborted_);
  for (const auto& [source, destination] : pairs) {
    EXPECT_EQ(tree_.Read(destination), tree_.Read(source)) << test::Utf8(destination);
  }
  EXPECT_EQ(LeftoverTemporaries(tree_), std::vector<std::string>{});
}

// The sizes the collection saw make the plan and the totals; each file is
// copied as it is now, and the bytes done still reach the total. A file
// that ends before the size the collection saw (a damaged card file whose
// data ends short of its listed size) fails and takes no name.
TEST_F(PosixShellCopy, SizesTheRequestGivesMakeThePlanAndTheLeastACopyHolds) {
  const std::string grown = "grown since it was collected";
  tree_.AddFile(u"card/a.jpg", grown);
  tree_.AddFile(u"card/b.jpg", "b");
  const std::vector<PathPair> pairs = {{u"card/a.jpg", u"pc/a.jpg"}, {u"card/b.jpg", u"pc/b.jpg"}};
  InstallHandlers(kProgress | kPlan | kFileDone);

  // The sizes given are 7 and 1000, while the files hold 28 bytes and 1. The first is larger than
  // announced and is copied whole; the second ends short and fails.
  ASSERT_EQ(Copy(pairs, kAskFlags, {7, 1000}), static_cast<int>(ERROR_HANDLE_EOF));

  EXPECT_EQ(handlers_.plans,
            (std::vector<std::vector<Planned>>{{{Full(pairs[0].first), Full(pairs[0].second), 7},
                                                {Full(pairs[1].first), Full(pairs[1].second), 1000}}}));
  ASSERT_FALSE(handlers_.events.empty());
  EXPECT_EQ(handlers_.events.front().progress.totalBytes, 1007u);
  // The grown file counts with its 28 bytes and the failed one with the 1000 it was planned with:
  // 1028, which is above the total of 1007. A host that computes a share must allow for more than
  // the whole.
  EXPECT_EQ(handlers_.events.back().progress.bytesDone, grown.size() + 1000);
  EXPECT_EQ(handlers_.outcomes,
            Expected(pairs, {{QEL_OUTCOME_COPIED, 0}, {QEL_OUTCOME_FAILED, ERROR_HANDLE_EOF}}));
  EXPECT_EQ(tree_.Read(u"pc/a.jpg"), grown);
  EXPECT_FALSE(tree_.Exists(u"pc/b.jpg"));
  EXPECT_EQ(LeftoverTemporaries(tree_), std::vector<std::string>{});
}

// A name that appears while its copy runs is a conflict all the same.
TEST_F(PosixShellCopy, NameTakenDuringTheCopyIsNotReplacedWithoutConsent) {
  for (const bool consent : {false, true}) {
    SCOPED_TRACE(consent ? "replace answered" : "no confirmation handler");
    // A tree for each round, since the file that appears in the first would otherwise be there
    // before the second copy starts.
    TempTree tree;
    tree.AddFile(u"card/a.jpg", PseudoRandomBytes(2 * kMiB));
    tree.AddFolder(u"pc");
    handlers_ = ScriptedHandlers{};
    handlers_.answers = {QEL_CONFLICT_REPLACE};
    handlers_.onProgress = [&](const ProgressEvent& event) {
      // The name is free when the copy begins and is taken once some bytes are done. The check for
      // the file makes this happen once, though the handler is called again later.
      if (event.progress.bytesDone > 0 && !tree.Exists(u"pc/a.jpg")) {
        tree.AddFile(u"pc/a.jpg", "theirs");
      }
    };
    InstallHandlers(consent ? kConfirm | kProgress | kFileDone : kProgress | kFileDone);
    const std::u16string from = DoubleNulList({tree.Path(u"card/a.jpg")});
    const std::u16string to = DoubleNulList({tree.Path(u"pc/a.jpg")});
    SHFILEOPSTRUCTW op = RequestFor(from, to);

    EXPECT_EQ(SHFileOperationW(&op), 0);
    // Keeping their file is no error, so the result is 0 in both rounds; the flag is what tells
    // the caller that something was not copied.
    EXPECT_EQ(op.fAnyOperationsAborted, consent ? FALSE : TRUE);
    EXPECT_EQ(tree.Read(u"pc/a.jpg") == "theirs", !consent);
    EXPECT_EQ(handlers_.asked.size(), consent ? 1u : 0u);
    ASSERT_EQ(handlers_.outcomes.size(), 1u);
    EXPECT_EQ(handlers_.outcomes[0].outcome,
              consent ? QEL_OUTCOME_COPIED : QEL_OUTCOME_SKIPPED_UNANSWERED);
    EXPECT_EQ(tree.List(u"pc"), std::vector<std::u16string>{u"a.jpg"});
  }
}

// Another transfer into the folder, which takes the name "a.jpg" the moment
// before this one does: through the exclusive create of a placeholder, or
// by the rename that puts the copy in place.
bool racerWent = false;

void RacerTakes(int folder, const char* name) {
  // Acts once, and for the final name alone; temporary names pass by. After the first time the
  // engine meets a name that is taken and can deal with it without being raced again.
  if (racerWent || std::string_view(name) != "a.jpg") return;
  racerWent = true;
  // Goes to the real call and not through the table, whose openat is the hook that called this.
  // O_EXCL makes sure the name was free up to this moment, so the engine could not have seen it
  // earlier.
  const int fd = realKernelCalls().openat(folder, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "theirs", 6), 6);
  ::close(fd);
}

// The hooks below must hand their calls on to the drive's behaviour, not to the plain kernel, or
// the faults of that drive would be lost. It is filled by the test before the hooks are installed.
KernelCalls fuseFatDrive;  // test::ActAsFuseFatDrive's table

int OpenRaced(int folder, const char* path, int flags, mode_t mode) {
  // Only an exclusive create can claim a name, so other opens are no moment for the race.
  if ((flags & O_EXCL) != 0) RacerTakes(folder, path);
  return fuseFatDrive.openat(folder, path, flags, mode);
}

int RenameRaced(int fromFolder, const char* from, int toFolder, const char* to) {
  RacerTakes(toFolder, to);
  return fuseFatDrive.renameat(fromFolder, from, toFolder, to);
}

// As exFAT and FAT through FUSE: no unnamed files, and neither a rename nor
// a link that refuses an existing name. A name that another transfer takes
// just then is still theirs.
TEST_F(PosixShellCopy, NameTakenAtTheLastMomentIsKeptWhereNothingRefusesANameByItself) {
  tree_.AddFile(u"card/a.jpg", "ours");
  tree_.AddFolder(u"pc");
  InstallHandlers(kFileDone);
  racerWent = false;
  fuseFatDrive = realKernelCalls();
  test::ActAsFuseFatDrive(fuseFatDrive);
  int result;
  {
    test::KernelFaults faults;
    // The drive's whole table first, then the two hooks over it; the other way round the
    // assignment would wipe the hooks out.
    faults.entries() = fuseFatDrive;
    faults.entries().openat = OpenRaced;
    faults.entries().renameat = RenameRaced;
    result = Copy({{u"card/a.jpg", u"pc/a.jpg"}});
  }

  EXPECT_EQ(result, 0);
  EXPECT_TRUE(aborted_);
  EXPECT_EQ(tree_.Read(u"pc/a.jpg"), "theirs");
  ASSERT_EQ(handlers_.outcomes.size(), 1u);
  // There is no confirmation handler here, so a name lost in the race ends as a conflict nobody
  // answered, not as a failure.
  EXPECT_EQ(handlers_.outcomes[0].outcome, QEL_OUTCOME_SKIPPED_UNANSWERED);
  EXPECT_EQ(tree_.List(u"pc"), std::vector<std::u16string>{u"a.jpg"});
}

TEST_F(PosixShellCopy, FirstOfSeveralFailuresIsReturned) {
  tree_.AddFile(u"card/a.jpg", "a");
  tree_.AddFile(u"pc/blocker", "a file, not a folder");
  const PathPair missingSource{u"card/gone.jpg", u"pc/gone.jpg"};
  const PathPair folderIsAFile{u"card/a.jpg", u"pc/blocker/a.jpg"};
  // The same two bad pairs in both orders. The result changes with the order, which shows that it
  // is the first failure and not the last or the gravest.
  EXPECT_EQ(Copy({missingSource, folderIsAFile}), static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Copy({folderIsAFile, missingSource}), static_cast<int>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(aborted_);
}

// Serves every parameter type with a `name`. The names become part of the test's name, so they
// must be unique within their table and hold nothing but letters, digits and underscores.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

// Existing destinations: "old" files in pc, "new" ones on the card.
struct ConflictCase {
  const char* name;
  FILEOP_FLAGS flags;
  bool confirmHandler;
  std::vector<int> answers;  // also how often the handler must be asked
  std::vector<bool> replaced;
  std::vector<std::uint32_t> outcomes;  // QEL_OUTCOME_* per file
  int result;
  bool aborted;

  friend void PrintTo(const ConflictCase& c, std::ostream* out) { *out << c.name; }
};

// Adds the parameter through WithParamInterface because PosixShellCopy is a test fixture already;
// TestWithParam would bring in a second testing::Test.
class PosixShellCopyConflicts : public PosixShellCopy,
                                public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(PosixShellCopyConflicts, ReplaceOnlyWhatWasAgreed) {
  const ConflictCase& c = GetParam();
  const std::vector<std::u16string> names = {u"a.jpg", u"b.jpg", u"c.jpg"};
  std::vector<PathPair> pairs;
  for (const std::u16string& name : names) {
    tree_.AddFile(u"card/" + name, "new", UtcFileTime(2024, 1, 1));
    tree_.AddFile(u"pc/" + name, "old", UtcFileTime(2020, 1, 1));
    pairs.emplace_back(u"card/" + name, u"pc/" + name);
  }
  handlers_.answers = c.answers;
  InstallHandlers(c.confirmHandler ? kConfirm | kFileDone : kFileDone);

  EXPECT_EQ(Copy(pairs, c.flags), c.result);
  EXPECT_EQ(aborted_, c.aborted ? TRUE : FALSE);

  // The loop below pairs question i with pair i. That fits these cases because the questions stop,
  // through an answer for all or a cancel, but do not skip a pair in between.
  ASSERT_EQ(handlers_.asked.size(), c.answers.size());
  for (std::size_t i = 0; i < handlers_.asked.size(); ++i) {
    EXPECT_EQ(handlers_.asked[i], PathPair(Full(pairs[i].first), Full(pairs[i].second)));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::u16string copy = u"pc/" + names[i];
    EXPECT_EQ(tree_.Read(copy), c.replaced[i] ? "new" : "old") << i;
    const FILETIME expected = UtcFileTime(c.replaced[i] ? 2024 : 2020, 1, 1);
    // The upper half of a FILETIME changes about every 429 seconds, so it is enough to tell 2020
    // from 2024.
    EXPECT_EQ(tree_.LastWriteTime(copy).dwHighDateTime, expected.dwHighDateTime) << i;
  }
  // No copy was put beside an old file under a changed name, and none was lost.
  EXPECT_EQ(tree_.List(u"pc"), names);
  std::vector<std::pair<std::uint32_t, int>> endings;
  for (const std::uint32_t outcome : c.outcomes) {
    // The file at which the request was cancelled carries the error of the whole call; the others
    // have none.
    endings.emplace_back(outcome, outcome == QEL_OUTCOME_FAILED ? c.result : 0);
  }
  EXPECT_EQ(handlers_.outcomes, Expected(pairs, endings));
}

constexpr std::uint32_t kCopied = QEL_OUTCOME_COPIED;
constexpr std::uint32_t kByAnswer = QEL_OUTCOME_SKIPPED_BY_ANSWER;
constexpr std::uint32_t kUnanswered = QEL_OUTCOME_SKIPPED_UNANSWERED;
constexpr std::uint32_t kFailed = QEL_OUTCOME_FAILED;
constexpr std::uint32_t kNotReached = QEL_OUTCOME_NOT_REACHED;

// Fewer answers than files mean that an answer settled the rest: in ReplaceAll the second answer
// also decides c.jpg. A cancel fails the file it was asked about and leaves those after it not
// reached. Answers without a meaning, here 0 and 42, keep the old file. The request counts as
// aborted as soon as one file was not replaced.
INSTANTIATE_TEST_SUITE_P(
    Answers, PosixShellCopyConflicts,
    ::testing::Values(
        ConflictCase{"NoHandlerSkips", kAskFlags, false, {}, {false, false, false},
                     {kUnanswered, kUnanswered, kUnanswered}, 0, true},
        ConflictCase{"NoConfirmationReplacesWithoutAsking", kReplaceFlags, true, {},
                     {true, true, true}, {kCopied, kCopied, kCopied}, 0, false},
        ConflictCase{"ReplaceAndSkip", kAskFlags, true,
                     {QEL_CONFLICT_REPLACE, QEL_CONFLICT_SKIP, QEL_CONFLICT_REPLACE},
                     {true, false, true}, {kCopied, kByAnswer, kCopied}, 0, true},
        ConflictCase{"ReplaceAll", kAskFlags, true, {QEL_CONFLICT_SKIP, QEL_CONFLICT_REPLACE_ALL},
                     {false, true, true}, {kByAnswer, kCopied, kCopied}, 0, true},
        ConflictCase{"ReplaceAllAloneAbortsNothing", kAskFlags, true, {QEL_CONFLICT_REPLACE_ALL},
                     {true, true, true}, {kCopied, kCopied, kCopied}, 0, false},
        ConflictCase{"SkipAll", kAskFlags, true, {QEL_CONFLICT_REPLACE, QEL_CONFLICT_SKIP_ALL},
                     {true, false, false}, {kCopied, kByAnswer, kByAnswer}, 0, true},
        ConflictCase{"Cancel", kAskFlags, true, {QEL_CONFLICT_REPLACE, QEL_CONFLICT_CANCEL},
                     {true, false, false}, {kCopied, kFailed, kNotReached},
                     static_cast<int>(ERROR_CANCELLED), true},
        ConflictCase{"AnswerOutOfRangeSkips", kAskFlags, true, {0, 42, QEL_CONFLICT_REPLACE},
                     {false, false, true}, {kByAnswer, kByAnswer, kCopied}, 0, true}),
    CaseName<ConflictCase>);

// One bad pair between two good ones.
struct FailureCase {
  const char* name;
  // Prepares the bad pair.
  std::function<void(PosixShellCopy& fixture)> prepare;
  PathPair pair;
  int result;

  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class PosixShellCopyFailures : public PosixShellCopy,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PosixShellCopyFailures, OtherFilesAreCopiedAndTheErrorReturned) {
  const FailureCase& c = GetParam();
  tree_.AddFile(u"card/first.jpg", "first");
  tree_.AddFile(u"card/last.jpg", "last");
  c.prepare(*this);
  // Taken after the preparation, so that what the case itself put there is part of it.
  const std::string badDestinationBefore = EntryState(c.pair.second);

  const PathPair first{u"card/first.jpg", u"pc/first.jpg"};
  const PathPair last{u"card/last.jpg", u"pc/last.jpg"};
  InstallHandlers(kFileDone);
  // The bad pair stands in the middle: the first file shows that work already done is kept, the
  // last that the request goes on.
  EXPECT_EQ(Copy({first, c.pair, last}), c.result);
  EXPECT_EQ(handlers_.outcomes, Expected({first, c.pair, last}, {{QEL_OUTCOME_COPIED, 0},
                                                                 {QEL_OUTCOME_FAILED, c.result},
                                                                 {QEL_OUTCOME_COPIED, 0}}));
  EXPECT_TRUE(aborted_);
  EXPECT_EQ(tree_.Read(u"pc/first.jpg"), "first");
  EXPECT_EQ(tree_.Read(u"pc/last.jpg"), "last");
  EXPECT_EQ(EntryState(c.pair.second), badDestinationBefore);
  EXPECT_EQ(LeftoverTemporaries(tree_), std::vector<std::string>{});
}

// For a case with nothing to prepare. An empty std::function would throw when called.
void Nothing(PosixShellCopy&) {}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PosixShellCopyFailures,
    ::testing::Values(
        FailureCase{"SourceRemoved", Nothing, {u"card/gone.jpg", u"pc/gone.jpg"},
                    static_cast<int>(ERROR_FILE_NOT_FOUND)},
        FailureCase{"DestinationFolderIsAFile",
                    [](PosixShellCopy& fixture) {
                      // The folder 2024/01 is needed for the copy but cannot be made beneath a
                      // file.
                      fixture.tree_.AddFile(u"pc/2024", "a file");
                    },
                    {u"card/first.jpg", u"pc/2024/01/first.jpg"},
                    static_cast<int>(ERROR_PATH_NOT_FOUND)},
        FailureCase{"DestinationIsAFolder",
                    [](PosixShellCopy& fixture) {
                      fixture.tree_.AddFolder(u"pc/x.jpg");
                    },
                    {u"card/first.jpg", u"pc/x.jpg"}, static_cast<int>(ERROR_ACCESS_DENIED)},
        FailureCase{"SourceIsAFolder",
                    [](PosixShellCopy& fixture) {
                      fixture.tree_.AddFolder(u"card/DCIM");
                    },
                    {u"card/DCIM", u"pc/DCIM"}, static_cast<int>(ERROR_NOT_SUPPORTED)},
        FailureCase{"SourceIsItsOwnDestination",
                    [](PosixShellCopy& fixture) {
                      fixture.tree_.AddFile(u"pc/self.jpg", "self");
                    },
                    {u"pc/self.jpg", u"pc/self.jpg"}, kSameFile},
        FailureCase{"DestinationFolderRefusesWrites",
                    [](PosixShellCopy& fixture) { fixture.DenyWrites(u"pc/locked"); },
                    {u"card/first.jpg", u"pc/locked/first.jpg"},
                    static_cast<int>(ERROR_ACCESS_DENIED)}),
    CaseName<FailureCase>);

// A 10-byte a.jpg, then a 3 MiB b.jpg; the progress handler cancels at the
// one call `cancelAt` picks.
struct CancelCase {
  const char* name;
  bool (*cancelAt)(const ProgressEvent& event);
  bool aCopied;
  std::vector<std::uint32_t> outcomes;  // of a and b

  friend void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }
};

bool About(const ProgressEvent& event, std::u16string_view name) {
  // The size is checked first since the subtraction would wrap for a shorter path. Callers put a
  // slash before the name, so that a file whose name merely ends the same does not match.
  return event.source.size() >= name.size() &&
         std::u16string_view(event.source).substr(event.source.size() - name.size()) == name;
}

class PosixShellCopyCancel : public PosixShellCopy,
                             public ::testing::WithParamInterface<CancelCase> {};

TEST_P(PosixShellCopyCancel, StopsAtOnceAndLeavesNoPartialFile) {
  const CancelCase& c = GetParam();
  tree_.AddFile(u"card/a.jpg", "0123456789");
  tree_.AddFile(u"card/b.jpg", PseudoRandomBytes(3 * kMiB));
  handlers_.cancelWhen = c.cancelAt;
  InstallHandlers(kProgress | kFileDone);
  const std::vector<PathPair> pairs = {{u"card/a.jpg", u"pc/a.jpg"}, {u"card/b.jpg", u"pc/b.jpg"}};

  EXPECT_EQ(Copy(pairs), static_cast<int>(ERROR_CANCELLED));
  EXPECT_TRUE(aborted_);
  // The call that cancelled is the first that would and the last made.
  const auto& events = handlers_.events;
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(c.cancelAt(events.back()));
  // The condition holds for exactly one of the calls made. If the engine had gone on after the
  // answer, later calls could satisfy it as well.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), c.cancelAt), 1)
      << "went on after the cancel";
  EXPECT_EQ(tree_.List(u"pc"),
            c.aCopied ? std::vector<std::u16string>{u"a.jpg"} : std::vector<std::u16string>{});
  EXPECT_EQ(LeftoverTemporaries(tree_), std::vector<std::string>{});
  std::vector<std::pair<std::uint32_t, int>> endings;
  for (const std::uint32_t outcome : c.outcomes) {
    endings.emplace_back(outcome, outcome == kFailed ? static_cast<int>(ERROR_CANCELLED) : 0);
  }
  EXPECT_EQ(handlers_.outcomes, Expected(pairs, endings));
}

// The point decides how the file ends: a cancel at its start leaves it not reached, one within it
// makes it failed, and one at its end comes too late for it, so that it stays copied and only
// b.jpg is not reached.
INSTANTIATE_TEST_SUITE_P(
    Points, PosixShellCopyCancel,
    ::testing::Values(
        CancelCase{"AtTheTotals",
                   [](const ProgressEvent& e) { return e.progress.currentSource == nullptr; },
                   false, {kNotReached, kNotReached}},
        CancelCase{"AtAFileStart",
                   [](const ProgressEvent& e) { return About(e, u"/a.jpg"); }, false,
                   {kNotReached, kNotReached}},
        CancelCase{"WithinAFile",
                   [](const ProgressEvent& e) {
                     // The ten bytes of a.jpg are already done when b.jpg starts, so its start
                     // reports exactly 10. More than 10 means that some of b.jpg has been copied.
                     return About(e, u"/b.jpg") && e.progress.bytesDone > 10;
                   },
                   true, {kCopied, kFailed}},
        CancelCase{"AtAFileEnd",
                   [](const ProgressEvent& e) {
                     // At its start a.jpg reports no file done; one file done marks its end.
                     return About(e, u"/a.jpg") && e.progress.filesDone == 1;
                   },
                   true, {kCopied, kNotReached}}),
    CaseName<CancelCase>);

// --- Faults of the kernel's own calls, injected ---

// Decisions count in their own copy, so each run of a case starts afresh.

// Fails call `number` (from 1) of each entry named in `calls` with `error`.
test::KernelFaults::Decide FailCall(std::vector<std::string_view> calls, long number, int error) {
  // Each entry has a count of its own, so a number of 1 with two names fails the first call of
  // both. The count goes up before it is compared, which makes the first call number 1. Calls that
  // are not named are not counted and return 0, for no fault.
  return [=, counts = std::map<std::string_view, long>()](std::string_view call, long) mutable {
    if (std::find(calls.begin(), calls.end(), call) == calls.end()) return 0;
    return ++counts[call] == number ? error : 0;
  };
}

// Fails every call of the entries in `always`, and call `number` of `call`.
test::KernelFaults::Decide FailAlwaysAndCall(std::string_view always, int alwaysError,
                                             std::string_view call, long number, int error) {
  // The entry that always fails is looked at first; the counter sees the other calls only.
  return [=, nth = FailCall({call}, number, error)](std::string_view name, long count) mutable {
    return name == always ? alwaysError : nth(name, count);
  };
}

// Interrupts the first call of every entry.
test::KernelFaults::Decide InterruptFirstCalls() {
  return [counts = std::map<std::string_view, long>()](std::string_view call, long) mutable {
    // A caller that tries again after EINTR gets through the second time, while one that takes
    // EINTR for a failure ends with an error the case does not expect.
    return ++counts[call] == 1 ? EINTR : 0;
  };
}

// Takes at most 1000 bytes, so a caller has to go on from where the write ended. The larger test
// file, 3,145,733 bytes, would need at least 3,146 calls.
ssize_t ShortWrite(int fd, const void* data, size_t size, off_t offset) {
  return realKernelCalls().pwrite(fd, data, std::min<size_t>(size, 1000), offset);
}

ssize_t ShortKernelCopy(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                        unsigned int flags) {
  // 4099 is just above 4096, so the copy has to go on from an offset that does not lie on a page's
  // boundary.
  return realKernelCalls().copy_file_range(in, inOffset, out, outOffset,
                                           std::min<size_t>(size, 4099), flags);
}

// No bytes and no error: a loop that merely tried again would not end, so this has to count as a
// full disk. The case refuses only the first kernel copy, that of b.jpg; a.jpg can still be copied
// by the kernel and is expected to be there.
ssize_t WriteNothing(int, const void*, size_t, off_t) { return 0; }

// Claims success and changes nothing, so the engine can notice it only by reading the times back.
// Its case expects no file at all, since a copy with a wrong date must not take the name.
int IgnoreTimes(int, const timespec*) { return 0; }

// FAT and exFAT hold no time before 1980: earlier ones become 1980.
int HoldTimesFrom1980(int fd, const timespec times[2]) {
  constexpr time_t k1980 = 315532800;
  // The caller's array is const, so the change is made on a copy. Of the test files it affects
  // b.jpg, of 1975, which becomes 1980, while a.jpg, of 2021, keeps its time. The case therefore
  // does not ask for exact times, but still for success.
  timespec held[2] = {times[0], times[1]};
  for (timespec& time : held) {
    if (time.tv_sec < k1980) time = timespec{k1980, 0};
  }
  return realKernelCalls().futimens(fd, held);
}

// An exFAT driver over FUSE: the last-write time is ignored when the
// access time is left out.
int IgnoreTimesWithoutAccessTime(int fd, const timespec times[2]) {
  // Returns 0 as if the time had been set. The case passes only if the engine sees that it was not
  // and sets the times again with an access time given.
  if (times[0].tv_nsec == UTIME_OMIT) return 0;
  return realKernelCalls().futimens(fd, times);
}

struct KernelFaultCase {
  const char* name;
  test::KernelFaults::Decide decide;
  std::function<void(KernelCalls& entries)> replace;  // may be empty
  int result;
  std::vector<bool> present;  // of b (3 MiB, of 1975, copied first) and a (10 bytes)
  bool exactTimes = true;     // the copies keep the card files' times exactly

  friend void PrintTo(const KernelFaultCase& c, std::ostream* out) { *out << c.name; }
};

class PosixShellCopyKernelFaults : public PosixShellCopy,
                                   public ::testing::WithParamInterface<KernelFaultCase> {};

// Whatever fails, a real name holds the whole file or nothing, no
// temporary file is left, and success is reported only for a full copy.
TEST_P(PosixShellCopyKernelFaults, EndInAWholeCopyOrAnError) {
  const KernelFaultCase& c = GetParam();
  // The larger file comes first, so a fault at the second data call falls into it, and the small
  // one after it shows that the request goes on. Its year lies before 1980, which matters to
  // HoldTimesFrom1980, and five bytes over 3 MiB make its last chunk a partial one.
  tree_.AddFile(u"card/b.jpg", PseudoRandomBytes(3 * kMiB + 5), UtcFileTime(1975, 2, 2));
  tree_.AddFile(u"card/a.jpg", "0123456789", UtcFileTime(2021, 3, 3));
  const std::vector<PathPair> pairs = {{u"card/b.jpg", u"pc/b.jpg"}, {u"card/a.jpg", u"pc/a.jpg"}};
  int result;
  {
    test::KernelFaults faults(c.decide);
    if (c.replace) c.replace(faults.entries());
    result = Copy(pairs);
  }

  EXPECT_EQ(result, c.result);
  // With no conflict in these cases, the flag and an error go together.
  EXPECT_EQ(aborted_, c.result != 0 ? TRUE : FALSE);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [source, copy] = pairs[i];
    SCOPED_TRACE(test::Utf8(copy));
    ASSERT_EQ(tree_.Exists(copy), c.present[i]);
    if (!c.present[i]) continue;
    EXPECT_EQ(tree_.Read(copy), tree_.Read(source));
    if (!c.exactTimes) continue;
    EXPECT_EQ(tree_.LastWriteTime(copy).dwHighDateTime, tree_.LastWriteTime(source).dwHighDateTime);
    EXPECT_EQ(tree_.LastWriteTime(copy).dwLowDateTime, tree_.LastWriteTime(source).dwLowDateTime);
  }
  EXPECT_EQ(LeftoverTemporaries(tree_), std::vector<std::string>{});
}

std::set<ino_t> flushedFiles;
std::set<ino_t> flushedFolders;

int RecordFsync(int fd) {
  struct stat status;
  // Recorded by inode, which stays the same when a file is renamed. A flush made under the
  // temporary name thus still counts for the copy when the test looks it up by its final name.
  // Several flushes of one file are one entry.
  if (::fstat(fd, &status) == 0) {
    (S_ISDIR(status.st_mode) ? flushedFolders : flushedFiles).insert(status.st_ino);
  }
  return realKernelCalls().fsync(fd);
}

// On a FUSE drive, whose driver never hears a syncfs(), each copy is
// flushed by itself, and so is each folder that received a new name: a
// copy's, or a folder's made for it.
TEST_F(PosixShellCopy, OnFuseEachCopyAndEachFolderThatReceivedANameIsFlushed) {
  for (const char* name : {"a", "b", "c"}) tree_.AddFile(u"card/" + test::Wide(name) + u".jpg", name);
  tree_.AddFolder(u"pc");
  const std::vector<PathPair> pairs = {{u"card/a.jpg", u"pc/new/a.jpg"},
                                       {u"card/b.jpg", u"pc/new/b.jpg"},
                                       {u"card/c.jpg", u"pc/c.jpg"}};
  flushedFiles.clear();
  flushedFolders.clear();
  {
    test::KernelFaults faults;
    // The drive's behaviour first and the recorder after it, so that the recorder is not
    // overwritten.
    test::ActAsFuseFatDrive(faults.entries());
    faults.entries().fsync = RecordFsync;
    ASSERT_EQ(Copy(pairs), 0);
  }

  std::set<ino_t> copies;
  for (const auto& pair : pairs) copies.insert(StatusOf(PosixPath(Full(pair.second))).st_ino);
  EXPECT_EQ(flushedFiles, copies);
  // The folder pc is expected for two names it received, c.jpg and the folder new. The comparison
  // is exact, so flushing further folders would fail it too.
  EXPECT_EQ(flushedFolders, (std::set<ino_t>{StatusOf(PosixPath(Full(u"pc"))).st_ino,
                                             StatusOf(PosixPath(Full(u"pc/new"))).st_ino}));
}

// A copy counts as copied only once the sync that keeps it succeeded:
// where that fails, each file it was to keep fails with its error and its
// Linux cause, and the host hears every outcome in the request's order.
TEST_F(PosixShellCopy, CopiesWhoseSyncFailedFailWithItsCause) {
  tree_.AddFile(u"card/a.jpg", "a");
  tree_.AddFile(u"card/b.jpg", "b");
  const std::vector<PathPair> pairs = {{u"card/a.jpg", u"pc/a.jpg"},
                                       {u"card/gone.jpg", u"pc/gone.jpg"},
                                       {u"card/b.jpg", u"pc/b.jpg"}};
  InstallHandlers(kFileDone);
  int result;
  {
    test::KernelFaults faults(FailCall({"syncfs"}, 1, EIO));
    result = Copy(pairs);
  }

  // The missing file failed first in time, during the copy, but the first pair in the request's
  // order now has an error as well, and that is the one returned.
  EXPECT_EQ(result, static_cast<int>(ERROR_WRITE_FAULT));
  EXPECT_EQ(handlers_.outcomes, Expected(pairs, {{QEL_OUTCOME_FAILED, ERROR_WRITE_FAULT},
                                                 {QEL_OUTCOME_FAILED, ERROR_FILE_NOT_FOUND},
                                                 {QEL_OUTCOME_FAILED, ERROR_WRITE_FAULT}}));
  std::vector<int> causes;
  // Looked at separately because comparing two outcomes leaves the system error out. The missing
  // file keeps its own ENOENT; the failed sync does not replace it.
  for (const Outcome& outcome : handlers_.outcomes) causes.push_back(outcome.systemError);
  EXPECT_EQ(causes, (std::vector<int>{EIO, ENOENT, EIO}));
}

constexpr int kReadFault = static_cast<int>(ERROR_READ_FAULT);    // EIO at the card
constexpr int kWriteFault = static_cast<int>(ERROR_WRITE_FAULT);  // EIO at the destination
constexpr int kDiskFull = static_cast<int>(ERROR_DISK_FULL);

void NamedOnly(KernelCalls& entries) { test::RefuseUnnamedFiles(entries); }

// Call 2 of a read, write or kernel copy falls within b.jpg, when part of it is already written:
// {false, true} then asks that it takes no name and that a.jpg is copied regardless. SyncFails
// differs: both files stand under their names, yet the result is an error, since nothing vouches
// that they were kept.
INSTANTIATE_TEST_SUITE_P(
    Calls, PosixShellCopyKernelFaults,
    ::testing::Values(
        KernelFaultCase{"ReadFailsMidFile",
                        FailAlwaysAndCall("copy_file_range", EXDEV, "pread", 2, EIO), {},
                        kReadFault, {false, true}},
        KernelFaultCase{"WriteFailsMidFile",
                        FailAlwaysAndCall("copy_file_range", EXDEV, "pwrite", 2, ENOSPC), {},
                        kDiskFull, {false, true}},
        // A failed kernel copy names neither file: the card's read or the
        // destination's write, tried again, tells which failed.
        KernelFaultCase{"KernelCopyFailsMidFileAtTheCard",
                        FailAlwaysAndCall("pread", EIO, "copy_file_range", 2, EIO), {},
                        kReadFault, {false, true}},
        KernelFaultCase{"KernelCopyFailsMidFileAtTheDestination",
                        FailAlwaysAndCall("pwrite", EIO, "copy_file_range", 2, EIO), {},
                        kWriteFault, {false, true}},
        KernelFaultCase{"KernelCopyFailsMidFileOnAFullDrive",
                        FailAlwaysAndCall("pwrite", ENOSPC, "copy_file_range", 2, ENOSPC), {},
                        kDiskFull, {false, true}},
        KernelFaultCase{"KernelCopyFailsOnceMidFile", FailCall({"copy_file_range"}, 2, EIO), {}, 0,
                        {true, true}},
        KernelFaultCase{"KernelCopyRefusesMidFile", FailCall({"copy_file_range"}, 2, EXDEV), {}, 0,
                        {true, true}},
        KernelFaultCase{"KernelCopyRefusesAtOnce", FailCall({"copy_file_range"}, 1, EINVAL), {}, 0,
                        {true, true}},
        KernelFaultCase{"NoUnnamedFiles", {}, NamedOnly, 0, {true, true}},
        KernelFaultCase{"RenameCannotRefuseAName", FailCall({"renameat2"}, 1, EINVAL), NamedOnly,
                        0, {true, true}},
        KernelFaultCase{"NeitherRenameNorLinkRefuses",
                        FailAlwaysAndCall("renameat2", EINVAL, "linkat", 1, EPERM), NamedOnly, 0,
                        {true, true}},
        KernelFaultCase{"EveryCallInterruptedOnce", InterruptFirstCalls(), {}, 0, {true, true}},
        KernelFaultCase{"EveryCallInterruptedOnceNamed", InterruptFirstCalls(), NamedOnly, 0,
                        {true, true}},
        KernelFaultCase{"ShortWritesAndCopies", FailCall({"copy_file_range"}, 2, EXDEV),
                        [](KernelCalls& entries) {
                          entries.pwrite = ShortWrite;
                          entries.copy_file_range = ShortKernelCopy;
                        },
                        0, {true, true}},
        KernelFaultCase{"WriteTakesNothing", FailCall({"copy_file_range"}, 1, EXDEV),
                        [](KernelCalls& entries) { entries.pwrite = WriteNothing; }, kDiskFull,
                        {false, true}},
        KernelFaultCase{"SyncFails", FailCall({"syncfs"}, 1, EIO), {}, kWriteFault, {true, true}},
        KernelFaultCase{"TimesNotKept", {},
                        [](KernelCalls& entries) { entries.futimens = IgnoreTimes; },
                        static_cast<int>(ERROR_NOT_SUPPORTED), {false, false}},
        KernelFaultCase{"TimesHeldOtherwiseByTheFileSystem", {},
                        [](KernelCalls& entries) { entries.futimens = HoldTimesFrom1980; }, 0,
                        {true, true}, false},
        KernelFaultCase{"TimesKeptOnlyWithTheAccessTime", {},
                        [](KernelCalls& entries) {
                          entries.futimens = IgnoreTimesWithoutAccessTime;
                        },
                        0, {true, true}}),
    CaseName<KernelFaultCase>);

// --- Many small files: copied ahead on threads of their own ---

// A card of many small files, alternating between three folders, with
// every kind of pair that ends otherwise than copied among them, copied
// as on four processors (three workers), whatever the machine has; onto
// a local drive, or one that acts as FAT and exFAT through FUSE, where
// each copy is first a placeholder under a temporary name.
class PosixShellCopyManySmall : public PosixShellCopy {
 protected:
  static constexpr std::size_t kFiles = 300;

  const test::ProcessorsPretended processors_{4};

  // Asked in SetUp and not in a constructor, where the derived class would not exist yet and the
  // call would have no body to go to.
  virtual bool OnFuseFatDrive() const = 0;

  // The drive's table goes before processors_ is restored beneath it.
  void TearDown() override {
    // The base class owns this member, so it would outlive processors_, a member of the derived
    // class, if it were left to the destructors.
    faults_.reset();
    PosixShellCopy::TearDown();
  }

  void SetUp() override {
    if (OnFuseFatDrive()) test::ActAsFuseFatDrive(faults_.emplace().entries());
    for (std::size_t i = 0; i < kFiles; ++i) {
      const std::u16string name = test::Wide("f" + std::to_string(i) + ".jpg");
      // Consecutive files go to d0, d1 and d2 in turn. Every pair starts out as expected to be
      // copied; the special ones are given their other endings below.
      pairs_.push_back({u"card/" + name, u"pc/d" + test::Wide(std::to_string(i % 3)) + u"/" + name});
      endings_.emplace_back(kCopied, 0);
      if (i == kMissing) continue;
      if (i == kFolderSource) {
        tree_.AddFolder(pairs_.back().first);
        continue;
      }
      // Sizes run from 0 to 600 bytes in steps of 100, so every seventh file is empty, and the
      // letter changes with the index. File 250 has 250 % 7 = 5, hence 500 bytes, and 250 % 26 =
      // 16, hence the letter q. Two neighbours mixed up therefore differ.
      tree_.AddFile(pairs_.back().first, std::string(i % 7 * 100, static_cast<char>('a' + i % 26)));
    }
    tree_.AddFolder(pairs_[kFolderDestination].second);
    tree_.AddFile(pairs_[kSkipped].second, "old");
    tree_.AddFile(pairs_[kReplaced].second, "old");
    endings_[kMissing] = {kFailed, ERROR_FILE_NOT_FOUND};
    endings_[kFolderSource] = {kFailed, ERROR_NOT_SUPPORTED};
    endings_[kFolderDestination] = {kFailed, ERROR_ACCESS_DENIED};
    endings_[kSkipped] = {kByAnswer, 0};
    // The answers follow the order of the pairs: file 200 is skipped and file 230 replaced. The
    // folder at the destination of file 160 fails without a question and needs no answer.
    handlers_.answers = {QEL_CONFLICT_SKIP, QEL_CONFLICT_REPLACE};
  }

  // The indexes rise and all lie below those of the tests that take a name or cancel, 250 and 260.
  // Moving one past them would change the order of the questions or which pairs are reached.
  static constexpr std::size_t kMissing = 100;
  static constexpr std::size_t kFolderSource = 130;
  static constexpr std::size_t kFolderDestination = 160;
  static constexpr std::size_t kSkipped = 200;
  static constexpr std::size_t kReplaced = 230;

  std::vector<PathPair> pairs_;
  std::vector<std::pair<std::uint32_t, int>> endings_;
};

struct ManySmallDriveCase {
  const char* name;
  bool fuseFat;

  friend void PrintTo(const ManySmallDriveCase& c, std::ostream* out) { *out << c.name; }
};

class PosixShellCopyManySmallOn : public PosixShellCopyManySmall,
                                  public ::testing::WithParamInterface<ManySmallDriveCase> {
 protected:
  bool OnFuseFatDrive() const override { return GetParam().fuseFat; }
};

// The host hears what one file after another would tell it: each pair's
// progress (its start, its bytes, its end), its question, its outcome, in
// the request's order and on the caller's thread.
TEST_P(PosixShellCopyManySmallOn, EndAsOneByOneOnTheCallersThread) {
  InstallHandlers(kConfirm | kProgress | kPlan | kFileDone);

  // Pairs 100, 130 and 160 fail, each with another error. The result is that of pair 100, however
  // the workers' timing falls out.
  EXPECT_EQ(Copy(pairs_), static_cast<int>(ERROR_FILE_NOT_FOUND));

  EXPECT_EQ(handlers_.threads, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(handlers_.asked, (std::vector<PathPair>{{Full(pairs_[kSkipped].first), Full(pairs_[kSkipped].second)},
                                                     {Full(pairs_[kReplaced].first), Full(pairs_[kReplaced].second)}}));
  EXPECT_EQ(handlers_.outcomes, Expected(pairs_, endings_));
  EXPECT_EQ(handlers_.outcomes[kMissing].systemError, ENOENT);
  const std::vector<ProgressEvent>& events = handlers_.events;
  std::size_t next = 1;  // past the totals
  std::uint64_t bytesDone = 0;
  for (std::size_t i = 0; i < kFiles && next + 1 < events.size(); ++i) {
    SCOPED_TRACE(i);
    const bool copied = endings_[i].first == kCopied;
    // A pair that is empty or not copied has just a start and an end. File 0 is empty and takes
    // events 1 and 2; file 1 has 100 bytes and takes events 3, 4 and 5.
    const std::uint64_t size = copied ? tree_.Read(pairs_[i].first).size() : 0;
    const ProgressEvent& start = events[next++];
    EXPECT_EQ(start.source, Full(pairs_[i].first));
    EXPECT_EQ(start.progress.filesDone, i);
    EXPECT_EQ(start.progress.bytesDone, bytesDone);
    if (size > 0) {
      const ProgressEvent& bytes = events[next++];
      EXPECT_EQ(bytes.progress.filesDone, i);
      EXPECT_EQ(bytes.progress.bytesDone, bytesDone + size);
    }
    const ProgressEvent& end = events[next++];
    EXPECT_EQ(end.progress.filesDone, i + 1);
    if (copied) {
      EXPECT_EQ(end.progress.bytesDone, bytesDone + size);
    }
    // Taken from the event and not added up, because what a pair that was not copied adds to the
    // count is not fixed by this test. The next pair must start where this one ended.
    bytesDone = end.progress.bytesDone;
  }
  // All events belong to some pair: none is left over after the last.
  EXPECT_EQ(next, events.size());
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (endings_[i].first != kCopied) continue;
    EXPECT_EQ(tree_.Read(pairs_[i].second), tree_.Read(pairs_[i].first)) << i;
  }
  EXPECT_EQ(tree_.Read(pairs_[kSkipped].second), "old");
  EXPECT_EQ(LeftoverTemporaries(tree_), std::vector<std::string>{});
}

// Opens made on threads other than the request's, counted below the
// drive's own table.
std::atomic<int> opensOnOtherThreads{0};
std::thread::id requestThread;
int (*openatBelow)(int, const char*, int, mode_t) = nullptr;

int CountOpensOnOtherThreads(int folder, const char* path, int flags, mode_t mode) {
  // Atomic, as several workers may get here at once. The request's thread id and the function
  // below are set before the copy starts and are only read from then on.
  if (std::this_thread::get_id() != requestThread) ++opensOnOtherThreads;
  return openatBelow(folder, path, flags, mode);
}

// The small files are copied on threads of their own: their sources are
// opened elsewhere than on the request's thread.
TEST_P(PosixShellCopyManySmallOn, CopiesOnThreadsOfTheirOwn) {
  // For the FUSE drive SetUp has already made the table, and making a new one would lose the
  // drive's behaviour. For the local drive there is none yet.
  posix::KernelCalls& entries = faults_ ? faults_->entries() : faults_.emplace().entries();
  opensOnOtherThreads = 0;
  requestThread = std::this_thread::get_id();
  // Saved before the hook takes its place; read afterwards it would be the hook itself, which
  // would then call itself without end.
  openatBelow = entries.openat;
  entries.openat = CountOpensOnOtherThreads;

  EXPECT_EQ(Copy(pairs_), static_cast<int>(ERROR_FILE_NOT_FOUND));

  EXPECT_GT(opensOnOtherThreads, 0);
  for (std::size_t i = 0; i < kFiles; ++i) {
    // No handler is installed here, so the conflict of this file goes unanswered and its old
    // content stays.
    if (endings_[i].first != kCopied || i == kReplaced) continue;
    EXPECT_EQ(tree_.Read(pairs_[i].second), tree_.Read(pairs_[i].first)) << i;
  }
}

// A source that ends before the size the request gave fails alone.
TEST_P(PosixShellCopyManySmallOn, ShortSourceAmongThemFailsAlone) {
  constexpr std::size_t kShort = 150;
  std::vector<ULONGLONG> sizes;
  for (const PathPair& pair : pairs_) {
    sizes.push_back(tree_.Exists(pair.first) ? tree_.Read(pair.first).size() : 0);
  }
  // File 150 holds 300 bytes and is announced with 310. The others are announced as they are, so
  // it is the only one that ends short.
  sizes[kShort] += 10;
  endings_[kShort] = {kFailed, ERROR_HANDLE_EOF};
  InstallHandlers(kConfirm | kFileDone);

  // Pair 100 still gives the result, as it comes before the short file.
  EXPECT_EQ(Copy(pairs_, kAskFlags, sizes), static_cast<int>(ERROR_FILE_NOT_FOUND));

  EXPECT_EQ(handlers_.outcomes, Expected(pairs_, endings_));
  EXPECT_FALSE(tree_.Exists(pairs_[kShort].second));
}

// The table a name's taker goes on to, and the name it takes, once, just
// before a copy is put in place under it.
KernelCalls takerDrive;
const char* nameToTake = nullptr;

void TakeName(int folder, const char* name) {
  if (nameToTake == nullptr || std::string_view(name) != nameToTake) return;
  // Cleared before the file is made, so the name is taken once. A later attempt of the engine,
  // after the question was answered, must find only the file that is already there.
  nameToTake = nullptr;
  // The real call is used because the table's openat is one of the hooks that lead here.
  const int fd = realKernelCalls().openat(folder, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "taker's", 7), 7);
  ::close(fd);
}

// Where a copy is linked under its name, and where a placeholder takes it.
int LinkAfterTaker(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  TakeName(toFolder, to);
  return takerDrive.linkat(fromFolder, from, toFolder, to, flags);
}

int OpenAfterTaker(int folder, const char* path, int flags, mode_t mode) {
  // Covers the drive on which a placeholder claims the name; the link hook covers the one on which
  // a finished copy is linked under it. Both are installed whichever drive is tested.
  if ((flags & O_EXCL) != 0) TakeName(folder, path);
  return takerDrive.openat(folder, path, flags, mode);
}

// A name taken while its file was copied ahead is asked about on the
// caller's thread, in its pair's turn, and the answer holds.
TEST_P(PosixShellCopyManySmallOn, NameTakenWhileCopiedAheadIsAskedAboutInItsTurn) {
  constexpr std::size_t kTaken = 250;
  const std::string name = "f" + std::to_string(kTaken) + ".jpg";
  nameToTake = name.c_str();
  KernelCalls& entries = faults_ ? faults_->entries() : faults_.emplace().entries();
  // The whole table is copied before the two hooks go in, so that they hand on to the drive as it
  // was.
  takerDrive = entries;
  entries.linkat = LinkAfterTaker;
  entries.openat = OpenAfterTaker;
  // The third answer, after the two from SetUp: pair 250 comes after 200 and 230, so its question
  // must come last as well, even though its copy was made ahead.
  handlers_.answers.push_back(QEL_CONFLICT_REPLACE);
  InstallHandlers(kConfirm | kFileDone);

  EXPECT_EQ(Copy(pairs_), static_cast<int>(ERROR_FILE_NOT_FOUND));

  // The hook clears the pointer when it takes the name. If it is still set, the race did not
  // happen and the rest would prove nothing.
  EXPECT_EQ(nameToTake, nullptr) << "never taken";
  nameToTake = nullptr;
  EXPECT_EQ(handlers_.threads, std::set<std::thread::id>{std::this_thread::get_id()});
  ASSERT_EQ(handlers_.asked.size(), 3u);
  EXPECT_EQ(handlers_.asked[2], PathPair(Full(pairs_[kTaken].first), Full(pairs_[kTaken].second)));
  EXPECT_EQ(handlers_.outcomes, Expected(pairs_, endings_));
  EXPECT_EQ(tree_.Read(pairs_[kTaken].second), tree_.Read(pairs_[kTaken].first));
  EXPECT_EQ(LeftoverTemporaries(tree_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Drives, PosixShellCopyManySmallOn,
                         ::testing::Values(ManySmallDriveCase{"Local", false},
                                           ManySmallDriveCase{"FuseFat", true}),
                         CaseName<ManySmallDriveCase>);

struct ManySmallCancelCase {
  const char* name;
  bool withinTheFile;  // else at its start
  bool fuseFat;

  friend void PrintTo(const ManySmallCancelCase& c, std::ostream* out) { *out << c.name; }
};

class PosixShellCopyManySmallCancel
    : public PosixShellCopyManySmall,
      public ::testing::WithParamInterface<ManySmallCancelCase> {
 protected:
  bool OnFuseFatDrive() const override { return GetParam().fuseFat; }
};

// A cancel among files copied ahead leaves only the files before it in
// place, and nothing else under any name.
TEST_P(PosixShellCopyManySmallCancel, LeavesOnlyTheFilesBefore) {
  // Beyond all the special pairs, so their endings stay as SetUp gave them. File 260 has 260 % 7 =
  // 1, hence 100 bytes; an empty one would have no call within it to cancel at.
  constexpr std::size_t kAt = 260;
  const std::u16string at = Full(pairs_[kAt].first);
  const bool within = GetParam().withinTheFile;
  std::uint64_t startBytes = 0;
  handlers_.cancelWhen = [&](const ProgressEvent& e) {
    // The end of the file reports 261 files done, so this leaves its start and its bytes.
    if (e.source != at || e.progress.filesDone != kAt) return false;
    if (!within) return true;
    // The first call to get here is the file's start, whose count is kept; the next with a higher
    // count lies within the file. Zero can mean "not yet seen" because the files before have
    // already added bytes.
    if (startBytes == 0) startBytes = e.progress.bytesDone;
    return e.progress.bytesDone > startBytes;
  };
  InstallHandlers(kConfirm | kProgress | kFileDone);

  // The cancel decides the result although pair 100 failed long before it.
  EXPECT_EQ(Copy(pairs_), static_cast<int>(ERROR_CANCELLED));

  endings_[kAt] = within ? std::pair{kFailed, static_cast<int>(ERROR_CANCELLED)}
                         : std::pair{kNotReached, 0};
  // Files after this one may already have been copied ahead by the workers, yet they must be
  // reported as not reached.
  for (std::size_t i = kAt + 1; i < kFiles; ++i) endings_[i] = {kNotReached, 0};
  EXPECT_EQ(handlers_.outcomes, Expected(pairs_, endings_));
  for (std::size_t i = 0; i < kFiles; ++i) {
    // These three had something under the destination name before the copy, so whether the name
    // exists tells nothing.
    if (i == kFolderDestination || i == kSkipped || i == kReplaced) continue;
    EXPECT_EQ(tree_.Exists(pairs_[i].second), i < kAt && endings_[i].first == kCopied) << i;
  }
  EXPECT_EQ(LeftoverTemporaries(tree_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Points, PosixShellCopyManySmallCancel,
                         ::testing::Values(ManySmallCancelCase{"AtAFileStart", false, false},
                                           ManySmallCancelCase{"WithinAFile", true, false},
                                           ManySmallCancelCase{"AtAFileStartOnFuseFat", false, true},
                                           ManySmallCancelCase{"WithinAFileOnFuseFat", true, true}),
                         CaseName<ManySmallCancelCase>);

}  // namespace
}  // namespace qel::posix
