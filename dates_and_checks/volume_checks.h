// Checks that a transfer's destination can take files.
#pragma once

#include "platform/wide_text.h"

namespace qel {

// True when the volume root `root` answers a volume query that asks for
// nothing but whether it answers.
bool VolumeAnswers(const WString& root);

// True when the volume that holds `path` answers a volume query. On
// Windows that is its drive or share root; on Linux the nearest folder of
// `path` that exists (volume_checks_win32.cpp, volume_checks_posix.cpp).
bool CheckVolume(const WCHAR* path);

#ifdef _WIN32
// The volume root that holds `path`: "C:\" for a drive path,
// "\\server\share\" for a share path, the empty text for a path without a
// drive. False when no root can be formed (null, shorter than 2 units, a
// share path of backslashes only).
bool VolumeRootOf(const WCHAR* path, WString& root);
#endif

// Makes `path` with its missing parents and proves that a file can be
// created in it. The folders made stay.
bool CheckWritable(const WCHAR* path);

}  // namespace qel
