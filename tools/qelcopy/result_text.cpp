/*
 * Turns a transfer's result code into the message for the user. ExplainFailure picks the wording
 * by result and, for an unreadable card or unwritable destination, examines the path again for the
 * cause.
 */
#include "result_text.h"

#include "path_problems.h"

namespace qelcopy {

namespace {

// "WHAT 'PATH': CAUSE", or the result in words when no cause is found.
std::string WithCause(const std::string& what, const Text& path, const std::string& cause,
                      QelTransferResult result) {
  // The path is examined after the failure, so the cause may have passed by then; the result's own
  // words fill the gap.
  return what + " " + Quoted(path) + ": " + (cause.empty() ? DescribeResult(result) : cause);
}

}  // namespace

std::string DescribeResult(QelTransferResult result) {
  // A null pointer means there are no words for this code, so the number is shown.
  if (const char* words = QelResultText(result)) return words;
  return "the copy failed (code " + std::to_string(result) + ")";
}

std::string ExplainFailure(QelTransferResult result, const Text& source, const Text& destination) {
  switch (result) {
    case QEL_RESULT_SOURCE_VOLUME_UNREADABLE:
      return WithCause("cannot read the card", source, WhyUnreadable(source), result);
    case QEL_RESULT_DESTINATION_NOT_WRITABLE:
    case QEL_RESULT_DESTINATION_VOLUME_SILENT:
      return WithCause("cannot write to the destination", destination, WhyNotWritable(destination),
                       result);
    case QEL_RESULT_DESTINATION_INSIDE_CARD:
      return "the destination " + Quoted(destination) + " is inside the card " + Quoted(source) +
             ": the card would be copied onto itself";
    default: return DescribeResult(result);
  }
}

}  // namespace qelcopy
