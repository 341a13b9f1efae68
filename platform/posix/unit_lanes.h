// Eight UTF-16 units at a time, in the compiler's vector types (SSE2 on
// x86-64, NEON on ARM, plain code elsewhere), each load and store within
// the text it walks. Every path of a copy request is looked at, and many
// are copied, this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qel::posix {

using UnitLanes = std::uint16_t __attribute__((vector_size(16)));
constexpr std::size_t kLaneCount = sizeof(UnitLanes) / sizeof(char16_t);

inline UnitLanes LoadLanes(const char16_t* units) {
  UnitLanes lanes;
  std::memcpy(&lanes, units, sizeof lanes);
  return lanes;
}

// Eight bytes at `bytes`, each in a lane of its own.
inline UnitLanes LoadWidenedBytes(const char* bytes) {
  using ByteLanes = std::uint8_t __attribute__((vector_size(8)));
  ByteLanes low;
  std::memcpy(&low, bytes, sizeof low);
  return __builtin_convertvector(low, UnitLanes);
}

inline void StoreLanes(const UnitLanes& lanes, char16_t* units) {
  std::memcpy(units, &lanes, sizeof lanes);
}

// `unit` in every lane. Spelled out, as some compilers mistake a unit
// beside a vector in an operation.
inline UnitLanes Splat(char16_t unit) {
  return UnitLanes{unit, unit, unit, unit, unit, unit, unit, unit};
}

// Each lane all ones where `lanes` holds `unit`, else zero.
inline UnitLanes LanesEqual(const UnitLanes& lanes, char16_t unit) {
  return (UnitLanes)(lanes == Splat(unit));
}

// Each lane all ones where `lanes` holds a unit below `unit`, else zero.
inline UnitLanes LanesBelow(const UnitLanes& lanes, char16_t unit) {
  return (UnitLanes)(lanes < Splat(unit));
}

// Each lane all ones where `lanes` holds `unit` or above, else zero.
inline UnitLanes LanesAtLeast(const UnitLanes& lanes, char16_t unit) {
  return (UnitLanes)(lanes >= Splat(unit));
}

// The low byte of each lane, into eight bytes at `bytes`.
inline void StoreLowBytes(const UnitLanes& lanes, char* bytes) {
  using ByteLanes = std::uint8_t __attribute__((vector_size(8)));
  const ByteLanes low = __builtin_convertvector(lanes, ByteLanes);
  std::memcpy(bytes, &low, sizeof low);
}

inline bool AnyLane(const UnitLanes& lanes) {
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace qel::posix
