#include "support/zone_file.h"

namespace qel::test {

std::string ZoneFile(const std::vector<std::int32_t>& changes, const std::vector<std::int32_t>& offsets) {
  std::string file = "TZif";
  file.append(16, '\0');  // version 1 and the reserved bytes
  const auto put = [&file](std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>(value >> shift));
  };
  // UT and standard indicators, leap seconds, changes, types, and the
  // bytes of the types' names: one "Z1", "Z2"... each.
  const auto types = static_cast<std::uint32_t>(offsets.size());
  for (const std::uint32_t count : {0u, 0u, 0u, static_cast<std::uint32_t>(changes.size()), types, types * 4}) {
    put(count);
  }
  for (const std::int32_t change : changes) put(static_cast<std::uint32_t>(change));
  for (std::size_t i = 0; i < changes.size(); ++i) file.push_back(static_cast<char>(i + 1));
  for (std::uint32_t i = 0; i < types; ++i) {
    put(static_cast<std::uint32_t>(offsets[i]));
    file.push_back(i == 0 ? '\0' : '\1');  // summer time after the first
    file.push_back(static_cast<char>(i * 4));
  }
  for (std::uint32_t i = 0; i < types; ++i) file += std::string("Z") + static_cast<char>('0' + i % 10) + "x" + '\0';
  return file;
}

}  // namespace qel::test
