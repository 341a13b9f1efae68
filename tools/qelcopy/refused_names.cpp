/*
 * Finds the characters in a name that certain drives refuse and joins them into a phrase for a
 * message.
 */
#include "refused_names.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qelcopy {

namespace {

// Where char is signed, the bytes of a UTF-8 letter are negative; without the cast they would pass
// for control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool IsRefused(char c) {
  return IsControl(c) || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos;
}

// One refused character as a message shows it: a control character would
// act on the terminal instead.
std::string Shown(char c) {
  return IsControl(c) ? std::string("a control character") : "'" + std::string(1, c) + "'";
}

}  // namespace

std::string RefusedCharacters(std::string_view name) {
  std::vector<std::string> found;
  for (const char c : name) {
    if (!IsRefused(c)) continue;
    std::string shown = Shown(c);
    // Compared as shown, not as bytes, so a tab and a newline together are listed as one "a
    // control character".
    if (std::find(found.begin(), found.end(), shown) == found.end()) {
      found.push_back(std::move(shown));
    }
  }
  std::string list;
  for (std::size_t i = 0; i < found.size(); ++i) {
    // Of three entries, the second follows a comma and the third "and"; of two, the second follows
    // "and".
    if (i > 0) list += i + 1 == found.size() ? " and " : ", ";
    list += found[i];
  }
  return list;
}

bool OutsideAscii(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace qelcopy
