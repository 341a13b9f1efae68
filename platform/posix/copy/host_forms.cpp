#include "platform/posix/copy/host_forms.h"

#include <algorithm>

#include "platform/posix/path_names.h"

namespace qel::posix {

namespace {

// 32 KiB: a plan's many paths need few allocations, and no single one of
// the plan's whole size.
constexpr std::size_t kBlockUnits = 16384;

}  // namespace

LPCWSTR HostForms::Of(std::u16string_view requestText, PathSide side) {
  // Under the recent source folder, only the rest is looked at and copied,
  // the folder's host form taken as it is: a plain folder and a plain rest
  // make a plain path, unit by unit. The copy is made as the text is
  // looked at; the room goes back where it is not the host's form.
  const bool source = side == PathSide::kSource;
  const std::size_t folder = source ? recentSource_.StartOf(requestText) : 0;
  char16_t* const kept = Room(requestText.size());
  const PathShape rest = CopyWithSlashes(requestText.substr(folder), kept + folder);
  const bool backslash = rest.backslash || (folder != 0 && recentSource_.Backslash());
  const bool heard = source && folder == 0 && rest.plain;
  if (rest.plain && backslash) {
    if (folder != 0) std::copy_n(recentSource_.Host(), folder, kept);
    if (heard) recentSource_.Heard(requestText, kept, true);
    return kept;
  }
  GiveBack(requestText.size());
  if (rest.plain) {
    // A source path, built with "/" throughout, is heard as it stands.
    if (heard) recentSource_.Heard(requestText, requestText.data(), false);
    return requestText.data();
  }
  const std::string posixPath = LinuxPath(requestText);
  if (posixPath.empty()) return requestText.data();
  const std::u16string hostPath = DecodeUtf8Escaped(posixPath);
  char16_t* const decoded = Room(hostPath.size());
  std::copy(hostPath.begin(), hostPath.end(), decoded);
  return decoded;
}

void HostForms::AddBlock(std::size_t needed) {
  const std::size_t capacity = std::max(kBlockUnits, needed);
  blocks_.push_front(Block{std::unique_ptr<char16_t[]>(new char16_t[capacity]), capacity});
}

HostPaths HostPathsOf(const Pair& pair, HostForms& forms) {
  return HostPaths{forms.Of(pair.source, PathSide::kSource),
                   forms.Of(pair.destination, PathSide::kDestination)};
}

}  // namespace qel::posix
