#include "path_order.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace qelcopy {

namespace {

// Paths of one card share a long start (the card's folder and more),
// which each comparison would read again. Past it, sixteen bytes taken as
// two numbers tell most pairs apart; only paths equal in those are
// compared as text.
struct Keyed {
  std::uint64_t high;
  std::uint64_t low;
  std::uint32_t index;
};

// The length of a start that all of `paths` share (not always the
// longest one).
std::size_t SharedStart(const std::vector<std::string_view>& paths) {
  std::string_view shared = paths.front();
  for (const std::string_view path : paths) {
    if (path.size() >= shared.size() && std::memcmp(path.data(), shared.data(), shared.size()) == 0) {
      continue;
    }
    const std::size_t most = std::min(path.size(), shared.size());
    shared = shared.substr(0, static_cast<std::size_t>(
                                  std::mismatch(path.begin(), path.begin() + most, shared.begin()).first -
                                  path.begin()));
  }
  return shared.size();
}

// Eight bytes of `text` from `at` as a number that orders as they do;
// bytes past its end count as 0, below any byte of a path.
std::uint64_t BigEndianAt(std::string_view text, std::size_t at) {
  unsigned char bytes[8] = {};
  if (at + sizeof bytes <= text.size()) {
    std::memcpy(bytes, text.data() + at, sizeof bytes);
  } else if (at < text.size()) {
    std::memcpy(bytes, text.data() + at, text.size() - at);
  }
  return std::uint64_t{bytes[0]} << 56 | std::uint64_t{bytes[1]} << 48 | std::uint64_t{bytes[2]} << 40 |
         std::uint64_t{bytes[3]} << 32 | std::uint64_t{bytes[4]} << 24 | std::uint64_t{bytes[5]} << 16 |
         std::uint64_t{bytes[6]} << 8 | std::uint64_t{bytes[7]};
}

}  // namespace

std::vector<std::uint32_t> SortedOrder(const std::vector<std::string_view>& paths) {
  std::vector<std::uint32_t> order;
  // A card listed in the order of its names (FAT's order) needs no sort.
  if (std::is_sorted(paths.begin(), paths.end())) {
    order.resize(paths.size());
    std::iota(order.begin(), order.end(), 0);
    return order;
  }
  const std::size_t start = SharedStart(paths);
  std::vector<Keyed> keyed;
  keyed.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    keyed.push_back({BigEndianAt(paths[i], start), BigEndianAt(paths[i], start + 8),
                     static_cast<std::uint32_t>(i)});
  }
  const auto before = [&paths, start](const Keyed& a, const Keyed& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    const int text = paths[a.index].substr(start).compare(paths[b.index].substr(start));
    return text != 0 ? text < 0 : a.index < b.index;
  };
  std::sort(keyed.begin(), keyed.end(), before);
  order.reserve(keyed.size());
  for (const Keyed& entry : keyed) order.push_back(entry.index);
  return order;
}

}  // namespace qelcopy
