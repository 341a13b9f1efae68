// A bounded run of a card file's bytes, read through its capture window.
// Offsets are relative to the run's start and every read is checked
// against the run's length before it reaches the window, so that format
// code never adds an untrusted offset to anything itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dates_and_checks/capture_window.h"

namespace qel {

// A four-character code as ISO boxes and TIFF-based makers spell them.
constexpr std::uint32_t FourCc(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

class ByteRange {
 public:
  ByteRange(CaptureWindow& window, std::uint64_t begin, std::uint64_t length)
      : window_(&window), begin_(begin), length_(length) {}

  std::uint64_t Begin() const { return begin_; }
  std::uint64_t Length() const { return length_; }
  CaptureWindow& Window() const { return *window_; }

  // Multi-byte reads take this order; big-endian unless a TIFF says otherwise.
  void SetLittleEndian(bool little) { little_ = little; }

  bool Holds(std::uint64_t at, std::uint64_t length) const {
    return at <= length_ && length <= length_ - at;
  }

  // The run from `at` on, `length` long; false where it does not fit.
  bool Sub(std::uint64_t at, std::uint64_t length, ByteRange& sub) const {
    if (!Holds(at, length)) return false;
    sub = ByteRange(*window_, begin_ + at, length);
    sub.little_ = little_;
    return true;
  }

  // The `length` bytes at `at`, or null.
  const std::uint8_t* Bytes(std::uint64_t at, std::size_t length) const {
    return Holds(at, length) ? window_->Bytes(begin_ + at, length) : nullptr;
  }

  // An unsigned value of `size` bytes (0 to 8; 0 reads as 0) at `at`.
  bool Uint(std::uint64_t at, std::size_t size, std::uint64_t& value) const {
    if (size > 8) return false;
    value = 0;
    if (size == 0) return true;
    const std::uint8_t* bytes = Bytes(at, size);
    if (bytes == nullptr) return false;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint8_t byte = little_ ? bytes[size - 1 - i] : bytes[i];
      value = value << 8 | byte;
    }
    return true;
  }

  bool U8(std::uint64_t at, std::uint8_t& value) const { return Read(at, value); }
  bool U16(std::uint64_t at, std::uint16_t& value) const { return Read(at, value); }
  bool U32(std::uint64_t at, std::uint32_t& value) const { return Read(at, value); }
  bool U64(std::uint64_t at, std::uint64_t& value) const { return Read(at, value); }

  // True when the bytes at `at` are `text` (without its NUL).
  template <std::size_t N>
  bool Matches(std::uint64_t at, const char (&text)[N]) const {
    const std::uint8_t* bytes = Bytes(at, N - 1);
    if (bytes == nullptr) return false;
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (bytes[i] != static_cast<unsigned char>(text[i])) return false;
    }
    return true;
  }

 private:
  template <typename T>
  bool Read(std::uint64_t at, T& value) const {
    std::uint64_t wide = 0;
    if (!Uint(at, sizeof(T), wide)) return false;
    value = static_cast<T>(wide);
    return true;
  }

  CaptureWindow* window_;
  std::uint64_t begin_;
  std::uint64_t length_;
  bool little_ = false;
};

}  // namespace qel
