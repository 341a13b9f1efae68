// The pairs of a copy request: the shell's double-NUL-terminated lists
// split into source and destination texts (where the request gives each
// path's length, without a scan for its NUL), each with the size the plan
// counts it at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/win32_types.h"

namespace qel::posix {

// One file of the request: its paths are the request's own text, each
// NUL-terminated there, with the length its split found.
struct Pair {
  std::u16string_view source;
  std::u16string_view destination;
  std::uint64_t plannedBytes;  // for the plan and the progress totals
  bool sizeFromRequest;        // plannedBytes is the size the collection saw
};

// The Linux path a request's text names; empty when it names none (the
// text holds a lone surrogate that is no escaped byte).
std::string LinuxPath(std::u16string_view path);
// The same into `posixPath`, whose room a loop over the pairs reuses:
// false where the text names no Linux path.
bool LinuxPathOf(std::u16string_view path, std::string& posixPath);

// Splits `op`'s lists into `pairs`. Malformed requests fail before anything
// is copied: another wFunc, a null list or no FOF_MULTIDESTFILES with
// ERROR_INVALID_PARAMETER; an empty source list or lists of different
// lengths, or lists that do not end where the lengths the request gives
// say, with DE_INVALIDFILES.
DWORD ParsePairs(const SHFILEOPSTRUCTW& op, std::vector<Pair>& pairs);

}  // namespace qel::posix
