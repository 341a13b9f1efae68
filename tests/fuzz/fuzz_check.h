// What the fuzz harnesses share: a check that stops the run with the
// failing input saved, and wide text from the fuzzer's bytes.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::qel::fuzz::CheckFailed(#condition, __FILE__, __LINE__))

namespace qel::fuzz {

[[noreturn]] inline void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

// Up to `maxUnits` UTF-16 code units, little-endian from the front of the
// input, any values but NUL (which ends a C string).
inline std::u16string ConsumeWideText(FuzzedDataProvider& data, std::size_t maxUnits) {
  const std::size_t units = data.ConsumeIntegralInRange<std::size_t>(0, maxUnits);
  const std::string bytes = data.ConsumeBytesAsString(2 * units);
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit != u'\0') text.push_back(unit);
  }
  return text;
}

}  // namespace qel::fuzz
