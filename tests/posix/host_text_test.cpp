// qelcopy's UTF-8 codec (tools/qelcopy/text.cpp) against the library's
// (platform/posix/path_names.cpp): a host decodes the paths it is given and
// encodes the paths it hears as the public header defines them, so both
// must agree on every byte string, and on every UTF-16 text of the
// header's form (valid characters and escaped bytes).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/path_names.h"
#include "tools/qelcopy/text.h"

namespace qel::posix {
namespace {

// Bytes that start, continue or end sequences of every length, and the
// ones no sequence holds.
const unsigned char kAlphabet[] = {'a',  '/',  0x00, 0x7F, 0x80, 0x8F, 0x9F, 0xA0, 0xBF, 0xC0,
                                   0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};

// Every string of up to three bytes of the alphabet, and longer ones
// drawn from it.
std::vector<std::string> ByteStrings() {
  std::vector<std::string> strings{""};
  for (std::size_t from = 0; from < strings.size() && strings[from].size() < 3; ++from) {
    for (const unsigned char byte : kAlphabet) {
      strings.push_back(strings[from] + static_cast<char>(byte));
    }
  }
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 20000; ++i) {
    std::string bytes;
    for (int length = 4 + i % 6; length > 0; --length) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      bytes += static_cast<char>(kAlphabet[state % sizeof kAlphabet]);
    }
    strings.push_back(bytes);
  }
  // Whole characters of each length, and the edges of the valid range.
  for (const char* whole : {"caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x93\xB7", "\xF4\x8F\xBF\xBF",
                            "\xED\x9F\xBF", "\xEE\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    strings.push_back(whole);
  }
  return strings;
}

TEST(HostText, DecodesAndEncodesEveryByteStringAsTheLibraryDoes) {
  for (const std::string& bytes : ByteStrings()) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const std::u16string decoded = DecodeUtf8Escaped(bytes);
    ASSERT_EQ(qelcopy::FromUtf8(bytes), decoded);
    ASSERT_EQ(qelcopy::ToUtf8(decoded), bytes);
    ASSERT_EQ(qelcopy::ToUtf8(decoded), EncodeUtf8Escaped(decoded));
  }
}

}  // namespace
}  // namespace qel::posix
