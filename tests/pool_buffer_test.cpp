// The geometric pool buffer behind the whole-path outputs and scratch texts.
#include <cstdint>
#include <vector>

#include "base/pool_buffer.h"
#include "tests/support/bytes.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::BytesOf;

class PoolBufferTest : public PoolTest {
 protected:
  unsigned Allocations() const { return firmware.CallCount(host::Service::AllocatePool); }
};

TEST_F(PoolBufferTest, AppendsKeepTheContentsAndTheCapacityDoubles) {
  PoolBuffer Buffer = {nullptr, 0, 0, nullptr};
  std::vector<std::uint8_t> Expected;
  std::vector<UINTN> Capacities;
  for (std::uint8_t Index = 0; Index < 200; ++Index) {
    ASSERT_TRUE(PoolBufferAppend(&Buffer, &Index, 1));
    Expected.push_back(Index);
    // Records a capacity only when it changes: 64 at the first byte, 128 at the 65th, 256 at the
    // 129th.
    if (Capacities.empty() || Capacities.back() != Buffer.Capacity) Capacities.push_back(Buffer.Capacity);
  }
  EXPECT_EQ(Buffer.Size, 200u);
  EXPECT_EQ(BytesOf(Buffer.Bytes, Buffer.Size), Expected);
  EXPECT_EQ(Capacities, (std::vector<UINTN>{64, 128, 256}));
  EXPECT_EQ(Allocations(), 3u);
  // One live block after three allocations means each growth gave back the block it replaced.
  EXPECT_EQ(firmware.LiveBlocks(), 1u);
  // A reservation larger than double the capacity takes the size asked for.
  ASSERT_TRUE(PoolBufferReserve(&Buffer, 5000));
  // 256 doubled five times; 4096 would not hold 5000.
  EXPECT_EQ(Buffer.Capacity, 8192u);
  PoolBufferRelease(&Buffer);
  EXPECT_EQ(Buffer.Bytes, nullptr);
  EXPECT_EQ(Buffer.Capacity, 0u);
}

TEST_F(PoolBufferTest, StartsInTheCallersStorageAndNeverReleasesIt) {
  std::uint8_t Inline[8] = {};
  PoolBuffer Buffer = {Inline, 0, sizeof Inline, Inline};
  const std::uint8_t Bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Exactly fills the eight bytes, so a full buffer must not yet move to the pool.
  ASSERT_TRUE(PoolBufferAppend(&Buffer, Bytes, 8));
  EXPECT_EQ(Buffer.Bytes, Inline);
  EXPECT_EQ(Allocations(), 0u);
  // The ninth byte forces the move, which has to carry the first eight along.
  ASSERT_TRUE(PoolBufferAppend(&Buffer, Bytes + 8, 4));
  EXPECT_NE(Buffer.Bytes, Inline);
  EXPECT_EQ(BytesOf(Buffer.Bytes, Buffer.Size), BytesOf(Bytes, sizeof Bytes));
  PoolBufferRelease(&Buffer);
  // The fixture fails the test on a free of the caller's storage.
}

TEST_F(PoolBufferTest, AFailedGrowthLeavesTheBufferAsItWas) {
  PoolBuffer Buffer = {nullptr, 0, 0, nullptr};
  const std::uint8_t Bytes[3] = {7, 8, 9};
  ASSERT_TRUE(PoolBufferAppend(&Buffer, Bytes, 3));
  UINT8* const Before = Buffer.Bytes;
  firmware.FailOn(host::Service::AllocatePool);
  // 3 + 100 exceeds the capacity of 64, so this has to allocate.
  EXPECT_EQ(PoolBufferExtend(&Buffer, 100), nullptr);
  // Bytes holds only 3, so the append must fail before it reads its source.
  EXPECT_FALSE(PoolBufferAppend(&Buffer, Bytes, 100));
  EXPECT_EQ(Buffer.Bytes, Before);
  EXPECT_EQ(Buffer.Size, 3u);
  EXPECT_EQ(Buffer.Capacity, 64u);
  EXPECT_EQ(BytesOf(Buffer.Bytes, 3), BytesOf(Bytes, 3));
  // A size that would wrap around is refused before anything is allocated.
  const unsigned Calls = Allocations();
  EXPECT_FALSE(PoolBufferReserve(&Buffer, ~static_cast<UINTN>(0) - 1));
  // The unchanged count tells an early refusal from an allocation that was tried and failed.
  EXPECT_EQ(Allocations(), Calls);
  PoolBufferRelease(&Buffer);
}

}  // namespace
