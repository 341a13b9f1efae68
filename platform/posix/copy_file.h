// Copying one file into a destination folder, as the copy engine behind
// SHFileOperationW does it: the data goes to a temporary file in the
// destination folder, which takes the real name only once it is complete,
// so the real name never shows a partial file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_errors.h"
#include "platform/posix/win32_types.h"

namespace qel::posix {

// Which end of a copy an errno comes from: a missing name is a missing
// file on the source side but a missing folder on the destination side.
enum class CopySide { kSource, kDestination };
DWORD Win32ErrorFromErrno(int error, CopySide side);

// Opens `path` for reading. Only regular files are copied; anything else
// (a folder, a device) fails with ERROR_NOT_SUPPORTED.
DWORD OpenSourceFile(const std::string& path, UniqueFd& file, struct stat& status);

// Called after each chunk with the bytes copied so far; false cancels.
using ChunkDone = std::function<bool(std::uint64_t copied)>;

// Copies `source` from its start into the empty `target`, up to the end of
// `source`, whatever `expectedSize` said. `buffer` serves when the kernel
// cannot copy between the two files itself. ERROR_CANCELLED when `chunkDone`
// cancelled.
DWORD CopyFileData(int source, int target, std::uint64_t expectedSize, std::vector<char>& buffer,
                   const ChunkDone& chunkDone);

// A new file under a temporary name (".~qel-<random>.part") in a folder.
// It is removed when the object goes away unless it was put in place.
class PartFile {
 public:
  explicit PartFile(int folder) : folder_(folder) {}
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  DWORD Create();
  int fd() const { return file_.get(); }

  // Gives the file the permission bits and the last-write time of the
  // source whose status is `source`, and closes it.
  DWORD Finish(const struct stat& source);

  // Puts the finished file in place as `name`, replacing an existing entry
  // when `replace` is set. Without it an existing `name` is left alone and
  // the answer is ERROR_FILE_EXISTS.
  DWORD PutInPlace(const std::string& name, bool replace);

 private:
  int folder_;
  std::string name_;
  UniqueFd file_;
  bool placed_ = false;
};

}  // namespace qel::posix
