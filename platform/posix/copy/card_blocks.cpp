/*
 * Packs pieces into the current block until one does not fit, then rewinds that block if no writer
 * holds it, else moves to a free one or allocates another; Drop refills the free list.
 */
#include "platform/posix/copy/card_blocks.h"

#include <algorithm>

#include "platform/posix/copy/content_hash.h"

namespace qel::posix {

CardBlocks::CardBlocks(std::size_t budget) : budget_(std::max<std::size_t>(budget, 1)) {
  // So that a writer that drops a block never allocates.
  free_.reserve(budget_);
  all_.reserve(budget_);
}

bool CardBlocks::HasRoom(std::size_t wanted) const {
  return Fits(wanted) || !free_.empty() || all_.size() < budget_ ||
         (current_ != nullptr && current_->holders == 0);
}

char* CardBlocks::Take(std::size_t wanted) {
  if (!Fits(wanted)) {
    if (current_ == nullptr || current_->holders > 0) {
      Block* next;
      if (!free_.empty()) {
        next = free_.back();
        free_.pop_back();
      } else {
        all_.push_back(std::make_unique<Block>());
        all_.back()->bytes.resize(kVerifiedBlockBytes);
        next = all_.back().get();
      }
      current_ = next;
    }
    current_->used = 0;
  }
  char* room = current_->bytes.data() + current_->used;
  current_->used += wanted;
  return room;
}

void CardBlocks::Drop(Block* block) {
  // The current block stays off the free list: Take rewinds it in place, and listing it too could
  // hand the same memory out twice.
  if (--block->holders == 0 && block != current_) free_.push_back(block);
}

}  // namespace qel::posix
