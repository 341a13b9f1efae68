#include "platform/posix/copy/host_forms.h"

#include <algorithm>

#include "platform/posix/path_names.h"

namespace qel::posix {

namespace {

// 32 KiB: a plan's many paths need few allocations, and no single one of
// the plan's whole size.
constexpr std::size_t kBlockUnits = 16384;

}  // namespace

LPCWSTR HostForms::Of(std::u16string_view requestText) {
  const PathShape shape = ShapeOf(requestText);
  if (!shape.plain) {
    const std::string posixPath = LinuxPath(requestText);
    if (posixPath.empty()) return requestText.data();
    const std::u16string hostPath = DecodeUtf8Escaped(posixPath);
    char16_t* const kept = Room(hostPath.size());
    std::copy(hostPath.begin(), hostPath.end(), kept);
    return kept;
  }
  // A source path, built with "/" throughout, is heard as it stands.
  if (!shape.backslash) return requestText.data();
  char16_t* const kept = Room(requestText.size());
  CopyWithSlashes(requestText, kept);
  return kept;
}

void HostForms::Forget() {
  if (blocks_.empty()) return;
  blocks_.erase_after(blocks_.begin(), blocks_.end());
  blocks_.front().used = 0;
}

char16_t* HostForms::Room(std::size_t units) {
  const std::size_t needed = units + 1;
  if (blocks_.empty() || needed > blocks_.front().capacity - blocks_.front().used) {
    const std::size_t capacity = std::max(kBlockUnits, needed);
    blocks_.push_front(Block{std::unique_ptr<char16_t[]>(new char16_t[capacity]), capacity});
  }
  Block& block = blocks_.front();
  char16_t* const room = block.units.get() + block.used;
  block.used += needed;
  room[units] = u'\0';
  return room;
}

HostPaths HostPathsOf(const Pair& pair, HostForms& forms) {
  return HostPaths{forms.Of(pair.source), forms.Of(pair.destination)};
}

}  // namespace qel::posix
