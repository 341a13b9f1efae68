// The transfer: check the request, collect the card's files, hand every
// pair to the shell's copy in one request.
#include <cstdint>
#include <new>

#include "dates_and_checks/card_clock.h"
#include "dates_and_checks/destination_volume.h"
#include "dates_and_checks/volume_checks.h"
#include "enumeration/file_system_local.h"
#include "manager/qel_man.h"
#include "platform/folder_identity.h"
#include "platform/host_paths.h"
#include "platform/platform_calls.h"

namespace qel {

namespace {

constexpr FILEOP_FLAGS kCopyFlags =
    FOF_MULTIDESTFILES | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR | FOF_NO_CONNECTED_ELEMENTS;

}  // namespace

QelTransferResult CQelMan::Transfer(void* ownerWindow, const TransferOptions* options,
                                    const QelChar* source, const QelChar* destination,
                                    bool* anyAborted) {
  QelTransferResult result;
  if (options == nullptr || source == nullptr || destination == nullptr || anyAborted == nullptr ||
      options->folderMode > QEL_FOLDERS_BY_DAY ||
      options->overwriteMode > QEL_OVERWRITE_KEEP_BOTH) {
    result = QEL_RESULT_INVALID_ARGUMENTS;
  } else {
    try {
      result = RunTransfer(static_cast<HWND>(ownerWindow), *options, source, destination,
                           anyAborted);
    } catch (const std::bad_alloc&) {
      result = QEL_RESULT_OUT_OF_MEMORY;
    } catch (...) {
      result = QEL_RESULT_INTERNAL_ERROR;
    }
  }
  lastResult_ = result;
  return result;
}

QelTransferResult CQelMan::RunTransfer(HWND ownerWindow, const TransferOptions& options,
                                       const WCHAR* hostSource, const WCHAR* hostDestination,
                                       bool* anyAborted) {
  const WString source = platform::PathFromHost(hostSource);
  const WString destination = platform::PathFromHost(hostDestination);
  CardClock cardClock;
  if (!ReadCardClock(source, cardClock)) return QEL_RESULT_SOURCE_VOLUME_UNREADABLE;
  if (!CheckVolume(destination.c_str())) return QEL_RESULT_DESTINATION_VOLUME_SILENT;
  // Before the writable check, whose probe would be the first write to the
  // card: a transfer into its own card would copy the card onto itself.
  if (platform::FolderIdentity::Of(source).Holds(destination)) {
    return QEL_RESULT_DESTINATION_INSIDE_CARD;
  }
  if (!CheckWritable(destination.c_str())) return QEL_RESULT_DESTINATION_NOT_WRITABLE;

  {
    CFileSystemLocal fileSystem;
    std::int32_t stopFlag = 0;
    collector_.SetCardClock(cardClock);
    collector_.SetExtras(extras_);
    collector_.SetFirstTypesOnly(!extrasSet_);
    collector_.SetDestinationVolume(ReadDestinationVolume(destination));
    const QelTransferResult collected =
        collector_.Collect(source, destination, options, fileSystem, &stopFlag);
    if (collected != 0) return collected;
  }
  // A copy that otherwise succeeded must still say that part of the card
  // was never seen.
  const QelTransferResult succeeded =
      collector_.cardPartlyUnreadable() ? QEL_RESULT_CARD_PARTLY_UNREADABLE : QEL_RESULT_OK;
  const CopyList& entries = collector_.copyList();
  if (entries.empty()) return succeeded;

  SHFILEOPSTRUCTW request{};
  request.hwnd = ownerWindow;
  request.wFunc = FO_COPY;
  request.pFrom = entries.sources();
  request.pTo = entries.destinations();
  request.fFlags = kCopyFlags;
  if (options.overwriteMode == QEL_OVERWRITE_REPLACE) request.fFlags |= FOF_NOCONFIRMATION;
  request.fAnyOperationsAborted = FALSE;
#ifndef _WIN32
  // The one Linux extension of the request (past the Windows fields): the
  // sizes the collection saw and the length of every path, so that the
  // copy engine's plan and progress totals need not look at every source
  // again, nor its split of the lists at every unit. The Windows shell
  // counts and splits for itself.
  request.knownPairs = entries.pairs();
#endif
  const int copied = platform::api.SHFileOperationW(&request);
  *anyAborted = request.fAnyOperationsAborted != 0;
  return copied == 0 ? succeeded : copied;
}

}  // namespace qel
