/*
 * Steps through sibling boxes one header at a time, from a parent's byte range to a child's.
 * FindBox moves on by each box's size, which ParseBoxHeader has already checked against the bytes
 * left in the parent, and hands out the matching body as a range that can be searched in turn. It
 * does not descend by itself, so a nested box takes one call per level.
 */
#include "dates_and_checks/iso_boxes.h"

#include <cstring>

namespace qel {

namespace {

constexpr std::uint64_t kUuidSize = 16;

std::uint64_t BigEndian(const std::uint8_t* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

bool ParseBoxHeader(const std::uint8_t* bytes, std::uint64_t available, std::uint64_t room,
                    BoxHeader& header) {
  if (bytes == nullptr || available < 8) return false;
  header.type = static_cast<std::uint32_t>(BigEndian(bytes + 4, 4));
  header.size = BigEndian(bytes, 4);
  header.headerSize = 8;
  if (header.size == 1) {
    if (available < kLongBoxHeaderBytes) return false;
    header.size = BigEndian(bytes + 8, 8);
    header.headerSize = 16;
  } else if (header.size == 0) {
    header.size = room;
  }
  if (header.type == FourCc("uuid")) header.headerSize += kUuidSize;
  // The lower bound makes a walk advance with each box and keeps a body's length from wrapping: a
  // 'uuid' box of size 8 fails here, as its header alone takes 24.
  return header.size >= header.headerSize && header.size <= room;
}

bool ReadBoxHeader(const ByteRange& parent, std::uint64_t at, BoxHeader& header) {
  if (!parent.Holds(at, 0)) return false;
  const std::uint64_t room = parent.Length() - at;
  const std::uint8_t* bytes = parent.Bytes(at, 8);
  // Sixteen bytes are asked for only when the size field is 1, so that an 8-byte box ending its
  // parent can still be read.
  if (bytes != nullptr && BigEndian(bytes, 4) == 1) {
    return ParseBoxHeader(parent.Bytes(at, kLongBoxHeaderBytes), kLongBoxHeaderBytes, room, header);
  }
  return ParseBoxHeader(bytes, 8, room, header);
}

bool FindBox(const ByteRange& parent, std::uint32_t type, ByteRange& body, const std::uint8_t* uuid,
             std::uint64_t from) {
  // Each box is 8 bytes at least, and reads stop at the parent's end.
  BoxHeader header;
  for (std::uint64_t at = from; ReadBoxHeader(parent, at, header); at += header.size) {
    if (header.type != type) continue;
    const std::uint8_t* userType =
        uuid != nullptr ? parent.Bytes(at + header.headerSize - kUuidSize, kUuidSize) : nullptr;
    if (uuid == nullptr || (userType != nullptr && std::memcmp(userType, uuid, kUuidSize) == 0)) {
      return parent.Sub(at + header.headerSize, header.size - header.headerSize, body);
    }
  }
  return false;
}

bool FullBoxBody(const ByteRange& body, std::uint8_t& version, ByteRange& rest) {
  return body.U8(0, version) && body.Sub(4, body.Length() - 4, rest);
}

}  // namespace qel
