// A copy request of the Linux copy engine: card/NAME to pc/NAME below a
// test's tree for each name, in one request, asking before it replaces.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/posix_calls.h"
#include "support/copy_flags.h"
#include "support/temp_tree.h"

namespace qel::test {

inline int CopyCardFiles(const TempTree& tree, const std::vector<std::u16string>& names) {
  std::u16string from;
  std::u16string to;
  for (const std::u16string& name : names) {
    from += tree.Path(u"card/" + name) + u'\0';
    to += tree.Path(u"pc/" + name) + u'\0';
  }
  from += u'\0';
  to += u'\0';
  SHFILEOPSTRUCTW op{nullptr, FO_COPY, from.c_str(), to.c_str(), kAskFlags, FALSE, nullptr, nullptr};
  return posix::SHFileOperationW(&op);
}

}  // namespace qel::test
