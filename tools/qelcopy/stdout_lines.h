// Linux: lines for stdout, gathered and written in large pieces. A dry
// run writes a line for each of 100,000 pairs, which printf would take
// apart and format one by one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qelcopy {

// A part of a line in single quotes, as Quoted writes it.
struct InQuotes {
  std::string_view text;
};

class StdoutLines {
 public:
  StdoutLines() = default;
  ~StdoutLines() { Flush(); }
  StdoutLines(const StdoutLines&) = delete;
  StdoutLines& operator=(const StdoutLines&) = delete;

  // A line of `parts` (string views, InQuotes, or literals, whose length
  // is then known as the code is built), and its newline.
  template <typename... Parts>
  void Line(const Parts&... parts) {
    const std::size_t size = (SizeOf(parts) + ... + 1);
    if (used_ + size > kSize) Flush();
    if (size > kSize) {  // no path is so long, but a line must not be lost
      (WriteNow(parts), ...);
      WriteNow("\n");
      return;
    }
    char* at = buffer_ + used_;
    ((at = Put(at, parts)), ...);
    *at++ = '\n';
    used_ = static_cast<std::size_t>(at - buffer_);
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 16;

  template <std::size_t N>
  static constexpr std::size_t SizeOf(const char (&)[N]) { return N - 1; }
  static std::size_t SizeOf(std::string_view text) { return text.size(); }
  static std::size_t SizeOf(InQuotes quoted) { return quoted.text.size() + 2; }

  template <std::size_t N>
  static char* Put(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + N - 1;
  }
  static char* Put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }
  static char* Put(char* at, InQuotes quoted) {
    *at++ = '\'';
    at = Put(at, quoted.text);
    *at++ = '\'';
    return at;
  }

  static void WriteNow(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
  static void WriteNow(InQuotes quoted) {
    WriteNow("'");
    WriteNow(quoted.text);
    WriteNow("'");
  }
  void Flush();

  char buffer_[kSize];
  std::size_t used_ = 0;
};

}  // namespace qelcopy
