// Linux: the end of a transfer as one JSON object on stdout, for scripts
// (--json). Its fields are listed in qelcopy(1). Paths are strings; a
// byte of a name that is not UTF-8 is written as the escape \udc80 +
// (byte - 0x80), the form of Python's "surrogateescape".
#pragma once

#include <string>
#include <vector>

#include "mhl_history.h"
#include "options.h"
#include "transfer_record.h"
#include "verdict.h"

namespace qelcopy {

struct RunFacts {
  QelTransferResult result = QEL_RESULT_OK;
  int exitStatus = 0;
  double seconds = 0;
  std::string error;  // why the transfer failed, in words; empty when it did not
  Verdict verdict;    // with --verify
  std::vector<std::string> checksumLists;  // with --verify: the lists written
  std::vector<MhlHistory> mhlHistories;    // with --mhl: one a destination root
};

void PrintJsonReport(const Options& options, const TransferRecord& record, const RunFacts& run);

}  // namespace qelcopy
