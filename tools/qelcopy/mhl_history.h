// Linux, with --mhl: a media hash history (ASC MHL v2.0) in each
// destination root, one generation a run. A generation is a manifest,
// ascmhl/NNNN_<root folder name>_<YYYY-MM-DD>_<HHMMSS>Z.mhl (NNNN counts
// the generations from 0001; the time is the run's end, in UTC), of every
// file verified there: copied by the run (action "original") or there
// already and compared equal ("verified"); files that failed are not in
// it. The manifest is on the drive before ascmhl/ascmhl_chain.xml, replaced
// whole, names it with its C4 id. Earlier manifests are never touched. A
// run holds a lock on ascmhl/ while it adds its generation.
//
// A history that cannot be continued (a chain that does not read, names a
// manifest that is gone or whose bytes differ, numbers its generations
// with a gap, or a manifest the chain does not name) is left as it is,
// and that root's history fails, as it does where the run copied a card's
// own ascmhl folder into it. A file whose name XML cannot hold (bytes
// that are not UTF-8, control characters) is left out of the manifest and
// named, and its root's history fails too.
#pragma once

#include <string>
#include <vector>

#include "text.h"
#include "transfer_record.h"

namespace qelcopy {

struct MhlHistory {
  std::string root;
  std::string manifest;               // the manifest written; empty when none was
  std::vector<std::string> problems;  // for stderr; any one fails the run
};

// `roots`: the main destination first, then each backup, as the record's
// destination indexes count them.
// Before a mirror of `card` into `roots`: where the card's own ascmhl
// folder would land on a history one of them holds already (a copy that
// replaces would write over it), the problem in words; else empty.
std::string CardHistoryInTheWay(const Text& card, const std::vector<Text>& roots);

std::vector<MhlHistory> WriteMhlHistories(const std::vector<std::string>& roots,
                                          const TransferRecord& record);

}  // namespace qelcopy
