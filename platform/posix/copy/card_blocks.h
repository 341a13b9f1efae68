// The card's bytes in flight between the one read of each card file and
// the writers of its destinations (drive_writers.h): a fixed budget of
// blocks, so that a slow drive holds the reader back rather than taking
// memory without end.
//
// A block of kVerifiedBlockBytes holds the card's bytes of one large file
// or of several small ones in a row, each piece handed to every writer
// that takes it; a block goes back to the budget once no writer holds a
// piece of it and the reader has moved on. Not synchronised: its owner
// holds a lock around each call.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace qel::posix {

class CardBlocks {
 public:
  struct Block {
    std::vector<char> bytes;
    std::size_t used = 0;    // from the start, by the reader
    unsigned holders = 0;    // writers yet to write a piece of it
  };

  // At most `budget` blocks, one at least.
  explicit CardBlocks(std::size_t budget);

  // Whether Take(wanted) needs no block that a writer holds.
  bool HasRoom(std::size_t wanted) const;
  // Room for the next `wanted` bytes (at most a block's), in the current
  // block or a new one. Only where HasRoom(wanted).
  char* Take(std::size_t wanted);
  // The block that the latest Take's room lies in.
  Block* current() const { return current_; }

  void Hold(Block* block, unsigned writers) { block->holders += writers; }
  // A writer has written its piece of `block`.
  void Drop(Block* block);

 private:
  bool Fits(std::size_t wanted) const {
    return current_ != nullptr && current_->bytes.size() - current_->used >= wanted;
  }

  const std::size_t budget_;  // in blocks
  std::vector<std::unique_ptr<Block>> all_;
  std::vector<Block*> free_;
  Block* current_ = nullptr;
};

}  // namespace qel::posix
