#include "dates_and_checks/jpeg_exif.h"

namespace qel {

namespace {

constexpr std::uint8_t kMarkerApp1 = 0xE1;
constexpr std::uint8_t kMarkerStartOfScan = 0xDA;
constexpr std::uint8_t kMarkerEndOfImage = 0xD9;

// Markers without a length: TEM and the restart markers.
bool StandsAlone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

bool FindJpegExif(const ByteRange& jpeg, ByteRange& tiff) {
  if (!jpeg.Matches(0, "\xFF\xD8")) return false;
  // Every step moves on by two bytes at least, and reads stop at the
  // range's end: the walk ends.
  std::uint64_t at = 2;
  for (;;) {
    std::uint8_t byte = 0;
    if (!jpeg.U8(at, byte) || byte != 0xFF) return false;
    std::uint8_t marker = 0xFF;
    // Any number of 0xFF may pad before a marker.
    while (marker == 0xFF) {
      if (!jpeg.U8(++at, marker)) return false;
    }
    at += 1;
    if (marker == kMarkerStartOfScan || marker == kMarkerEndOfImage) return false;
    if (StandsAlone(marker)) continue;
    std::uint16_t length = 0;
    if (!jpeg.U16(at, length) || length < 2) return false;
    constexpr std::uint64_t kExifHeader = 6;
    if (marker == kMarkerApp1 && length >= 2 + kExifHeader && jpeg.Matches(at + 2, "Exif\0")) {
      return jpeg.Sub(at + 2 + kExifHeader, length - 2 - kExifHeader, tiff);
    }
    at += length;
  }
}

}  // namespace qel
