#include "platform/posix/copy/request_pairs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"

namespace qel::posix {

namespace {

// The shell's own error value for a malformed list, which win32_types.h
// does not carry.
constexpr DWORD DE_INVALIDFILES = 0x7C;

// The entries of a double-NUL-terminated list, pointing into it.
std::vector<std::u16string_view> SplitList(LPCWSTR list) {
  std::vector<std::u16string_view> entries;
  for (LPCWSTR entry = list; *entry != 0; entry += entries.back().size() + 1) {
    entries.emplace_back(entry);
  }
  return entries;
}

// A path of a list, as long as the request says, that ends at its NUL.
bool EndsAtItsNul(std::u16string_view path) {
  return !path.empty() && path.back() != 0 && path.data()[path.size()] == 0;
}

// Walks the pairs of lists whose every path has the length the library
// gave, calling `take` with each: false where a list does not end where
// its paths do, with a NUL after each, or holds no pair.
template <typename Take>
bool WalkKnownPairs(const SHFILEOPSTRUCTW& op, Take take) {
  LPCWSTR source = op.pFrom;
  LPCWSTR destination = op.pTo;
  const KnownCopyPair* known = op.knownPairs;
  for (; *source != 0 && *destination != 0; ++known) {
    const std::u16string_view sourcePath(source, known->sourceLength);
    const std::u16string_view destinationPath(destination, known->destinationLength);
    if (!EndsAtItsNul(sourcePath) || !EndsAtItsNul(destinationPath)) return false;
    take(Pair{sourcePath, destinationPath, known->sourceSize, true});
    source += sourcePath.size() + 1;
    destination += destinationPath.size() + 1;
  }
  return known != op.knownPairs && *source == 0 && *destination == 0;
}

// Checked and counted first, so that the pairs of a large request are
// held in one array of their number, never in one that grows.
DWORD KnownPairs(const SHFILEOPSTRUCTW& op, std::vector<Pair>& pairs) {
  std::size_t count = 0;
  if (!WalkKnownPairs(op, [&count](const Pair&) { ++count; })) return DE_INVALIDFILES;
  pairs.reserve(count);
  WalkKnownPairs(op, [&pairs](const Pair& pair) { pairs.push_back(pair); });
  return ERROR_SUCCESS;
}

std::uint64_t SizeOfFile(const std::string& path) {
  struct stat status;
  if (path.empty() || Uninterrupted(kernel.fstatat, AT_FDCWD, path.c_str(), &status, 0) != 0 ||
      !S_ISREG(status.st_mode)) {
    return 0;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

bool LinuxPathOf(std::u16string_view path, std::string& posixPath) {
  return PathToPosix(path, posixPath) && !posixPath.empty();
}

std::string LinuxPath(std::u16string_view path) {
  std::string posixPath;
  if (!LinuxPathOf(path, posixPath)) posixPath.clear();
  return posixPath;
}

DWORD ParsePairs(const SHFILEOPSTRUCTW& op, std::vector<Pair>& pairs) {
  if (op.wFunc != FO_COPY || op.pFrom == nullptr || op.pTo == nullptr ||
      (op.fFlags & FOF_MULTIDESTFILES) == 0) {
    return ERROR_INVALID_PARAMETER;
  }
  if (op.knownPairs != nullptr) return KnownPairs(op, pairs);
  const std::vector<std::u16string_view> sources = SplitList(op.pFrom);
  const std::vector<std::u16string_view> destinations = SplitList(op.pTo);
  if (sources.empty() || sources.size() != destinations.size()) return DE_INVALIDFILES;
  pairs.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    pairs.push_back(Pair{sources[i], destinations[i], SizeOfFile(LinuxPath(sources[i])), false});
  }
  return ERROR_SUCCESS;
}

}  // namespace qel::posix
