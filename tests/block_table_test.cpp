// The firmware stand-in's table of live pool blocks, against a plain set:
// blocks inserted and erased in a random order, so that probe runs wrap
// around the table, grow it and are cut by erasures.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "host/firmware.h"

namespace {

TEST(BlockTable, AgreesWithAMapThroughInsertsAndErasures) {
  host::BlockTable table;
  std::map<void*, std::size_t> expected;
  std::mt19937_64 random(7);
  // Addresses 16 bytes apart, as the allocator hands them out, drawn from a
  // small range so that erasures hit live blocks and free ones alike.
  auto address = [&] { return reinterpret_cast<void*>(std::uintptr_t{0x10000} + 16 * (random() % 3000)); };
  for (int step = 0; step < 200000; ++step) {
    void* block = address();
    if (random() % 2 == 0 && expected.count(block) == 0) {
      table.Insert(block, step);
      expected[block] = step;
    } else {
      ASSERT_EQ(table.Erase(block), expected.erase(block) == 1) << "step " << step;
    }
    ASSERT_EQ(table.Count(), expected.size());
  }
  const auto blocks = table.Blocks();
  ASSERT_EQ(blocks.size(), expected.size());
  auto next = expected.begin();
  for (const auto& [block, size] : blocks) {
    EXPECT_EQ(block, next->first);
    EXPECT_EQ(size, next->second);
    ++next;
  }
}

}  // namespace
