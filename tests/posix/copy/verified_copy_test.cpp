// The copy engine with verification and backups (QelSetCopyOptions): each
// copy read back from the drive and compared, backups written from one
// read of the card, and files left out as already there compared.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/copy/content_hash.h"
#include "platform/posix/copy/imported_for_backups.h"
#include "platform/posix/posix_calls.h"
#include "qelman.h"
#include "support/card_copy.h"
#include "support/kernel_faults.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::posix {
namespace {

using test::PosixPath;
using test::TempTree;

ContentHash HashOf(const std::string& bytes) {
  HashStream stream;
  stream.Add(bytes.data(), bytes.size());
  return stream.Digest();
}

// One outcome as the file handler heard it.
struct Heard {
  std::string destination;  // Linux path
  std::uint32_t index;
  std::uint32_t outcome;
  std::uint32_t error;
  bool verified;
  ContentHash hash;
};

std::vector<Heard> heard;

void RecordOutcome(void*, const QelFileOutcome* o) {
  ContentHash hash;
  std::copy(o->hash, o->hash + 16, hash.begin());
  heard.push_back(Heard{PosixPath(o->destination), o->destinationIndex, o->outcome, o->error,
                        o->verified == QEL_VERIFIED, hash});
}

// The drive of the tests: what it stores of a file named in `corrupted`
// differs in its first byte from what was written, while the page cache
// keeps the written bytes. A read of such a file is taken to reach the
// drive once its cached pages were dropped (POSIX_FADV_DONTNEED) on the
// descriptor it reads through; `badReads` such read-backs see the flipped
// byte, the later ones the right one (a fault that passes).
struct FlakyDrive {
  std::set<std::string> corrupted;  // file names
  int badReads = 0;
  std::map<int, std::string> readers;  // descriptor: name, opened read-only
  std::set<int> uncached;
  std::set<std::string> refusesReadAhead;  // names whose POSIX_FADV_WILLNEED fails
  std::vector<std::string> events;  // "sync NAME", "drop NAME", "read NAME"
  std::map<std::string, std::uint64_t> bytesRead;  // per name, card files included
};

FlakyDrive drive;
// Each destination's copies are written and read back on a thread of its own.
std::mutex driveLock;

std::string BaseName(const char* path) {
  const std::string text = path;
  return text.substr(text.find_last_of('/') + 1);
}

int OpenOnDrive(int folder, const char* path, int flags, mode_t mode) {
  const std::lock_guard<std::mutex> lock(driveLock);
  const int fd = realKernelCalls().openat(folder, path, flags, mode);
  if (fd >= 0 && (flags & O_ACCMODE) == O_RDONLY && (flags & O_DIRECTORY) == 0) {
    drive.readers[fd] = BaseName(path);
    drive.uncached.erase(fd);
  }
  return fd;
}

int SyncOnDrive(int fd) {
  const std::lock_guard<std::mutex> lock(driveLock);
  if (drive.readers.count(fd) > 0) drive.events.push_back("sync " + drive.readers[fd]);
  return realKernelCalls().fdatasync(fd);
}

int DropOnDrive(int fd, off_t offset, off_t size, int advice) {
  const std::lock_guard<std::mutex> lock(driveLock);
  if (advice == POSIX_FADV_DONTNEED && drive.readers.count(fd) > 0) {
    drive.uncached.insert(fd);
    drive.events.push_back("drop " + drive.readers[fd]);
  }
  if (advice == POSIX_FADV_WILLNEED && drive.readers.count(fd) > 0 &&
      drive.refusesReadAhead.count(drive.readers[fd]) > 0) {
    errno = EINVAL;
    return -1;
  }
  return realKernelCalls().posix_fadvise(fd, offset, size, advice);
}

ssize_t ReadFromDrive(int fd, void* buffer, size_t size, off_t offset) {
  const std::lock_guard<std::mutex> lock(driveLock);
  const ssize_t got = realKernelCalls().pread(fd, buffer, size, offset);
  const auto reader = drive.readers.find(fd);
  if (got <= 0 || reader == drive.readers.end()) return got;
  const std::string& name = reader->second;
  drive.bytesRead[name] += static_cast<std::uint64_t>(got);
  drive.events.push_back("read " + name);
  if (offset == 0 && drive.uncached.count(fd) > 0 && drive.corrupted.count(name) > 0 &&
      drive.badReads > 0) {
    --drive.badReads;
    static_cast<char*>(buffer)[0] ^= 1;
  }
  return got;
}

class VerifiedCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heard.clear();
    drive = FlakyDrive{};
    QelCopyHandlers handlers{};
    handlers.fileDone = RecordOutcome;
    QelSetCopyHandlers(&handlers);
    faults_.emplace();
    faults_->entries().openat = OpenOnDrive;
    faults_->entries().fdatasync = SyncOnDrive;
    faults_->entries().posix_fadvise = DropOnDrive;
    faults_->entries().pread = ReadFromDrive;
  }

  void TearDown() override {
    QelSetCopyHandlers(nullptr);
    QelSetCopyOptions(nullptr);
    faults_.reset();
  }

  // Verification on, `backups` (below the tree) as backup roots of "pc".
  void SetOptions(bool verify, const std::vector<std::u16string>& backups = {},
                  bool compareExisting = false) {
    mainRoot_ = tree_.Path(u"pc");
    backupRoots_.clear();
    for (const std::u16string& backup : backups) backupRoots_.push_back(tree_.Path(backup));
    std::vector<const QelChar*> roots;
    for (const std::u16string& root : backupRoots_) roots.push_back(root.c_str());
    QelCopyOptions options{};
    options.verify = verify;
    options.compareExisting = compareExisting;
    options.mainRoot = mainRoot_.c_str();
    options.backupRoots = roots.data();
    options.backupRootCount = roots.size();
    ASSERT_EQ(QelSetCopyOptions(&options), QEL_RESULT_OK);
  }

  // Copies card/NAME to pc/NAME for each name, in one request.
  int Copy(const std::vector<std::u16string>& names) { return test::CopyCardFiles(tree_, names); }

  // The outcome heard for `relative` below the tree.
  Heard HeardFor(const std::u16string& relative) const {
    const std::string path = PosixPath(tree_.Path(relative));
    for (const Heard& h : heard) {
      if (h.destination == path) return h;
    }
    ADD_FAILURE() << "nothing heard for " << path;
    return Heard{};
  }

  TempTree tree_;
  std::optional<test::KernelFaults> faults_;
  std::u16string mainRoot_;
  std::vector<std::u16string> backupRoots_;
};

TEST_F(VerifiedCopyTest, EveryCopyIsReadBackFromTheDriveAfterItsSync) {
  const std::string big(5 << 20, 'b');  // more than one block
  tree_.AddFile(u"card/a.jpg", "alpha");
  tree_.AddFile(u"card/b.jpg", big);
  SetOptions(true);

  ASSERT_EQ(Copy({u"a.jpg", u"b.jpg"}), 0);

  struct Case {
    const char16_t* path;
    std::string name;
    std::string content;
  };
  for (const Case& c : {Case{u"pc/a.jpg", "a.jpg", "alpha"}, Case{u"pc/b.jpg", "b.jpg", big}}) {
    const std::string& name = c.name;
    const std::string& content = c.content;
    const Heard h = HeardFor(c.path);
    EXPECT_EQ(h.outcome, QEL_OUTCOME_COPIED) << name;
    EXPECT_TRUE(h.verified) << name;
    EXPECT_EQ(h.hash, HashOf(content)) << name;
    // The copy, opened anew, synced, dropped from the cache and read whole
    // after that; the card file read once.
    std::vector<std::string> copyEvents;
    for (const std::string& event : drive.events) {
      if (event.substr(event.find(' ') + 1) == name) copyEvents.push_back(event);
    }
    const auto sync = std::find(copyEvents.begin(), copyEvents.end(), "sync " + name);
    ASSERT_NE(sync, copyEvents.end()) << name;
    ASSERT_NE(sync + 1, copyEvents.end());
    EXPECT_EQ(*(sync + 1), "drop " + name);
    EXPECT_EQ(*(sync + 2), "read " + name);
    EXPECT_EQ(drive.bytesRead[name], 2 * content.size()) << name << ": card once, copy once";
  }
  EXPECT_EQ(tree_.Read(u"pc/b.jpg"), big);
}

// A copy the drive stores wrong, once or every time.
struct CorruptionCase {
  const char* what;
  int badReads;
  std::uint32_t outcome;
  bool kept;
};

class VerifiedCopyCorruption : public VerifiedCopyTest,
                               public ::testing::WithParamInterface<CorruptionCase> {};

TEST_P(VerifiedCopyCorruption, IsCopiedAgainOrFailsAndIsNeverReportedCopied) {
  const CorruptionCase& c = GetParam();
  tree_.AddFile(u"card/a.jpg", "alpha");
  tree_.AddFile(u"card/b.jpg", "bravo");
  drive.corrupted = {"b.jpg"};
  drive.badReads = c.badReads;
  tree_.AddFolder(u"backup");
  SetOptions(true, {u"backup"});

  const int result = Copy({u"a.jpg", u"b.jpg"});

  EXPECT_EQ(result, c.outcome == QEL_OUTCOME_COPIED ? 0 : static_cast<int>(QEL_ERROR_COPY_DIFFERS));
  const Heard b = HeardFor(u"pc/b.jpg");
  EXPECT_EQ(b.outcome, c.outcome);
  // The backup's copy of b.jpg is read back before the main one's second
  // try: a fault that passes has passed by then.
  EXPECT_EQ(HeardFor(u"backup/b.jpg").outcome, c.badReads > 1 ? QEL_OUTCOME_FAILED : QEL_OUTCOME_COPIED);
  EXPECT_EQ(b.verified, c.kept);
  EXPECT_EQ(b.error, c.kept ? 0u : QEL_ERROR_COPY_DIFFERS);
  // A bad copy is never left under the card file's name.
  EXPECT_EQ(tree_.Exists(u"pc/b.jpg"), c.kept);
  if (c.kept) {
    EXPECT_EQ(tree_.Read(u"pc/b.jpg"), "bravo");
  }
  // Every other copy verified, the backups' too: they were read back
  // before the drive's fault ran out.
  for (const char16_t* other : {u"pc/a.jpg", u"backup/a.jpg"}) {
    EXPECT_EQ(HeardFor(other).outcome, QEL_OUTCOME_COPIED);
    EXPECT_TRUE(HeardFor(other).verified);
  }
  EXPECT_EQ(heard.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifiedCopyCorruption,
    ::testing::Values(CorruptionCase{"once", 1, QEL_OUTCOME_COPIED, true},
                      CorruptionCase{"always", 1000, QEL_OUTCOME_FAILED, false}),
    [](const ::testing::TestParamInfo<CorruptionCase>& param) {
      return std::string(param.param.what);
    });

// More files than a drive reads back at once, so that a copy of the
// first batch differs, and is written again, while the next batch is
// written; some copies cannot be read ahead, and are read back anyway.
TEST_F(VerifiedCopyTest, ACopyThatDiffersFailsAloneWhileTheNextBatchIsWritten) {
  std::vector<std::u16string> names;
  for (int i = 0; i < 600; ++i) {
    const std::string name = "f" + std::to_string(1000 + i) + ".jpg";
    names.push_back(std::u16string(name.begin(), name.end()));
    tree_.AddFile(u"card/" + names.back(), "file " + name);
    if (i % 3 == 0) drive.refusesReadAhead.insert(name);
  }
  drive.corrupted = {"f1010.jpg"};
  drive.badReads = 1000;
  SetOptions(true);

  EXPECT_EQ(Copy(names), static_cast<int>(QEL_ERROR_COPY_DIFFERS));

  ASSERT_EQ(heard.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Heard& h = heard[i];
    const bool differs = names[i] == u"f1010.jpg";
    EXPECT_EQ(h.destination, PosixPath(tree_.Path(u"pc/" + names[i])));
    EXPECT_EQ(h.outcome, differs ? QEL_OUTCOME_FAILED : QEL_OUTCOME_COPIED) << i;
    EXPECT_EQ(h.verified, !differs) << i;
    EXPECT_EQ(tree_.Exists(u"pc/" + names[i]), !differs) << i;
  }
}

TEST_F(VerifiedCopyTest, BackupsAreWrittenFromOneReadOfTheCard) {
  const std::string big(3 << 20, 'x');
  tree_.AddFile(u"card/DCIM/a.jpg", big);
  tree_.AddFile(u"card/DCIM/b.jpg", "bravo");
  for (const char16_t* root : {u"backup1", u"backup2", u"backup3"}) tree_.AddFolder(root);
  SetOptions(true, {u"backup1", u"backup2", u"backup3"});

  ASSERT_EQ(Copy({u"DCIM/a.jpg", u"DCIM/b.jpg"}), 0);

  for (const char16_t* root : {u"pc", u"backup1", u"backup2", u"backup3"}) {
    const std::u16string folder(root);
    EXPECT_EQ(tree_.Read(folder + u"/DCIM/a.jpg"), big);
    EXPECT_EQ(tree_.Read(folder + u"/DCIM/b.jpg"), "bravo");
    EXPECT_TRUE(HeardFor(folder + u"/DCIM/a.jpg").verified);
  }
  EXPECT_EQ(HeardFor(u"backup3/DCIM/a.jpg").index, 3u);
  // The card file once, and each of the four copies once.
  EXPECT_EQ(drive.bytesRead["a.jpg"], 5 * big.size());
}

TEST_F(VerifiedCopyTest, ABackupKeepsWhatItHoldsAndOneThatCannotBeWrittenFailsAlone) {
  tree_.AddFile(u"card/same.jpg", "same", test::UtcFileTime(2020, 1, 2));
  tree_.AddFile(u"card/other.jpg", "card's", test::UtcFileTime(2020, 1, 2));
  tree_.AddFile(u"card/alike.jpg", "card's", test::UtcFileTime(2020, 1, 2));
  tree_.AddFile(u"kept/same.jpg", "same", test::UtcFileTime(2020, 1, 2));
  tree_.AddFile(u"kept/other.jpg", "the backup's own", test::UtcFileTime(2020, 1, 2));
  // Its name, size and time, other bytes.
  tree_.AddFile(u"kept/alike.jpg", "backup", test::UtcFileTime(2020, 1, 2));
  tree_.AddFile(u"blocked", "a file where the backup's root should be");
  struct stat before;
  ASSERT_EQ(::stat(PosixPath(tree_.Path(u"kept/same.jpg")).c_str(), &before), 0);
  SetOptions(true, {u"kept", u"blocked", u"missing"}, true);

  const int result = Copy({u"same.jpg", u"other.jpg", u"alike.jpg"});

  EXPECT_NE(result, 0);
  for (const char16_t* copied : {u"pc/same.jpg", u"pc/other.jpg", u"pc/alike.jpg"}) {
    EXPECT_EQ(HeardFor(copied).outcome, QEL_OUTCOME_COPIED);
  }
  const Heard same = HeardFor(u"kept/same.jpg");
  EXPECT_EQ(same.outcome, QEL_OUTCOME_ALREADY_THERE);
  EXPECT_TRUE(same.verified);
  struct stat after;
  ASSERT_EQ(::stat(PosixPath(tree_.Path(u"kept/same.jpg")).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not written again";
  // A different file, and one that only looks like the card file, stay
  // and fail that backup.
  for (const char16_t* kept : {u"kept/other.jpg", u"kept/alike.jpg"}) {
    const Heard other = HeardFor(kept);
    EXPECT_EQ(other.outcome, QEL_OUTCOME_FAILED);
    EXPECT_EQ(other.error, ERROR_FILE_EXISTS);
    EXPECT_FALSE(other.verified);
  }
  EXPECT_EQ(tree_.Read(u"kept/other.jpg"), "the backup's own");
  EXPECT_EQ(tree_.Read(u"kept/alike.jpg"), "backup");
  // A file where the backup's root should be, and a root that is not
  // there, which is not made.
  for (const char16_t* unwritable : {u"blocked/same.jpg", u"blocked/other.jpg", u"blocked/alike.jpg",
                                     u"missing/same.jpg", u"missing/other.jpg", u"missing/alike.jpg"}) {
    EXPECT_EQ(HeardFor(unwritable).outcome, QEL_OUTCOME_FAILED);
  }
  EXPECT_FALSE(tree_.Exists(u"missing"));
}

TEST_F(VerifiedCopyTest, AKeptMainDestinationIsComparedWithTheCard) {
  tree_.AddFile(u"card/same.jpg", "same");
  tree_.AddFile(u"card/other.jpg", "card's");
  tree_.AddFile(u"pc/same.jpg", "same");
  tree_.AddFile(u"pc/other.jpg", "changed");
  SetOptions(false, {}, true);

  Copy({u"same.jpg", u"other.jpg"});

  const Heard same = HeardFor(u"pc/same.jpg");
  EXPECT_EQ(same.outcome, QEL_OUTCOME_SKIPPED_UNANSWERED);
  EXPECT_TRUE(same.verified);
  EXPECT_EQ(same.hash, HashOf("same"));
  EXPECT_FALSE(HeardFor(u"pc/other.jpg").verified);
  EXPECT_EQ(tree_.Read(u"pc/other.jpg"), "changed");
}

// A main destination that the collection found holding its card file
// already, for a backup added since: kept as it is and compared, with no
// question, while the backup gets its copy; one that changed since is
// asked about as any other. What the collection found holds for its own
// request only.
TEST_F(VerifiedCopyTest, AMainDestinationImportedAlreadyIsKeptWhileTheBackupGetsItsCopy) {
  const FILETIME taken = test::UtcFileTime(2020, 1, 2);
  tree_.AddFile(u"card/kept.jpg", "kept", taken);
  tree_.AddFile(u"card/changed.jpg", "card's", taken);
  tree_.AddFile(u"pc/kept.jpg", "kept", taken);
  tree_.AddFile(u"pc/changed.jpg", "changed since", taken);
  tree_.AddFolder(u"backup");
  SetOptions(true, {u"backup"}, true);
  for (const char16_t* name : {u"pc/kept.jpg", u"pc/changed.jpg"}) {
    NoteImportedForBackups(PosixPath(tree_.Path(name)));
  }
  struct stat before;
  ASSERT_EQ(::stat(PosixPath(tree_.Path(u"pc/kept.jpg")).c_str(), &before), 0);

  Copy({u"kept.jpg", u"changed.jpg"});

  const Heard kept = HeardFor(u"pc/kept.jpg");
  EXPECT_EQ(kept.outcome, QEL_OUTCOME_ALREADY_THERE);
  EXPECT_TRUE(kept.verified);
  struct stat after;
  ASSERT_EQ(::stat(PosixPath(tree_.Path(u"pc/kept.jpg")).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not written again";
  EXPECT_EQ(HeardFor(u"pc/changed.jpg").outcome, QEL_OUTCOME_SKIPPED_UNANSWERED);
  EXPECT_EQ(tree_.Read(u"pc/changed.jpg"), "changed since");
  for (const char16_t* copy : {u"backup/kept.jpg", u"backup/changed.jpg"}) {
    const Heard backup = HeardFor(copy);
    EXPECT_EQ(backup.outcome, QEL_OUTCOME_COPIED);
    EXPECT_TRUE(backup.verified);
  }
  EXPECT_EQ(tree_.Read(u"backup/changed.jpg"), "card's");

  heard.clear();
  ASSERT_EQ(::unlink(PosixPath(tree_.Path(u"backup/kept.jpg")).c_str()), 0);
  Copy({u"kept.jpg"});
  EXPECT_EQ(HeardFor(u"pc/kept.jpg").outcome, QEL_OUTCOME_SKIPPED_UNANSWERED);
}

// A drive whose flush of a file fails (and of a folder succeeds).
int FailFileFlush(int fd) {
  struct stat status;
  if (realKernelCalls().fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    errno = EIO;
    return -1;
  }
  return realKernelCalls().fsync(fd);
}

// Without verification no copy is read back, which would make it durable;
// so on a drive that no syncfs() reaches (FUSE) each copy, a backup's too,
// is flushed by itself before it is placed and told.
TEST_F(VerifiedCopyTest, UnverifiedCopiesOnADriveNoSyncfsReachesAreEachFlushed) {
  tree_.AddFile(u"card/a.jpg", "alpha");
  tree_.AddFolder(u"backup");
  test::ActAsFuseFatDrive(faults_->entries());
  faults_->entries().fsync = FailFileFlush;
  SetOptions(false, {u"backup"});

  EXPECT_NE(Copy({u"a.jpg"}), 0);

  for (const char16_t* copy : {u"pc/a.jpg", u"backup/a.jpg"}) {
    EXPECT_EQ(HeardFor(copy).outcome, QEL_OUTCOME_FAILED);
    EXPECT_EQ(HeardFor(copy).error, ERROR_WRITE_FAULT);
    EXPECT_FALSE(tree_.Exists(copy));
  }
}

int CancelOnConflict(void*, const QelChar*, const QelChar*) { return QEL_CONFLICT_CANCEL; }

TEST_F(VerifiedCopyTest, ACancelEndsEveryDestinationAndTellsThePairsInOrder) {
  tree_.AddFile(u"card/a.jpg", "alpha");
  tree_.AddFile(u"card/b.jpg", "bravo");
  tree_.AddFile(u"card/c.jpg", "charlie");
  tree_.AddFile(u"pc/b.jpg", "there");
  tree_.AddFolder(u"backup");
  QelCopyHandlers handlers{};
  handlers.fileDone = RecordOutcome;
  handlers.confirmReplace = CancelOnConflict;
  QelSetCopyHandlers(&handlers);
  SetOptions(true, {u"backup"});

  EXPECT_EQ(Copy({u"a.jpg", u"b.jpg", u"c.jpg"}), static_cast<int>(ERROR_CANCELLED));

  // a.jpg, read back before the cancel is told; b.jpg's backup is not
  // written; c.jpg is not reached.
  std::vector<std::pair<std::string, std::uint32_t>> told;
  for (const Heard& h : heard) told.emplace_back(h.destination, h.outcome);
  const auto at = [&](const char16_t* relative) { return PosixPath(tree_.Path(relative)); };
  EXPECT_EQ(told, (std::vector<std::pair<std::string, std::uint32_t>>{
                      {at(u"pc/a.jpg"), QEL_OUTCOME_COPIED},
                      {at(u"backup/a.jpg"), QEL_OUTCOME_COPIED},
                      {at(u"pc/b.jpg"), QEL_OUTCOME_FAILED},
                      {at(u"backup/b.jpg"), QEL_OUTCOME_FAILED},
                      {at(u"pc/c.jpg"), QEL_OUTCOME_NOT_REACHED},
                      {at(u"backup/c.jpg"), QEL_OUTCOME_NOT_REACHED}}));
  EXPECT_TRUE(HeardFor(u"backup/a.jpg").verified);
  EXPECT_EQ(HeardFor(u"backup/b.jpg").error, ERROR_CANCELLED);
  EXPECT_FALSE(tree_.Exists(u"backup/b.jpg"));
  EXPECT_EQ(tree_.Read(u"pc/b.jpg"), "there");
}

TEST(CopyOptionsTest, RefusesRootsItCannotUse) {
  const QelChar* relative[] = {u"backup"};
  const QelChar* absolute[] = {u"/b1", u"/b2", u"/b3", u"/b4", u"/b5", u"/b6", u"/b7", u"/b8",
                               u"/b9"};
  const QelChar* none[] = {nullptr};
  struct Case {
    const QelChar* mainRoot;
    const QelChar* const* roots;
    size_t count;
  };
  for (const Case& c : {Case{u"/pc", relative, 1}, Case{u"/pc", absolute, 9},
                        Case{nullptr, absolute, 1}, Case{u"/pc", none, 1},
                        Case{u"pc", absolute, 1}}) {
    QelCopyOptions options{};
    options.mainRoot = c.mainRoot;
    options.backupRoots = c.roots;
    options.backupRootCount = c.count;
    EXPECT_EQ(QelSetCopyOptions(&options), QEL_RESULT_INVALID_ARGUMENTS) << c.count;
  }
  QelCopyOptions options{};
  options.mainRoot = u"/pc";
  options.backupRoots = absolute;
  options.backupRootCount = 8;
  EXPECT_EQ(QelSetCopyOptions(&options), QEL_RESULT_OK);
  EXPECT_EQ(QelSetCopyOptions(nullptr), QEL_RESULT_OK);
}

}  // namespace
}  // namespace qel::posix
