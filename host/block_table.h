// Live pool blocks and their sizes: an open-addressing hash table with
// linear probing, so that tracking a block allocates nothing of its own.
// Every pool call of the library looks its block up here.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace host {

class BlockTable {
 public:
  void Insert(void* block, std::size_t size);
  // Removes a live block; false when the block is not live.
  bool Erase(void* block);
  std::size_t Count() const { return count_; }
  // The live blocks and their sizes, in address order.
  std::vector<std::pair<void*, std::size_t>> Blocks() const;

 private:
  struct Slot {
    void* block = nullptr;
    std::size_t size = 0;
  };
  std::size_t Home(const void* block) const;
  std::size_t Next(std::size_t index) const { return (index + 1) & (slots_.size() - 1); }
  void Grow();

  std::vector<Slot> slots_ = std::vector<Slot>(64);  // a power of two, at most half full
  unsigned shift_ = 58;                              // 64 minus log2 of the slot count
  std::size_t count_ = 0;
};

}  // namespace host
