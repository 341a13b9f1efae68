// Request paths in the form the host hears them (the public header's
// Linux paths as UTF-16), made only when a handler is to hear them.
#pragma once

#include <cstddef>
#include <forward_list>
#include <string>
#include <string_view>

#include "platform/posix/copy/request_pairs.h"

namespace qel::posix {

// Request paths as the host hears them, valid for as long as this lives.
// A plain path (nearly every one) is its text with "/" for "\", the text
// itself where it holds no "\"; any other goes the whole way through its
// Linux path, and text that names none is heard as the request gave it.
class HostForms {
 public:
  // `requestText` is NUL-terminated in the request.
  LPCWSTR Of(std::u16string_view requestText);
  // Ends the paths made so far, keeping the room of one block for the
  // next: a loop over the pairs, one at a time, then allocates nothing.
  void Forget();

 private:
  // A copy of `text` with its NUL that stays in place: a block is never
  // filled beyond the room it was made with.
  char16_t* Keep(std::u16string_view text);

  std::forward_list<std::u16string> blocks_;
};

// A pair's paths as the host hears them.
struct HostPaths {
  LPCWSTR source;
  LPCWSTR destination;
};

HostPaths HostPathsOf(const Pair& pair, HostForms& forms);

}  // namespace qel::posix
