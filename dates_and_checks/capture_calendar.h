// The calendar fields of a capture date, from the forms files write them
// in. Each answers false for anything that is no calendar date and time
// (month 13, 30 February, hour 24, an all-zero or blank text).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dates_and_checks/capture_date.h"

namespace qel {

// EXIF's "YYYY:MM:DD HH:MM:SS" (its first 19 characters); a few makers
// write "-" between the date's fields, or "T" before the time.
bool ParseExifDateText(const std::uint8_t* text, std::size_t length, CaptureDate& date);

// ISO 8601 "YYYY-MM-DDTHH:MM:SS", as the clock wrote it: a fraction and a
// zone ("Z", "+0900", "+09:00") may follow and do not move it.
bool ParseIsoDateText(const std::uint8_t* text, std::size_t length, CaptureDate& date);

// Seconds since 1904-01-01 00:00 UTC, the movie header's count.
bool DateFromSeconds1904(std::uint64_t seconds, CaptureDate& date);

}  // namespace qel
