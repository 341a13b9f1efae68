// A real folder tree on disk for a test, removed when the test ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wide_text.h"

namespace qel::test {

// UTF-8 form of a library text, for messages and comparisons.
std::string Utf8(WStringView text);
// Library text from UTF-8.
WString Wide(std::string_view utf8);

// A FILETIME from a UTC calendar time.
FILETIME UtcFileTime(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);

class TempTree {
 public:
  TempTree();
  // Uses the existing folder `root` (a drive root, say) and empties it at the end.
  explicit TempTree(WString root);
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The folder as the library names it; no trailing separator.
  const WString& root() const { return root_; }
  // root + separator + `relative`, where `relative` may use "/" or "\".
  WString Path(WStringView relative) const;

  void AddFolder(WStringView relative) const;
  // Makes the file with its missing folders.
  void AddFile(WStringView relative, std::string_view content = {},
               std::optional<FILETIME> lastWrite = std::nullopt) const;
  void SetLastWriteTime(WStringView relative, FILETIME lastWrite) const;
  bool Exists(WStringView relative) const;
  std::string Read(WStringView relative) const;
  FILETIME LastWriteTime(WStringView relative) const;
  // Names of the entries of a folder ("" for the root), sorted.
  std::vector<WString> List(WStringView relative = {}) const;

 private:
  void WriteFileContent(WStringView relative, std::string_view content) const;

  WString root_;
  bool ownsRoot_ = true;
};

// The folder the tests use as a card's drive root: under Wine the drive K:
// that the test prefix maps to a folder of the build (a volume query needs
// a real root there); natively a new temporary folder.
std::unique_ptr<TempTree> MakeCardVolume();

}  // namespace qel::test
