// The collected list is the copy request's own lists: each path NUL-ended,
// one more NUL at the end, the sizes and lengths beside them, through
// every growth of its arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enumeration/copy_list.h"

namespace qel::test {
namespace {

// The paths of a double-NUL-terminated list.
std::vector<WString> Split(const WCHAR* list) {
  std::vector<WString> paths;
  for (const WCHAR* path = list; *path != 0; path += paths.back().size() + 1) paths.emplace_back(path);
  return paths;
}

TEST(CopyList, IsTheRequestsListsThroughEveryGrowth) {
  CopyList list;
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(Split(list.sources()).empty());
  EXPECT_TRUE(Split(list.destinations()).empty());
  EXPECT_EQ(list.begin(), list.end());

  std::vector<WString> sources;
  std::vector<WString> destinations;
  // Paths of growing length, past many growths of each array.
  for (int i = 0; i < 3000; ++i) {
    const WString number(static_cast<std::size_t>(i % 300 + 1), WIDE('a' + i % 26));
    sources.push_back(WIDE("/card/") + number);
    destinations.push_back(WIDE("C:\\out\\") + number + WIDE(".jpg"));
    list.Add(sources.back(), destinations.back(), static_cast<std::uint64_t>(i) << 33);
  }
  ASSERT_EQ(sources.size(), list.size());
  EXPECT_EQ(sources, Split(list.sources()));
  EXPECT_EQ(destinations, Split(list.destinations()));
  std::size_t i = 0;
  for (const CopyEntry& entry : list) {
    ASSERT_LT(i, sources.size());
    EXPECT_EQ(sources[i], entry.sourcePath);
    EXPECT_EQ(destinations[i], entry.destinationPath);
    EXPECT_EQ(static_cast<std::uint64_t>(i) << 33, entry.bytes);
    EXPECT_EQ(sources[i].size(), list.pairs()[i].sourceLength);
    EXPECT_EQ(destinations[i].size(), list.pairs()[i].destinationLength);
    ++i;
  }
  EXPECT_EQ(sources.size(), i);

  list.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(Split(list.sources()).empty());
  list.Add(WIDE("/card/a"), WIDE("C:\\a"), 1);
  EXPECT_EQ(std::vector<WString>{WIDE("/card/a")}, Split(list.sources()));
}

}  // namespace
}  // namespace qel::test
