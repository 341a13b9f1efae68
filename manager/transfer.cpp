// The transfer: check the request, collect the card's files, hand every
// pair to the shell's copy in one request.
#include <cstdint>
#include <new>
#include <vector>

#include "dates_and_checks/card_clock.h"
#include "dates_and_checks/destination_volume.h"
#include "dates_and_checks/volume_checks.h"
#include "enumeration/file_system_local.h"
#include "manager/qel_man.h"
#include "platform/host_paths.h"
#include "platform/platform_calls.h"

namespace qel {

namespace {

constexpr FILEOP_FLAGS kCopyFlags =
    FOF_MULTIDESTFILES | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR | FOF_NO_CONNECTED_ELEMENTS;

// The shell's double-NUL-terminated lists: every path ends in a NUL, and
// the string's own NUL ends the list. The NUL is appended directly rather
// than through a placeholder character, so no character of a path can
// split it. Each list is sized once beforehand, so that a long one is
// never held twice while it grows.
void JoinPaths(const CopyList& entries, WString& sources, WString& destinations) {
  std::size_t sourceUnits = 0;
  std::size_t destinationUnits = 0;
  for (const CopyEntry& entry : entries) {
    sourceUnits += entry.sourcePath.size() + 1;
    destinationUnits += entry.destinationPath.size() + 1;
  }
  sources.reserve(sourceUnits);
  destinations.reserve(destinationUnits);
  for (const CopyEntry& entry : entries) {
    sources += entry.sourcePath;
    sources += WCHAR{0};
    destinations += entry.destinationPath;
    destinations += WCHAR{0};
  }
}

#ifndef _WIN32
// Each collected file's size and the lengths of its two paths, in list
// order: the Linux copy then needs no look at a file for its plan and
// progress totals, and no scan of the lists for where each path ends.
std::vector<KnownCopyPair> KnownPairs(const CopyList& entries) {
  std::vector<KnownCopyPair> pairs;
  pairs.reserve(entries.size());
  for (const CopyEntry& entry : entries) {
    pairs.push_back(KnownCopyPair{entry.bytes, static_cast<UINT>(entry.sourcePath.size()),
                                  static_cast<UINT>(entry.destinationPath.size())});
  }
  return pairs;
}
#endif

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
  if (!CheckWritable(destination.c_str())) return QEL_RESULT_DESTINATION_NOT_WRITABLE;

  {
    CFileSystemLocal fileSystem;
    std::int32_t stopFlag = 0;
    collector_.SetCardClock(cardClock);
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

  WString sources;
  WString destinations;
  JoinPaths(entries, sources, destinations);

  SHFILEOPSTRUCTW request{};
  request.hwnd = ownerWindow;
  request.wFunc = FO_COPY;
  request.pFrom = sources.c_str();
  request.pTo = destinations.c_str();
  request.fFlags = kCopyFlags;
  if (options.overwriteMode == QEL_OVERWRITE_REPLACE) request.fFlags |= FOF_NOCONFIRMATION;
  request.fAnyOperationsAborted = FALSE;
#ifndef _WIN32
  // The one Linux extension of the request (past the Windows fields): the
  // sizes the collection saw and the length of every path, so that the
  // copy engine's plan and progress totals need not look at every source
  // again, nor its split of the lists at every unit. The Windows shell
  // counts and splits for itself.
  const std::vector<KnownCopyPair> known = KnownPairs(entries);
  request.knownPairs = known.data();
#endif
  const int copied = platform::api.SHFileOperationW(&request);
  *anyAborted = request.fAnyOperationsAborted != 0;
  return copied == 0 ? succeeded : copied;
}

}  // namespace qel
