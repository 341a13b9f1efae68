// One collected file: where it is, where it goes, and its find record.
#pragma once

#include "platform/wide_text.h"

namespace qel {

struct CopyEntry {
  WString sourcePath;
  WString destinationPath;
  WIN32_FIND_DATAW findData;
};

}  // namespace qel
