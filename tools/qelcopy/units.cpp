/*
 * Turns byte counts, durations and file counts into short texts, choosing the unit or layout by
 * the size of the number.
 */
#include "units.h"

#include <cstdio>

namespace qelcopy {

std::string FormatBytes(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Stops at the last unit, so larger values just grow in TiB. 20,971,520 bytes start as 20480 KiB
  // and become 20.0 MiB.
  while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string FormatDuration(double seconds) {
  char text[32];
  if (seconds < 10) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.0f s", seconds);
  } else {
    // Rounded once, before the split, so that no part can show 60: 3599.6 becomes 3600 and prints
    // as 1:00:00, not 59:60.
    const auto whole = static_cast<unsigned long>(seconds + 0.5);
    if (whole < 3600) {
      std::snprintf(text, sizeof text, "%lu:%02lu", whole / 60, whole % 60);
    } else {
      std::snprintf(text, sizeof text, "%lu:%02lu:%02lu", whole / 3600, whole / 60 % 60, whole % 60);
    }
  }
  return text;
}

std::string CountFiles(std::uint64_t files) {
  return std::to_string(files) + (files == 1 ? " file" : " files");
}

}  // namespace qelcopy
