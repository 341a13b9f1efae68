// The order in which qelcopy lists a transfer's files
// (tools/qelcopy/path_order.cpp) against a plain stable sort of the same
// paths: paths that share a long start, differ first at each byte around
// the sixteen compared as numbers, end inside them, hold bytes above 0x7F,
// or repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "tools/qelcopy/path_order.h"

namespace qelcopy {
namespace {

std::vector<std::uint32_t> StableOrder(const std::vector<std::string_view>& paths) {
  std::vector<std::uint32_t> order(paths.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&paths](std::uint32_t a, std::uint32_t b) { return paths[a] < paths[b]; });
  return order;
}

// `count` paths below one card folder, with tails drawn from a few bytes.
std::vector<std::string> CardPaths(std::size_t count, std::uint64_t seed) {
  const char bytes[] = {'/', '0', '1', 'A', 'a', '\x7F', '\x80', '\xC3', '\xFF'};
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    std::string path = "/media/card/DCIM/";
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    for (std::size_t length = seed % 24; length > 0; --length) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      path += bytes[seed % sizeof bytes];
    }
    paths.push_back(path);
  }
  return paths;
}

TEST(PathOrder, OrdersAsAStableSortOfThePaths) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"/only"},
      {"/b", "/a", "/b", "/a"},
      {"/card/x", "/card/", "/card", "/card/x/y", ""},
      {"/c/0123456789abcdefZ", "/c/0123456789abcdef", "/c/x", "/c/0123456789abcdefA"},
      CardPaths(2000, 1),
      CardPaths(2000, 2),
  };
  for (const std::vector<std::string>& texts : cases) {
    const std::vector<std::string_view> paths(texts.begin(), texts.end());
    EXPECT_EQ(SortedOrder(paths), StableOrder(paths));
    std::vector<std::string_view> sorted;
    for (const std::uint32_t index : StableOrder(paths)) sorted.push_back(paths[index]);
    EXPECT_EQ(SortedOrder(sorted), StableOrder(sorted));
  }
}

}  // namespace
}  // namespace qelcopy
