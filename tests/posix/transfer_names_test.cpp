// Whole transfers on Linux over card names that Windows paths cannot hold.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "manager/qel_man.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

// Takes the path as raw bytes, so names that are not UTF-8 reach the kernel unchanged. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void WriteBytes(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(static_cast<ssize_t>(content.size()), write(fd, content.data(), content.size()));
  close(fd);
}

// Reads at most 64 bytes, enough because the files checked hold just their own short names. A file
// that cannot be opened gives "<missing>", which equals none of those names.
std::string ReadBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  std::string content(64, '\0');
  content.resize(static_cast<std::size_t>(read(fd, content.data(), content.size())));
  close(fd);
  return content;
}

// Names with separators, wildcards, the list delimiter and bytes that are
// not UTF-8 are copied under their own names, inside the destination.
TEST(TransferNames, CopiesEveryNameUnderItselfAndInsideTheDestination) {
  TempTree card;
  TempTree destination;
  const std::string cardRoot = PosixPath(card.root());
  card.AddFolder(WIDE("DCIM"));
  // Were "\" taken as a separator, the first name would lead from DCIM/a back to DCIM and then to
  // the root, leaving escape.jpg beside DCIM. The listing of the destination's root below would
  // show it.
  const std::string names[] = {"a\\..\\..\\escape.jpg", "star*.jpg", "what?.jpg", "c:d.jpg",
                               "quote\"<>|.jpg", "\xff\xfe.jpg", "tab\t.jpg"};
  // Each file holds its own name, so two files swapped or merged show up in the content even when
  // both names exist.
  for (const std::string& name : names) WriteBytes(cardRoot + "/DCIM/" + name, name);

  IQelMan* manager = CQelMan::Create();
  TransferOptions options{};
  options.folderMode = QEL_FOLDERS_MIRROR;
  // Starts as true, so the check below passes only if Transfer itself clears it.
  bool aborted = true;
  EXPECT_EQ(0, manager->Transfer(nullptr, &options, card.root().c_str(),
                                 destination.root().c_str(), &aborted));
  EXPECT_FALSE(aborted);
  manager->Release();

  const std::string copied = PosixPath(destination.root()) + "/DCIM/";
  for (const std::string& name : names) EXPECT_EQ(name, ReadBytes(copied + name)) << name;
  EXPECT_EQ(std::vector<WString>{WIDE("DCIM")}, destination.List());
  EXPECT_EQ(std::size(names), destination.List(WIDE("DCIM")).size());
}

// A name that really holds a private-use character and the name whose
// character that code point would stand in for are two files, both kept.
TEST(TransferNames, KeepsTwinsWhoseNamesDifferOnlyInAStandIn) {
  TempTree card;
  TempTree destination;
  // The literals are split because "\x01a" would be read as the single hex escape 0x1A. The last
  // two names hold U+F001 and U+F0FF as real characters.
  const std::string names[] = {"\x01" "a.jpg", "\xef\x80\x81" "a.jpg", "\xef\x83\xbf.jpg"};
  for (const std::string& name : names) WriteBytes(PosixPath(card.root()) + "/" + name, name);

  IQelMan* manager = CQelMan::Create();
  TransferOptions options{};
  bool aborted = true;
  EXPECT_EQ(0, manager->Transfer(nullptr, &options, card.root().c_str(),
                                 destination.root().c_str(), &aborted));
  EXPECT_FALSE(aborted);
  manager->Release();

  for (const std::string& name : names) {
    EXPECT_EQ(name, ReadBytes(PosixPath(destination.root()) + "/" + name)) << name;
  }
  // If the twins met under one name, two files would be listed here instead of three.
  EXPECT_EQ(std::size(names), destination.List().size());
}

struct PlannedFile {
  WString source;
  WString destination;
  std::uint64_t bytes;

  bool operator==(const PlannedFile& other) const {
    return source == other.source && destination == other.destination && bytes == other.bytes;
  }
  // GoogleTest finds this by argument-dependent lookup and prints readable pairs when the vectors
  // differ.
  friend void PrintTo(const PlannedFile& p, std::ostream* out) {
    *out << Utf8(p.source) << " -> " << Utf8(p.destination) << ", " << p.bytes << " bytes";
  }
};

// Copies the names and sizes into the vector behind context, so they can be compared after the
// transfer. Returning 1 declines the plan: Transfer then reports ERROR_CANCELLED and the
// destination stays empty.
int DeclinePlan(void* context, const QelCopyPair* pairs, size_t count) {
  auto& planned = *static_cast<std::vector<PlannedFile>*>(context);
  for (std::size_t i = 0; i < count; ++i) {
    planned.push_back(PlannedFile{pairs[i].source, pairs[i].destination, pairs[i].bytes});
  }
  return 1;
}

// The plan hears each file under its real Linux name and at the size the
// collection saw, beyond 4 GiB too.
TEST(TransferNames, PlanHearsHostNamesAndCollectedSizes) {
  TempTree card;
  TempTree destination;
  const std::string cardRoot = PosixPath(card.root());
  struct File {
    std::string name;
    WString hostName;
    std::uint64_t bytes;
  };
  const File files[] = {
      {"star*.jpg", WIDE("star*.jpg"), 5},
      {"\xff\xfe.jpg", u"\xDCFF\xDCFE.jpg", 0},
      {"\xef\x80\x81" "a.jpg", u"\uF001a.jpg", (std::uint64_t{5} << 30) + 3},
  };
  for (const File& file : files) {
    const std::string path = cardRoot + "/" + file.name;
    WriteBytes(path, "");
    // Extends the file without writing data, so the 5 GiB one costs almost no space on a file
    // system with sparse files.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(file.bytes)), 0) << path;
  }
  std::vector<PlannedFile> planned;
  QelCopyHandlers handlers{};
  handlers.context = &planned;
  handlers.plan = DeclinePlan;
  QelSetCopyHandlers(&handlers);

  IQelMan* manager = CQelMan::Create();
  TransferOptions options{};
  bool aborted = false;
  EXPECT_EQ(static_cast<QelTransferResult>(ERROR_CANCELLED),
            manager->Transfer(nullptr, &options, card.root().c_str(),
                              destination.root().c_str(), &aborted));
  manager->Release();
  // The handlers point at locals of this test, so they are removed before a later transfer in the
  // same process could call them.
  QelSetCopyHandlers(nullptr);

  std::vector<PlannedFile> expected;
  for (const File& file : files) {
    expected.push_back(PlannedFile{card.root() + u"/" + file.hostName,
                                   destination.root() + u"/" + file.hostName, file.bytes});
  }
  // The order of the plan is not part of the check. All three sizes differ, so sorting by size
  // lines both lists up in just one way.
  const auto bySize = [](const PlannedFile& a, const PlannedFile& b) { return a.bytes < b.bytes; };
  std::sort(planned.begin(), planned.end(), bySize);
  std::sort(expected.begin(), expected.end(), bySize);
  EXPECT_EQ(planned, expected);
  EXPECT_TRUE(destination.List().empty());
}

}  // namespace
}  // namespace qel::test
