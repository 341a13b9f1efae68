/*
 * Runs the library's collector over the source and destination, then prints each pair it lists and
 * a closing total. Printing starts only after the whole collection has succeeded, so a failed run
 * prints nothing and just returns its result.
 */
#include "dry_run.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "enumeration/correct_file.h"
#include "enumeration/file_system_local.h"
#include "units.h"

namespace qelcopy {

QelTransferResult PrintPlannedCopies(const TransferOptions& options, const Text& source,
                                     const Text& destination) {
  qel::CCorrectFile collector;
  qel::CFileSystemLocal fileSystem;
  std::int32_t stopFlag = 0;
  QelTransferResult result;
  try {
    result = collector.Collect(source, destination, options, fileSystem, &stopFlag);
  } catch (const std::bad_alloc&) {
    return QEL_RESULT_OUT_OF_MEMORY;
  }
  if (result != QEL_RESULT_OK) return result;

  std::uint64_t bytes = 0;
  for (const qel::CopyEntry& entry : collector.copyList()) {
    std::printf("%s -> %s\n", ToUtf8(entry.sourcePath).c_str(),
                ToUtf8(entry.destinationPath).c_str());
    // The size comes as two 32-bit halves. Widening the high one before the shift keeps its bits:
    // high 1 and low 5 give 4294967301.
    bytes += (std::uint64_t{entry.findData.nFileSizeHigh} << 32) | entry.findData.nFileSizeLow;
  }
  std::printf("dry run: %s (%s) would be copied; nothing was copied\n",
              CountFiles(collector.copyList().size()).c_str(), FormatBytes(bytes).c_str());
  return QEL_RESULT_OK;
}

}  // namespace qelcopy
