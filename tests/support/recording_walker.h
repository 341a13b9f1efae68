// A walker that records what the walk reports, for tests.
#pragma once

#include <functional>
#include <vector>

#include "enumeration/find_file_base.h"

namespace qel::test {

struct ReportedFile {
  WString sourceFolder;
  WString destinationFolder;
  WString name;
};

class RecordingWalker : public CFindFileBase {
 public:
  // Called after recording; its result is the callback's result.
  std::function<QelTransferResult(const ReportedFile&, std::int32_t* stopFlag)> onFile;
  std::vector<ReportedFile> files;
  // Folders the walk could not read, with the error.
  std::vector<std::pair<WString, DWORD>> unreadable;
  // Entries listed that could not be examined, by path, with the error.
  std::vector<std::pair<WString, DWORD>> unexaminable;

  QelTransferResult OnFindFile(const WString& sourceFolder, const WString& destinationFolder,
                               const WIN32_FIND_DATAW& findData, std::int32_t* stopFlag) override {
    files.push_back({sourceFolder, destinationFolder, findData.cFileName});
    return onFile ? onFile(files.back(), stopFlag) : 0;
  }

  void OnFolderUnreadable(const WString& sourcePath, DWORD error) override {
    unreadable.emplace_back(sourcePath, error);
  }

  void OnEntryUnreadable(const WString& sourcePath, DWORD error) override {
    unexaminable.emplace_back(sourcePath, error);
  }

  QelTransferResult Walk(const WString& source, const WString& destination,
                         const std::vector<WString>& extensions, IFileSystem& fileSystem,
                         std::int32_t* stopFlag = nullptr) {
    std::int32_t noStop = 0;
    const WIN32_FIND_DATAW unused{};
    return FindFiles(source, destination, unused, extensions, stopFlag ? stopFlag : &noStop,
                     fileSystem, 0);
  }

  std::vector<WString> names() const {
    std::vector<WString> result;
    for (const ReportedFile& file : files) result.push_back(file.name);
    return result;
  }
};

}  // namespace qel::test
