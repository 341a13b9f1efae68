#include "support/exif_jpeg.h"

#include <cstdint>

namespace qel::test {

namespace {

void U16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void U32(std::string& out, std::uint32_t value) {
  U16(out, static_cast<std::uint16_t>(value));
  U16(out, static_cast<std::uint16_t>(value >> 16));
}

// An IFD of the one entry `tag` of `type` and `count`, whose value or
// offset is `value`, and no next IFD.
void OneEntryIfd(std::string& tiff, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                 std::uint32_t value) {
  U16(tiff, 1);
  U16(tiff, tag);
  U16(tiff, type);
  U32(tiff, count);
  U32(tiff, value);
  U32(tiff, 0);
}

}  // namespace

std::string ExifJpegHead(const std::string& dateTimeOriginal) {
  constexpr std::uint32_t kIfdBytes = 2 + 12 + 4;
  constexpr std::uint32_t kExifIfd = 8 + kIfdBytes;
  constexpr std::uint32_t kDateText = kExifIfd + kIfdBytes;
  std::string tiff = "II";
  U16(tiff, 42);
  U32(tiff, 8);
  OneEntryIfd(tiff, 0x8769, 4, 1, kExifIfd);      // IFD0: the EXIF IFD's offset
  OneEntryIfd(tiff, 0x9003, 2, 20, kDateText);    // DateTimeOriginal, ASCII
  tiff += dateTimeOriginal;
  tiff += '\0';

  const std::string exif = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = 2 + exif.size();
  std::string head = "\xFF\xD8\xFF\xE1";
  head += static_cast<char>(length >> 8);
  head += static_cast<char>(length & 0xFF);
  head += exif;
  head += "\xFF\xDA";
  return head;
}

}  // namespace qel::test
