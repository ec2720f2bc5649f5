#include "host/block_table.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace host {

std::size_t BlockTable::Home(const void* block) const {
  // Fibonacci hashing: the top bits of the address times 2^64 / phi.
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(block) * 0x9E3779B97F4A7C15ull) >> shift_);
}

void BlockTable::Insert(void* block, std::size_t size) {
  if (2 * (count_ + 1) > slots_.size()) Grow();
  std::size_t index = Home(block);
  while (slots_[index].block != nullptr) index = Next(index);
  slots_[index] = {block, size};
  ++count_;
}

bool BlockTable::Erase(void* block) {
  std::size_t index = Home(block);
  while (slots_[index].block != block) {
    if (slots_[index].block == nullptr) return false;
    index = Next(index);
  }
  // Backward-shift deletion: each later block of the run whose home does not
  // lie after the hole moves into it, so that no probe stops short.
  for (std::size_t later = Next(index); slots_[later].block != nullptr; later = Next(later)) {
    const std::size_t home = Home(slots_[later].block);
    const bool home_after_hole = index <= later ? (home > index && home <= later) : (home > index || home <= later);
    if (!home_after_hole) {
      slots_[index] = slots_[later];
      index = later;
    }
  }
  slots_[index] = {};
  --count_;
  return true;
}

void BlockTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  --shift_;
  count_ = 0;
  for (const Slot& slot : old) {
    if (slot.block != nullptr) Insert(slot.block, slot.size);
  }
}

std::vector<std::pair<void*, std::size_t>> BlockTable::Blocks() const {
  std::vector<std::pair<void*, std::size_t>> blocks;
  for (const Slot& slot : slots_) {
    if (slot.block != nullptr) blocks.emplace_back(slot.block, slot.size);
  }
  std::sort(blocks.begin(), blocks.end(),
            [](const auto& left, const auto& right) { return std::less<void*>()(left.first, right.first); });
  return blocks;
}

}  // namespace host
