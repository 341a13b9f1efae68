// Boxes of ISO base media files (MP4, MOV, CR3, HEIF): each a 32-bit size
// (1: a 64-bit size follows; 0: to the end of its parent), a type, and
// for the type 'uuid' a 16-byte user type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dates_and_checks/byte_range.h"

namespace qel {

// The longest box header but a 'uuid' box's: 8 bytes and a 64-bit size.
constexpr std::size_t kLongBoxHeaderBytes = 16;

struct BoxHeader {
  std::uint32_t type = 0;
  std::uint64_t headerSize = 0;
  // The whole box, its header included.
  std::uint64_t size = 0;
};

// The header of a box whose first `available` bytes are at `bytes`, in a
// parent with `room` bytes from the box's start on. False for a size
// smaller than the header or larger than `room`.
bool ParseBoxHeader(const std::uint8_t* bytes, std::uint64_t available, std::uint64_t room,
                    BoxHeader& header);

// The header of the box at `at` in `parent`.
bool ReadBoxHeader(const ByteRange& parent, std::uint64_t at, BoxHeader& header);

// The body of the first child of `parent` (from `from` on) of `type`;
// with `uuid`, a 'uuid' box of that user type.
bool FindBox(const ByteRange& parent, std::uint32_t type, ByteRange& body,
             const std::uint8_t* uuid = nullptr, std::uint64_t from = 0);

// The body of a full box: what follows its version and flags.
bool FullBoxBody(const ByteRange& body, std::uint8_t& version, ByteRange& rest);

}  // namespace qel
