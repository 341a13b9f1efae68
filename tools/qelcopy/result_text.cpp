#include "result_text.h"

#include "path_problems.h"

namespace qelcopy {

namespace {

// "WHAT 'PATH': CAUSE", or the result in words when no cause is found.
std::string WithCause(const std::string& what, const Text& path, const std::string& cause,
                      QelTransferResult result) {
  return what + " " + Quoted(path) + ": " + (cause.empty() ? DescribeResult(result) : cause);
}

}  // namespace

std::string DescribeResult(QelTransferResult result) {
  switch (result) {
    case QEL_RESULT_OK: return "success";
    case QEL_RESULT_INTERNAL_ERROR: return "internal error";
    case QEL_RESULT_OUT_OF_MEMORY: return "out of memory";
    case QEL_RESULT_INVALID_ARGUMENTS: return "invalid arguments";
    case QEL_RESULT_DESTINATION_NOT_WRITABLE: return "destination is not writable";
    case QEL_RESULT_FOLDERS_TOO_DEEP: return "card folders nest too deep";
    case QEL_RESULT_NO_DATE_PATTERN: return "no date pattern from the locale";
    case QEL_RESULT_NO_FILE_DATE: return "a file has no usable date";
    case QEL_RESULT_DESTINATION_VOLUME_SILENT: return "destination volume does not answer";
#ifdef _WIN32
    case QEL_RESULT_SOURCE_VOLUME_UNREADABLE:
      return "source volume cannot be read (the source must be a drive, such as E:\\)";
#else
    case QEL_RESULT_SOURCE_VOLUME_UNREADABLE: return "source volume cannot be read";
#endif
    case QEL_RESULT_CARD_PARTLY_UNREADABLE:
      return "part of the card could not be read; everything else was copied";
    case kResultCancelled: return "cancelled";
    default: return "the copy failed (code " + std::to_string(result) + ")";
  }
}

std::string ExplainFailure(QelTransferResult result, const Text& source, const Text& destination) {
  switch (result) {
    case QEL_RESULT_SOURCE_VOLUME_UNREADABLE:
      return WithCause("cannot read the card", source, WhyUnreadable(source), result);
    case QEL_RESULT_DESTINATION_NOT_WRITABLE:
    case QEL_RESULT_DESTINATION_VOLUME_SILENT:
      return WithCause("cannot write to the destination", destination, WhyNotWritable(destination),
                       result);
    default: return DescribeResult(result);
  }
}

}  // namespace qelcopy
