// Whole transfers on Linux over card names that Windows paths cannot hold.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "manager/qel_man.h"
#include "support/posix_path.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

void WriteBytes(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(static_cast<ssize_t>(content.size()), write(fd, content.data(), content.size()));
  close(fd);
}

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
  const std::string names[] = {"a\\..\\..\\escape.jpg", "star*.jpg", "what?.jpg", "c:d.jpg",
                               "quote\"<>|.jpg", "\xff\xfe.jpg", "tab\t.jpg"};
  for (const std::string& name : names) WriteBytes(cardRoot + "/DCIM/" + name, name);

  IQelMan* manager = CQelMan::Create();
  TransferOptions options{};
  options.folderMode = QEL_FOLDERS_MIRROR;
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
  EXPECT_EQ(std::size(names), destination.List().size());
}

}  // namespace
}  // namespace qel::test
