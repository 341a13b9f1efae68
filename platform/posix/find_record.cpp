/*
 * Builds a find record from a name and a stat result, giving up before any attribute, time or size
 * is set when the name does not fit.
 */
#include "platform/posix/find_record.h"

#include <cstdint>
#include <cstring>

#include "platform/posix/file_times.h"
#include "platform/posix/path_names.h"

namespace qel::posix {

bool FillRecord(std::string_view name, const struct stat& st, WIN32_FIND_DATAW& record) {
  std::memset(&record, 0, sizeof record);
  if (!NameFromPosix(name, record.cFileName, MAX_PATH)) return false;
  if (S_ISDIR(st.st_mode)) record.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) record.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  // NORMAL is only ever set alone: a folder its owner cannot write has DIRECTORY and READONLY
  // instead.
  if (record.dwFileAttributes == 0) record.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  // Linux keeps no creation time; the last change of content stands in.
  record.ftCreationTime = FileTimeFromTimespec(st.st_mtim);
  record.ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
  record.ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // A size of 0x140000000 bytes (5 GiB) gives high 1 and low 0x40000000.
  record.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  record.nFileSizeLow = static_cast<DWORD>(size);
  return true;
}

}  // namespace qel::posix
