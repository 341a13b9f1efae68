// Sizes and durations as people read them.
#pragma once

#include <cstdint>
#include <string>

namespace qelcopy {

// "512 B", "1.5 KiB", "20.0 MiB", ...
std::string FormatBytes(std::uint64_t bytes);

// "0.3 s", "42 s", "3:07", "1:02:03".
std::string FormatDuration(double seconds);

// "1 file", "3 files".
std::string CountFiles(std::uint64_t files);

}  // namespace qelcopy
