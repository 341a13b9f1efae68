// The library's own result codes, as include/qelman.h documents them,
// for tests that check a transfer ended in one of them.
#pragma once

#include <set>

#include "qelman.h"

namespace qel::test {

inline const std::set<QelTransferResult> kLibraryResults = {
    QEL_RESULT_OK,
    QEL_RESULT_INTERNAL_ERROR,
    QEL_RESULT_OUT_OF_MEMORY,
    QEL_RESULT_INVALID_ARGUMENTS,
    QEL_RESULT_DESTINATION_NOT_WRITABLE,
    QEL_RESULT_FOLDERS_TOO_DEEP,
    QEL_RESULT_NO_DATE_PATTERN,
    QEL_RESULT_NO_FILE_DATE,
    QEL_RESULT_DESTINATION_VOLUME_SILENT,
    QEL_RESULT_SOURCE_VOLUME_UNREADABLE,
    QEL_RESULT_CARD_PARTLY_UNREADABLE,
    QEL_RESULT_DESTINATION_INSIDE_CARD,
};

}  // namespace qel::test
