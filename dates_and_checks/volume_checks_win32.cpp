// Windows: a destination's volume is asked at its drive or share root.
#include "dates_and_checks/volume_checks.h"

namespace qel {

namespace {

constexpr WCHAR kBackslash = WIDE('\\');

// "\\server\share\anything" cut after the backslash that ends the share
// name, then trimmed of backslashes and given exactly one.
bool ShareRootOf(WString text, WString& root) {
  const std::size_t server = text.find(kBackslash, 2);
  if (server != WString::npos && server + 1 < text.size()) {
    const std::size_t share = text.find(kBackslash, server + 1);
    if (share != WString::npos) text.erase(share + 1);
  }
  TrimTrailing(text, WIDE("\\"));
  if (text.size() < 2) return false;
  root = text + kBackslash;
  return true;
}

}  // namespace

bool VolumeRootOf(const WCHAR* path, WString& root) {
  if (path == nullptr) return false;
  const WString text(path);
  if (text.size() < 2) return false;
  if (text[0] == kBackslash && text[1] == kBackslash) return ShareRootOf(text, root);
  // A drive path's root is its drive and one backslash; without a drive
  // (a relative path, or one that begins with a single backslash) the
  // query is made with the empty text.
  root = text[1] == WIDE(':') ? text.substr(0, 2) + kBackslash : WString();
  return true;
}

bool CheckVolume(const WCHAR* path) {
  WString root;
  return VolumeRootOf(path, root) && VolumeAnswers(root);
}

}  // namespace qel
