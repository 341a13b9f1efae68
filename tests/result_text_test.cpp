// QelResultText has words for every code the library can hand a host: a
// transfer's own results, the copy's return values, and on Linux the
// errors of a file's outcome or of a notice. On Linux those codes are
// taken from the platform layer itself where it computes them, so that a
// code it starts to return without words in the header fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/win32_headers.h"
#include "support/library_results.h"

#include "qelman.h"

#ifndef _WIN32
#include "platform/posix/copy/backup_destinations.h"
#include "platform/posix/copy/destination_entry.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/win32_errors.h"
#endif

namespace qel {
namespace {

// The Win32 numbers the header gives are the system's.
static_assert(QEL_ERROR_WRITE_FAULT == ERROR_WRITE_FAULT);
static_assert(QEL_ERROR_READ_FAULT == ERROR_READ_FAULT);
static_assert(QEL_ERROR_HANDLE_EOF == ERROR_HANDLE_EOF);
static_assert(QEL_ERROR_DIRECTORY == ERROR_DIRECTORY);
#ifdef _WIN32
static_assert(QEL_ERROR_BAD_PATHNAME == ERROR_BAD_PATHNAME);
#else
// Codes that only the copy engine defines are named in the header too.
static_assert(QEL_ERROR_BAD_PATHNAME == posix::ERROR_BAD_PATHNAME);
static_assert(QEL_DE_SAMEFILE == posix::DE_SAMEFILE);
#endif

// Every error and shell code the header names: what the copy passes on as
// a transfer's result, and on Linux the errors of outcomes and notices.
constexpr std::int32_t kCopyCodes[] = {
    QEL_ERROR_FILE_NOT_FOUND,    QEL_ERROR_PATH_NOT_FOUND,     QEL_ERROR_ACCESS_DENIED,
    QEL_ERROR_INVALID_HANDLE,    QEL_ERROR_NOT_ENOUGH_MEMORY,  QEL_ERROR_WRITE_PROTECT,
    QEL_ERROR_WRITE_FAULT,       QEL_ERROR_READ_FAULT,         QEL_ERROR_GEN_FAILURE,
    QEL_ERROR_SHARING_VIOLATION, QEL_ERROR_HANDLE_EOF,         QEL_ERROR_NOT_SUPPORTED,
    QEL_ERROR_FILE_EXISTS,       QEL_ERROR_INVALID_PARAMETER,  QEL_ERROR_DISK_FULL,
    QEL_ERROR_INVALID_NAME,      QEL_ERROR_BAD_PATHNAME,       QEL_ERROR_ALREADY_EXISTS,
    QEL_ERROR_FILENAME_EXCED_RANGE, QEL_ERROR_DIRECTORY,       QEL_ERROR_CANCELLED,
    static_cast<std::int32_t>(QEL_ERROR_COPY_DIFFERS),
    QEL_DE_SAMEFILE,             QEL_DE_OPCANCELLED,           QEL_DE_ACCESSDENIEDSRC,
    QEL_DE_PATHTOODEEP,          QEL_DE_INVALIDFILES,          QEL_DE_FLDDESTISFILE,
    QEL_DE_FILEDESTISFLD,        QEL_DE_FILENAMETOOLONG,       QEL_DE_DEST_IS_CDROM,
    QEL_DE_DEST_IS_DVD,          QEL_DE_DEST_IS_CDRECORD,      QEL_DE_FILE_TOO_LARGE,
    QEL_DE_UNKNOWN_ERROR,        QEL_DE_ERRORONDEST,
};

// Words as the header promises them: a text, without a final stop.
void ExpectWords(std::int64_t code) {
  SCOPED_TRACE("code " + std::to_string(code));
  const char* words = QelResultText(static_cast<std::int32_t>(code));
  ASSERT_NE(words, nullptr);
  const std::string text(words);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '.');
}

TEST(ResultText, EveryResultAndCopyCodeTheHeaderNamesHasWords) {
  for (const QelTransferResult result : test::kLibraryResults) ExpectWords(result);
  for (const std::int32_t code : kCopyCodes) ExpectWords(code);
}

TEST(ResultText, ACodeTheHeaderDoesNotNameHasNone) {
  for (const std::int32_t code : {-3, 1, 9999}) {
    EXPECT_EQ(QelResultText(code), nullptr) << code;
  }
}

#ifndef _WIN32
// Every Win32 error that a failed system call becomes, at either end of a
// copy and in a listing, whatever its errno.
TEST(ResultText, EveryErrorAFailedLinuxCallBecomesHasWords) {
  for (int error = 0; error < 4096; ++error) {
    ExpectWords(posix::SourceError(error));
    ExpectWords(posix::DestinationError(error));
    for (const DWORD missing : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}) {
      ExpectWords(posix::Win32ErrorFromErrno(error, missing));
    }
  }
  posix::TakeLatestCause();
}

// The copy engine's answers to requests it cannot carry out.
TEST(ResultText, EveryRefusedCopyRequestHasWords) {
  ExpectWords(posix::SHFileOperationW(nullptr));
  SHFILEOPSTRUCTW notACopy{};
  notACopy.wFunc = FO_COPY + 1;
  notACopy.fFlags = FOF_MULTIDESTFILES;
  notACopy.pFrom = u"/a\0";
  notACopy.pTo = u"/b\0";
  ExpectWords(posix::SHFileOperationW(&notACopy));
  SHFILEOPSTRUCTW nothingToCopy = notACopy;
  nothingToCopy.wFunc = FO_COPY;
  nothingToCopy.pFrom = u"\0";
  const int empty = posix::SHFileOperationW(&nothingToCopy);
  EXPECT_EQ(empty, QEL_DE_INVALIDFILES);
  ExpectWords(empty);
  for (const posix::Destination refused : {posix::Destination::kFolder,
                                           posix::Destination::kSourceItself}) {
    ExpectWords(posix::RefusedDestination(refused));
  }
}
#endif

}  // namespace
}  // namespace qel
