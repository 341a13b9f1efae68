#include "result_text.h"

namespace qelcopy {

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
    case kResultCancelled: return "cancelled";
    default: return "the copy failed (code " + std::to_string(result) + ")";
  }
}

}  // namespace qelcopy
