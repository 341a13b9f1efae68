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
    return posixPath.empty() ? requestText.data() : Keep(DecodeUtf8Escaped(posixPath));
  }
  // A source path, built with "/" throughout, is heard as it stands.
  if (!shape.backslash) return requestText.data();
  char16_t* const kept = Keep(requestText);
  std::replace(kept, kept + requestText.size(), u'\\', u'/');
  return kept;
}

void HostForms::Forget() {
  if (blocks_.empty()) return;
  blocks_.erase_after(blocks_.begin(), blocks_.end());
  blocks_.front().clear();
}

char16_t* HostForms::Keep(std::u16string_view text) {
  if (blocks_.empty() || text.size() >= blocks_.front().capacity() - blocks_.front().size()) {
    blocks_.emplace_front().reserve(std::max(kBlockUnits, text.size() + 1));
  }
  std::u16string& block = blocks_.front();
  const std::size_t start = block.size();
  block.append(text).push_back(u'\0');
  return block.data() + start;
}

HostPaths HostPathsOf(const Pair& pair, HostForms& forms) {
  return HostPaths{forms.Of(pair.source), forms.Of(pair.destination)};
}

}  // namespace qel::posix
