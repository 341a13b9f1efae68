// A Linux host's paths: each name is mapped through its bytes, as a name
// read from disk is, so both forms of one file are the same text.
#include "platform/host_paths.h"

#include <algorithm>

#include "platform/posix/path_names.h"

namespace qel::platform {

WString PathFromHost(const WCHAR* hostPath) {
  const std::u16string_view host(hostPath);
  WString path;
  path.reserve(host.size());
  for (std::size_t start = 0;;) {
    const std::size_t slash = host.find(u'/', start);
    const std::u16string_view name = host.substr(start, slash - start);
    bool invalid = false;
    const std::string bytes = posix::EncodeUtf8Escaped(name, '?', &invalid);
    // A lone surrogate names no Linux file: kept as it is, it makes the
    // calls that get it fail with ERROR_INVALID_NAME.
    path += invalid ? WString(name) : posix::NameFromPosix(bytes);
    if (slash == std::u16string_view::npos) break;
    path += u'/';
    start = slash + 1;
  }
  return path;
}

// A plain path (nearly every one) is its text with "/" for "\", without
// the way through its Linux bytes.
WString PathToHost(const WString& path) {
  const posix::PathShape shape = posix::ShapeOf(path);
  if (shape.plain) {
    WString host(path);
    if (shape.backslash) std::replace(host.begin(), host.end(), u'\\', u'/');
    return host;
  }
  std::string bytes;
  if (!posix::PathToPosix(path, bytes)) return path;
  return posix::DecodeUtf8Escaped(bytes);
}

}  // namespace qel::platform
