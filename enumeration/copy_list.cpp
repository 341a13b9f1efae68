/*
 * Keeps the collected files in three arrays that run in step: two texts of joined paths and one
 * record per file with its size and path lengths. Add appends to all three, and an Iterator finds
 * each path again by adding up the lengths before it. Nothing stores where a path starts, so a
 * file is reached only by walking from begin().
 */
#include "enumeration/copy_list.h"

#include <limits>
#include <stdexcept>

namespace qel {

namespace {

constexpr WCHAR kEmptyList[2] = {0, 0};

std::uint32_t LengthOf(WStringView path) {
  if (path.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("path too long for a copy request");
  }
  return static_cast<std::uint32_t>(path.size());
}

// `path` and the NUL that ends it.
void AppendPath(GrownArray<WCHAR>& list, WStringView path) {
  list.Append(path.data(), path.size());
  list.Append(WCHAR{0});
}

}  // namespace

CopyEntry CopyList::Iterator::operator*() const {
  return CopyEntry{WStringView(source_, pair_->sourceLength),
                   WStringView(destination_, pair_->destinationLength), pair_->sourceSize};
}

CopyList::Iterator& CopyList::Iterator::operator++() {
  // The lengths leave out the NUL, so a path of 5 units puts the next one 6 units on.
  source_ += pair_->sourceLength + 1;
  destination_ += pair_->destinationLength + 1;
  ++pair_;
  return *this;
}

void CopyList::Add(WStringView sourcePath, WStringView destinationPath, std::uint64_t bytes) {
  // Both lengths are checked before anything is appended, so a path too long throws with the list
  // unchanged.
  const KnownCopyPair pair{bytes, LengthOf(sourcePath), LengthOf(destinationPath)};
  const std::size_t sourceUnits = sources_.size();
  const std::size_t destinationUnits = destinations_.size();
  try {
    AppendPath(sources_, sourcePath);
    AppendPath(destinations_, destinationPath);
    pairs_.Append(pair);
  } catch (...) {
    // A file is in all three or in none.
    sources_.TruncateTo(sourceUnits);
    destinations_.TruncateTo(destinationUnits);
    throw;
  }
}

void CopyList::Clear() {
  sources_.Clear();
  destinations_.Clear();
  pairs_.Clear();
}

CopyList::Iterator CopyList::begin() const {
  return Iterator(pairs_.data(), sources_.data(), destinations_.data());
}

CopyList::Iterator CopyList::end() const {
  // Iterators compare by their pair alone, so the end needs no text positions.
  return Iterator(pairs_.data() + pairs_.size(), nullptr, nullptr);
}

const WCHAR* CopyList::sources() const { return empty() ? kEmptyList : sources_.data(); }

const WCHAR* CopyList::destinations() const {
  return empty() ? kEmptyList : destinations_.data();
}

}  // namespace qel
