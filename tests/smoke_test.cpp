/*
 * Allocates one 16-byte pool block, checks the live count, then frees it.
 */
#include "base/memory.h"
#include "tests/support/pool_fixture.h"

using PoolSmoke = PoolTest;

TEST_F(PoolSmoke, AllocatesAndFreesThroughTheStandIn) {
  void* block = PoolAllocate(16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(firmware.LiveBlocks(), 1u);
  PoolFree(block);
}
