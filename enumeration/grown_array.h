// An array of plain items that grows by realloc, always followed by one
// zero item.
//
// A card's collected paths run to hundreds of megabytes. Grown by realloc,
// a large array is moved by remapping its pages where the C library can
// (glibc does, for blocks it maps), so it is neither copied nor held twice
// while it grows, and each of its pages is touched once. The zero item
// after the last makes an array of NUL-ended paths the shell's
// double-NUL-terminated list as it stands.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace qel {

template <typename Item>
class GrownArray {
  static_assert(std::is_trivially_copyable_v<Item>, "items are moved as bytes");

 public:
  GrownArray() = default;
  GrownArray(const GrownArray&) = delete;
  GrownArray& operator=(const GrownArray&) = delete;
  ~GrownArray() { std::free(items_); }

  // Appends `count` items; throws std::bad_alloc when there is no room.
  void Append(const Item* items, std::size_t count) {
    MakeRoom(count);
    std::memcpy(items_ + size_, items, count * sizeof(Item));
    size_ += count;
    items_[size_] = Item{};
  }
  void Append(const Item& item) { Append(&item, 1); }
  // Drops the items from `size` on (no more than there are).
  void TruncateTo(std::size_t size) {
    if (size >= size_) return;
    size_ = size;
    items_[size_] = Item{};
  }
  // Empties the array and gives its memory back.
  void Clear() { GrownArray().Swap(*this); }

  // Null while nothing was appended.
  const Item* data() const { return items_; }
  std::size_t size() const { return size_; }

 private:
  void MakeRoom(std::size_t count) {
    // The zero item after the last needs room too.
    if (count < capacity_ - size_) return;
    constexpr std::size_t kMost = static_cast<std::size_t>(-1) / sizeof(Item) / 2;
    if (count >= kMost - size_) throw std::bad_alloc();
    std::size_t capacity = capacity_ < 64 ? 64 : capacity_ + capacity_ / 2;
    if (capacity <= size_ + count) capacity = size_ + count + 1;
    void* grown = std::realloc(items_, capacity * sizeof(Item));
    if (grown == nullptr) throw std::bad_alloc();
    items_ = static_cast<Item*>(grown);
    capacity_ = capacity;
  }
  void Swap(GrownArray& other) noexcept {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  Item* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace qel
