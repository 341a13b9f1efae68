// The collector: turns one transfer request into source and destination
// pairs by walking the card.
#pragma once

#include <cstdint>
#include <vector>

#include "enumeration/copy_entry.h"
#include "enumeration/find_file_base.h"
#include "qelman.h"

namespace qel {

class CCorrectFile : public CFindFileBase {
 public:
  CCorrectFile();

  QelTransferResult OnFindFile(const WString& sourceFolder, const WString& destinationFolder,
                               const WIN32_FIND_DATAW& findData, std::int32_t* stopFlag) override;

  // Collects the files of `source` for `destination` as `options` ask.
  // Returns 0, QEL_RESULT_NO_DATE_PATTERN or the walk's result. The list
  // keeps what was collected, also after an early end.
  QelTransferResult Collect(const WString& source, const WString& destination,
                            const TransferOptions& options, IFileSystem& fileSystem,
                            std::int32_t* stopFlag);

  // The upper-case extensions named by the type bits of `typeMask`.
  static void BuildExtensionList(std::uint32_t typeMask, std::vector<WString>& extensions);

  const std::vector<CopyEntry>& copyList() const { return copyList_; }
  const WString& destinationRoot() const { return destinationRoot_; }
  const WString& datePattern() const { return datePattern_; }

 private:
  bool UsesDateFolders() const;
  // True when an existing destination is at least as new as the card file.
  static bool DestinationIsNotOlder(const WString& destinationPath,
                                    const WIN32_FIND_DATAW& cardFile);

  std::vector<CopyEntry> copyList_;
  WString destinationRoot_;
  TransferOptions options_;
  WString datePattern_;
};

}  // namespace qel
