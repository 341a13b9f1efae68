// The smallest JPEG head a camera writes a capture date into: SOI, an
// APP1 segment with EXIF's DateTimeOriginal, the start of the image data.
// For tests and for the benchmark's cards.
#pragma once

#include <string>

namespace qel::test {

// `dateTimeOriginal` as EXIF writes it, "YYYY:MM:DD HH:MM:SS" (19
// characters), in a little-endian TIFF block.
std::string ExifJpegHead(const std::string& dateTimeOriginal);

}  // namespace qel::test
