// Linux: the ASCII start of a NUL-terminated UTF-16 path, found and
// narrowed to bytes in one pass, eight units at a time. Card paths are
// mostly ASCII, and a plan hands over 200,000 of them without their
// lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qelcopy {

namespace ascii_start_detail {

inline bool IsAscii(char16_t unit) { return unit != 0 && unit < 0x80; }

#ifdef __SSE2__

constexpr std::size_t kLaneCount = sizeof(__m128i) / sizeof(char16_t);

// How many units of the aligned block that `units` is in come before it.
inline std::size_t UnitsBefore(const char16_t* units) {
  return reinterpret_cast<std::uintptr_t>(units) % sizeof(__m128i) / sizeof(char16_t);
}

// The eight units of the block at `units`, aligned to its size. Such a
// block never straddles a page, so it may be read before a path's start
// and past its NUL whatever lies around the path: that is how the NUL is
// found eight units at a time. That read may go outside the path's
// allocation, which the address sanitizer would report, so it does not
// look at it.
inline __attribute__((no_sanitize_address)) __m128i LoadAlignedLanes(const char16_t* units) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(units));
}

// Two bits for each lane that holds an ASCII unit other than NUL: unit - 1
// wraps a NUL round to 0xFFFF, so one comparison leaves out both.
inline unsigned AsciiBits(__m128i units) {
  const __m128i belowOne = _mm_add_epi16(units, _mm_set1_epi16(-1));
  const __m128i beyond = _mm_subs_epu16(belowOne, _mm_set1_epi16(0x7E));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())));
}

constexpr unsigned kAllAscii = 0xFFFF;

#endif

}  // namespace ascii_start_detail

// Writes the units of `path` before its NUL or its first unit beyond
// ASCII, as bytes, at `out`, which has room for `room` bytes; returns how
// many it wrote. It stops early, at a unit that is ASCII, when fewer than
// eight bytes of room are left; it may write up to eight bytes past the
// ones it counts, within `room`.
inline std::size_t NarrowAsciiStart(const char16_t* path, char* out, std::size_t room) {
  using namespace ascii_start_detail;
  std::size_t done = 0;
#ifdef __SSE2__
  // A block at a time while there is room for one, from the block that
  // the path starts in, whose units before the path are left out. Lanes
  // past the ASCII start are written too, saturated, and not counted.
  if (const std::size_t before = UnitsBefore(path); before != 0 && room >= kLaneCount) {
    const __m128i units = LoadAlignedLanes(path - before);
    std::uint64_t bytes;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&bytes), _mm_packus_epi16(units, units));
    bytes >>= 8 * before;  // the first lane the lowest byte
    std::memcpy(out, &bytes, sizeof bytes);
    const unsigned ascii = AsciiBits(units) >> 2 * before;
    if (ascii != kAllAscii >> 2 * before) return static_cast<std::size_t>(__builtin_ctz(~ascii)) / 2;
    done = kLaneCount - before;
  }
  const std::size_t blocksEnd = done + (room - done) / kLaneCount * kLaneCount;
  for (; done < blocksEnd; done += kLaneCount) {
    const __m128i units = LoadAlignedLanes(path + done);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done), _mm_packus_epi16(units, units));
    const unsigned ascii = AsciiBits(units);
    if (ascii != kAllAscii) return done + static_cast<std::size_t>(__builtin_ctz(~ascii)) / 2;
  }
#endif
  for (; done < room && IsAscii(path[done]); ++done) out[done] = static_cast<char>(path[done]);
  return done;
}

}  // namespace qelcopy
