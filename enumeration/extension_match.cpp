/*
 * Cuts the extension from a file name, brings it to bare upper case and looks it up in the list,
 * so "a.jpg" is sought as "JPG".
 */
#include "enumeration/extension_match.h"

#include <algorithm>

namespace qel {

namespace {
// The extension, dot included, must fit this many units with its NUL.
constexpr std::size_t kExtensionBufferUnits = 256;
}  // namespace

bool MatchesExtension(const WCHAR* fileName, const std::vector<WString>& extensions) {
  const WStringView name(fileName);
  const std::size_t dot = name.rfind(WIDE('.'));
  WString extension;
  if (dot != WStringView::npos) {
    // The count includes the dot: 254 units after it still pass, 255 do not.
    if (name.size() - dot >= kExtensionBufferUnits) return false;
    extension.assign(name.substr(dot));
  }
  TrimTrailing(extension, WIDE("."));
  TrimLeading(extension, WIDE("."));
  for (WCHAR& c : extension) {
    if (c >= WIDE('a') && c <= WIDE('z')) c = static_cast<WCHAR>(c - WIDE('a') + WIDE('A'));
  }
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace qel
