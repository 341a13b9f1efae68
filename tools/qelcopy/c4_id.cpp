/*
 * Hashes the bytes in one libcrypto call and writes the digest in base 58 by repeated long
 * division, padded to a fixed length.
 */
#include "c4_id.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace qelcopy {

namespace {

constexpr char kDigits[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr std::size_t kDigitCount = 88;  // 58^88 > 2^512
constexpr std::size_t kDigestSize = 64;

// The base-58 digits of the big-endian number `number`, which it uses up.
std::string Base58(std::array<unsigned char, kDigestSize> number) {
  std::string digits;
  while (std::any_of(number.begin(), number.end(), [](unsigned char b) { return b != 0; })) {
    unsigned remainder = 0;
    // One division of the whole number by 58, highest byte first. The remainder is at most 57, so
    // value is at most 57 * 256 + 255 = 14847 and its quotient, 255, fits the byte.
    for (unsigned char& byte : number) {
      const unsigned value = remainder * 256 + byte;
      byte = static_cast<unsigned char>(value / 58);
      remainder = value % 58;
    }
    digits.push_back(kDigits[remainder]);
  }
  // Digits come lowest first, so padding appended here leads after the reversal.
  digits.resize(kDigitCount, kDigits[0]);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace

std::string C4Id(std::string_view bytes) {
  std::array<unsigned char, kDigestSize> digest;
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha512(), nullptr) != 1 ||
      size != kDigestSize) {
    return {};
  }
  return "c4" + Base58(digest);
}

}  // namespace qelcopy
