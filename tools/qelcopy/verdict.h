// Linux, with --verify: whether the card may be formatted. Only when every
// card file that the transfer considered (copied, kept as there, or left
// out as not newer) has a copy read back from the drive and equal to it in
// every destination, and no part of the card was unreadable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qelman.h"
#include "transfer_record.h"

namespace qelcopy {

struct Verdict {
  bool safe = false;
  // "the card is safe to format: all 1,234 files verified in 2
  // destinations", or "do not format the card: ..." with the count and
  // the first reasons.
  std::string line;
};

// `roots`: the main destination and the backups, in the record's order.
// `unrecorded`: why a checksum list or a history of the copies could not
// be kept whole; the card is not to be formatted without them.
Verdict JudgeCard(const TransferRecord& record, QelTransferResult result,
                  const std::vector<std::string>& roots,
                  const std::vector<std::string>& unrecorded);

}  // namespace qelcopy
