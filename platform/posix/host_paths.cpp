// A Linux host's paths: each name is mapped through its bytes, as a name
// read from disk is, so both forms of one file are the same text.
#include "platform/host_paths.h"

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

}  // namespace qel::platform
