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

// Makes `path` with its missing parents and proves that a file can be
// created in it. The folders made stay.
bool CheckWritable(const WCHAR* path);

}  // namespace qel
