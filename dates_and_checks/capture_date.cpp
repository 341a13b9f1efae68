// The capture date of a JPEG: EXIF DateTimeOriginal of its APP1 segment.
// Every other format holds none here.
#include "dates_and_checks/capture_date.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <vector>

namespace qel {

namespace {

constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kDateTimeOriginalTag = 0x9003;
constexpr std::uint16_t kAsciiType = 2;
// "YYYY:MM:DD HH:MM:SS" and its NUL.
constexpr std::uint32_t kExifDateLength = 20;
constexpr std::size_t kIfdEntryBytes = 12;

// A TIFF block in either byte order, read within its bounds only.
class TiffBlock {
 public:
  explicit TiffBlock(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  bool ReadOrder() {
    if (bytes_.size() < 8) return false;
    if (bytes_[0] == 'I' && bytes_[1] == 'I') {
      littleEndian_ = true;
    } else if (bytes_[0] != 'M' || bytes_[1] != 'M') {
      return false;
    }
    return U16(2) == 42;
  }
  std::uint16_t U16(std::size_t at) const {
    if (at + 2 > bytes_.size()) return 0;
    return littleEndian_ ? static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8)
                         : static_cast<std::uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
  }
  std::uint32_t U32(std::size_t at) const {
    const std::uint32_t high = U16(littleEndian_ ? at + 2 : at);
    const std::uint32_t low = U16(littleEndian_ ? at : at + 2);
    return high << 16 | low;
  }
  // The entry of `tag` in the IFD at `ifd`, or 0.
  std::size_t FindEntry(std::size_t ifd, std::uint16_t tag) const {
    const std::size_t count = U16(ifd);
    for (std::size_t entry = ifd + 2, n = 0; n < count && entry + kIfdEntryBytes <= bytes_.size();
         ++n, entry += kIfdEntryBytes) {
      if (U16(entry) == tag) return entry;
    }
    return 0;
  }
  const std::uint8_t* At(std::size_t at, std::size_t length) const {
    return at <= bytes_.size() && length <= bytes_.size() - at ? bytes_.data() + at : nullptr;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  bool littleEndian_ = false;
};

bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysIn(unsigned year, unsigned month) {
  static constexpr std::array<unsigned, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1] + (month == 2 && IsLeap(year));
}

// `count` digits from `text`, or -1.
int Digits(const std::uint8_t* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool ParseExifDate(const std::uint8_t* text, CaptureDate& date) {
  const int year = Digits(text, 4), month = Digits(text + 5, 2), day = Digits(text + 8, 2);
  const int hour = Digits(text + 11, 2), minute = Digits(text + 14, 2);
  const int second = Digits(text + 17, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return false;
  }
  if (static_cast<unsigned>(day) >
      DaysIn(static_cast<unsigned>(year), static_cast<unsigned>(month))) {
    return false;
  }
  date = CaptureDate{};
  date.year = static_cast<std::uint16_t>(year);
  date.month = static_cast<std::uint8_t>(month);
  date.day = static_cast<std::uint8_t>(day);
  date.hour = static_cast<std::uint8_t>(hour);
  date.minute = static_cast<std::uint8_t>(minute);
  date.second = static_cast<std::uint8_t>(second);
  return true;
}

bool ReadTiffDate(TiffBlock& tiff, CaptureDate& date) {
  if (!tiff.ReadOrder()) return false;
  const std::size_t exifPointer = tiff.FindEntry(tiff.U32(4), kExifIfdTag);
  if (exifPointer == 0) return false;
  const std::size_t entry = tiff.FindEntry(tiff.U32(exifPointer + 8), kDateTimeOriginalTag);
  if (entry == 0 || tiff.U16(entry + 2) != kAsciiType ||
      tiff.U32(entry + 4) < kExifDateLength - 1) {
    return false;
  }
  const std::uint8_t* text = tiff.At(tiff.U32(entry + 8), kExifDateLength - 1);
  return text != nullptr && ParseExifDate(text, date);
}

}  // namespace

bool ReadCaptureDate(CaptureBytes& bytes, CaptureDate& date) {
  std::array<std::uint8_t, 4> marker{};
  if (bytes.Read(0, 2, marker.data()) != 2 || marker[0] != 0xFF || marker[1] != 0xD8) return false;
  // The segments before the image data, each "FF xx" and its length.
  for (std::uint64_t at = 2; at + 4 <= kCaptureHeadBytes;) {
    if (bytes.Read(at, 4, marker.data()) != 4 || marker[0] != 0xFF) return false;
    const std::size_t length = static_cast<std::size_t>(marker[2] << 8 | marker[3]);
    if (marker[1] == 0xDA || length < 2) return false;
    constexpr std::uint8_t kExifName[] = {'E', 'x', 'i', 'f', 0, 0};
    if (marker[1] == 0xE1 && length > 2 + sizeof kExifName) {
      std::vector<std::uint8_t> segment(length - 2);
      if (bytes.Read(at + 4, segment.size(), segment.data()) == segment.size() &&
          std::equal(std::begin(kExifName), std::end(kExifName), segment.begin())) {
        segment.erase(segment.begin(), segment.begin() + sizeof kExifName);
        TiffBlock tiff(std::move(segment));
        return ReadTiffDate(tiff, date);
      }
    }
    at += 2 + length;
  }
  return false;
}

}  // namespace qel
