// Characters that drives formatted for Windows refuse in a file's name.
#pragma once

#include <string>
#include <string_view>

namespace qelcopy {

// Those characters, as a message lists them.
inline constexpr std::string_view kRefusedByDrives =
    "FAT, exFAT and NTFS drives refuse \" * / : < > ? \\ | and control characters";

// The characters of the name `name` (one part of a path) that such drives
// refuse, each once, in the order they first appear, as a message lists
// them: "':'", "':', '?' and a control character". Empty when there is
// none.
std::string RefusedCharacters(std::string_view name);

// Whether the name `name` (UTF-8) holds a letter outside ASCII.
bool OutsideAscii(std::string_view name);

}  // namespace qelcopy
