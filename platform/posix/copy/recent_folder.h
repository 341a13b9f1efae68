// The folder of the last plain source path heard, in the request's form
// and in the host's. The card is walked folder by folder, so the next
// source is mostly in it, and only its name is then looked at. (The
// destinations of date folders may change folder with every file: they
// are looked at in full.)
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace qel::posix {

class RecentFolder {
 public:
  // How many units of `path` are this folder: its length where `path`
  // starts with it, else 0.
  // Inline, as every path is looked at so.
  std::size_t StartOf(std::u16string_view path) {
    const std::size_t units = request_.size();
    if (units == 0 || path.size() < units ||
        std::memcmp(path.data(), request_.data(), units * sizeof(char16_t)) != 0) {
      return 0;
    }
    return units;
  }
  // The folder in the host's form, and whether the request's holds a "\".
  const char16_t* Host() const { return host_.data(); }
  bool Backslash() const { return backslash_; }
  // After `path`, plain, was heard as `host` (its length) in full: its
  // folder becomes this one.
  void Heard(std::u16string_view path, const char16_t* host, bool backslash);

 private:
  std::u16string request_;
  std::u16string host_;
  bool backslash_ = false;
};

}  // namespace qel::posix
