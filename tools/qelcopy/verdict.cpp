/*
 * Decides whether a card may be formatted and puts the decision into one line. It gathers the card
 * files from the plan and the tracked copies, marks for each one the destinations with a verified
 * copy, and turns gaps, unreadable parts and unkept records into reasons. The answer is yes only
 * when no reason is left. It relies on the record having tracked destinations, since a planned
 * file without tracked copies counts as unverified.
 */
#include "verdict.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "text.h"

namespace qelcopy {

namespace {

// Reasons named in the line; the rest are counted.
constexpr std::size_t kReasonsNamed = 3;

// "1,234,567"
std::string Grouped(std::uint64_t number) {
  std::string digits = std::to_string(number);
  // Works from the right, so earlier insertions don't shift later positions: "1234567" becomes
  // "1234,567" at 4, then "1,234,567" at 1, and stops there.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string Counted(std::uint64_t number, const char* one, const char* many) {
  return Grouped(number) + " " + (number == 1 ? one : many);
}

// Why the copy of `copy` does not count as verified.
std::string WhyNotVerified(const DestinationCopy& copy,
                           const std::map<std::pair<std::string, std::string>, std::string>& failed) {
  // The recorded failure comes first, being the most exact. After that, a hash without
  // verification is told as a difference, and no hash as a copy not read back.
  const auto failure = failed.find({copy.source, copy.destination});
  if (failure != failed.end()) return failure->second;
  if (copy.state == "not reached") return "not reached: the copy was cancelled";
  if (copy.hashed) return Quoted(copy.destination) + " differs from the card";
  return Quoted(copy.destination) + " was not read back";
}

}  // namespace

Verdict JudgeCard(const TransferRecord& record, QelTransferResult result,
                  const std::vector<std::string>& roots,
                  const std::vector<std::string>& unrecorded) {
  const std::size_t destinations = roots.size();
  std::map<std::pair<std::string, std::string>, std::string> failed;
  for (const FileNotCopied& file : record.notCopied()) {
    if (file.why == NotCopied::kFailed) {
      // Keyed by both paths, because one card file can fail at several destinations for different
      // reasons.
      failed[{std::string(file.source()), std::string(file.destination())}] = file.reason;
    }
  }
  // Each considered card file, in the order heard, with the destinations
  // that hold a verified copy of it and the first reason one does not.
  struct CardFile {
    std::vector<bool> verifiedIn;
    std::string reason;
  };
  std::vector<std::string> order;
  std::map<std::string, CardFile> files;
  const auto fileOf = [&](const std::string& source) -> CardFile& {
    // The flags are set up only on first sight, so a later copy of the same file adds to the
    // marks. `order` is kept beside the map because the map sorts by path.
    const auto [found, added] = files.try_emplace(source);
    if (added) {
      order.push_back(source);
      found->second.verifiedIn.assign(destinations, false);
    }
    return found->second;
  };
  // Planned files go in first, so one whose outcome was never heard still counts, with no
  // destination marked.
  for (const PlannedCopy& pair : record.planned()) fileOf(std::string(pair.source()));
  for (const DestinationCopy& copy : record.destinationCopies()) {
    CardFile& file = fileOf(copy.source);
    // The index is checked against the roots before it is used as a subscript.
    if (copy.verified && copy.index < destinations) {
      file.verifiedIn[copy.index] = true;
    } else if (file.reason.empty()) {
      file.reason = WhyNotVerified(copy, failed);
    }
  }

  std::vector<std::string> reasons;
  for (const UnreadablePart& folder : record.unreadableFolders()) {
    reasons.push_back("the card folder " + Quoted(folder.path) + " could not be read");
  }
  for (const UnreadablePart& entry : record.unreadableEntries()) {
    reasons.push_back("the card entry " + Quoted(entry.path) + " could not be read");
  }
  // Only when no folder or entry was named above, which would say the same more exactly.
  if (result == QEL_RESULT_CARD_PARTLY_UNREADABLE && reasons.empty()) {
    reasons.push_back("part of the card could not be read");
  }
  std::uint64_t unverified = 0;
  for (const std::string& source : order) {
    const CardFile& file = files[source];
    // The position of the first unmarked destination is also its index in `roots`: {true, false}
    // names roots[1]. A reason heard from a copy is preferred to this general one.
    const auto missing = std::find(file.verifiedIn.begin(), file.verifiedIn.end(), false);
    if (missing == file.verifiedIn.end()) continue;
    ++unverified;
    const std::string& root = roots[static_cast<std::size_t>(missing - file.verifiedIn.begin())];
    reasons.push_back(Quoted(source) + ": " +
                      (file.reason.empty() ? "no verified copy in " + Quoted(root) : file.reason));
  }
  // Tested before `unrecorded` is added, so those reasons can't hide an incomplete transfer.
  if (reasons.empty() && result != QEL_RESULT_OK) reasons.push_back("the transfer did not complete");
  reasons.insert(reasons.end(), unrecorded.begin(), unrecorded.end());

  Verdict verdict;
  verdict.safe = reasons.empty();
  if (verdict.safe) {
    verdict.line = "the card is safe to format: all " + Counted(order.size(), "file", "files") +
                   " verified in " + Counted(destinations, "destination", "destinations");
    return verdict;
  }
  verdict.line = "do not format the card: ";
  if (unverified > 0) {
    verdict.line += Grouped(unverified) + " of " + Counted(order.size(), "file", "files") +
                    " without a verified copy in every destination; ";
  }
  // With five reasons, three are named and the line ends in "; and 2 more".
  for (std::size_t i = 0; i < reasons.size() && i < kReasonsNamed; ++i) {
    verdict.line += (i > 0 ? "; " : "") + reasons[i];
  }
  if (reasons.size() > kReasonsNamed) {
    verdict.line += "; and " + std::to_string(reasons.size() - kReasonsNamed) + " more";
  }
  return verdict;
}

}  // namespace qelcopy
