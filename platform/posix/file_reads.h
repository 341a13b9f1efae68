// The Linux layer's own way to a file for ReadFile and CloseHandle
// (file_reads.cpp): opened relative to a folder already open, which spares
// the kernel the walk of the whole path that CreateFileW's makes.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "platform/posix/win32_types.h"

namespace qel::posix {

// The file `name` of the folder open as `folder` (AT_FDCWD: a path),
// opened as CreateFileW opens an existing file for reading; the folder's
// Linux path `folderPath`, with its closing separator, tells a missing file
// from a missing folder. INVALID_HANDLE_VALUE with the thread's last error
// set where it cannot be opened.
HANDLE OpenFileIn(int folder, const char* name, std::string_view folderPath);

// Opens the entry `name` of `folder` for reading where it is a regular
// file, and fills `status` from the open descriptor: one lookup of the
// name for both. INVALID_HANDLE_VALUE, no error told, where it cannot be
// opened so or is no regular file; its caller then examines the name as
// it would have without.
HANDLE OpenRegularFileIn(int folder, const char* name, struct stat& status);

}  // namespace qel::posix
