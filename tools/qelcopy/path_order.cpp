#include "path_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <utility>

namespace qelcopy {

namespace {

// Paths of one card share a long start (the card's folder and more),
// which each comparison would read again. Past it, sixteen bytes tell
// most paths apart: they are sorted a byte at a time, and only paths equal
// in them are compared as text. Bytes past a path's end count as 0, below
// any byte of a path.
constexpr std::size_t kKeyBytes = 16;

struct Keyed {
  std::array<unsigned char, kKeyBytes> key;
  std::uint32_t index;
};

// Nonzero at each byte in which some of `keyed` differ from the first.
std::array<unsigned char, kKeyBytes> DifferingBytes(const std::vector<Keyed>& keyed) {
  const std::array<unsigned char, kKeyBytes>& first = keyed.front().key;
  std::array<unsigned char, kKeyBytes> differing{};
  for (const Keyed& key : keyed) {
    for (std::size_t at = 0; at < kKeyBytes; ++at) differing[at] |= key.key[at] ^ first[at];
  }
  return differing;
}

// Sorts `keyed` by their keys, equal ones in the order given: a stable
// pass for each byte from the last, but none for a byte that all keys
// share.
void SortByKeys(std::vector<Keyed>& keyed) {
  const std::array<unsigned char, kKeyBytes> differing = DifferingBytes(keyed);
  std::vector<Keyed> sorted(keyed.size());
  for (std::size_t at = kKeyBytes; at-- > 0;) {
    if (differing[at] == 0) continue;
    // Where the next key with each value of the byte goes.
    std::array<std::uint32_t, 256> place{};
    for (const Keyed& key : keyed) ++place[key.key[at]];
    std::uint32_t before = 0;
    for (std::uint32_t& count : place) before += std::exchange(count, before);
    for (const Keyed& key : keyed) sorted[place[key.key[at]]++] = key;
    keyed.swap(sorted);
  }
}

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

// The key of `path`, whose first `start` bytes all paths share.
std::array<unsigned char, kKeyBytes> KeyOf(std::string_view path, std::size_t start) {
  std::array<unsigned char, kKeyBytes> key{};
  if (path.size() - start >= kKeyBytes) {  // most paths: a move of known size
    std::memcpy(key.data(), path.data() + start, kKeyBytes);
  } else if (start < path.size()) {
    std::memcpy(key.data(), path.data() + start, path.size() - start);
  }
  return key;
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
    keyed.push_back({KeyOf(paths[i], start), static_cast<std::uint32_t>(i)});
  }
  SortByKeys(keyed);
  // Runs of equal keys, each still in the order given, by the rest of
  // their paths.
  const auto byText = [&paths, start](const Keyed& a, const Keyed& b) {
    return paths[a.index].substr(start) < paths[b.index].substr(start);
  };
  for (auto run = keyed.begin(); run != keyed.end();) {
    auto end = std::adjacent_find(run, keyed.end(),
                                  [](const Keyed& a, const Keyed& b) { return a.key != b.key; });
    if (end != keyed.end()) ++end;
    if (end - run > 1) std::stable_sort(run, end, byText);
    run = end;
  }
  order.reserve(keyed.size());
  for (const Keyed& entry : keyed) order.push_back(entry.index);
  return order;
}

}  // namespace qelcopy
