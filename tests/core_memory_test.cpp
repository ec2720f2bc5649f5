// Node construction, the raw memory primitives and the pool helpers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/field.h"
#include "base/memory.h"
#include "devpath/core/node.h"
#include "tests/support/bytes.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::BytesOf;

// Every allocation goes through the stand-in's AllocatePool, but this spy sits
// in front of it: it records the pool type asked for and fills each new block
// with a pattern, so that a missing zero fill shows.
constexpr std::uint8_t Poison = 0xA5;
EFI_ALLOCATE_POOL StandInAllocatePool = nullptr;
EFI_MEMORY_TYPE LastPoolType = EfiReservedMemoryType;

EFI_STATUS EFIAPI PoisoningAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, void** Buffer) {
  LastPoolType = Type;
  const EFI_STATUS Status = StandInAllocatePool(Type, Size, Buffer);
  if (!EFI_ERROR(Status)) std::memset(*Buffer, Poison, Size);
  return Status;
}

class CoreMemory : public PoolTest {
 protected:
  void SetUp() override {
    StandInAllocatePool = firmware.BootServices()->AllocatePool;
    firmware.BootServices()->AllocatePool = PoisoningAllocatePool;
    LastPoolType = EfiReservedMemoryType;
  }
  void TearDown() override {
    firmware.BootServices()->AllocatePool = StandInAllocatePool;
    PoolTest::TearDown();
  }
  unsigned Allocations() const { return firmware.CallCount(host::Service::AllocatePool); }
};

TEST(CoreField, ReadsAndWritesLittleEndianAtAnOddAddress) {
  std::uint8_t Buffer[1 + 16 + 1] = {};
  std::uint8_t* Field = Buffer + 1;
  WriteUint16(Field, 0x1234);
  EXPECT_EQ(BytesOf(Field, 2), (std::vector<std::uint8_t>{0x34, 0x12}));
  EXPECT_EQ(ReadUint16(Field), 0x1234);
  WriteUint32(Field, 0x89ABCDEF);
  EXPECT_EQ(BytesOf(Field, 4), (std::vector<std::uint8_t>{0xEF, 0xCD, 0xAB, 0x89}));
  EXPECT_EQ(ReadUint32(Field), 0x89ABCDEFu);
  WriteUint64(Field, 0x0123456789ABCDEFull);
  EXPECT_EQ(BytesOf(Field, 8), (std::vector<std::uint8_t>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
  EXPECT_EQ(ReadUint64(Field), 0x0123456789ABCDEFull);
  WriteUint64BigEndian(Field, 0x0123456789ABCDEFull);
  EXPECT_EQ(BytesOf(Field, 8), (std::vector<std::uint8_t>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
  const EFI_GUID Guid = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  WriteGuid(Field, Guid);
  EXPECT_EQ(BytesOf(Field, 16), (std::vector<std::uint8_t>{0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD, 0x01, 0x23,
                                                           0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
  EXPECT_TRUE(SameGuid(ReadGuid(Field), Guid));
  // Nothing around the field was touched.
  EXPECT_EQ(Buffer[0], 0);
  EXPECT_EQ(Buffer[17], 0);
}

// GUIDs compare as two words at run time and field by field in constant
// expressions: both see a change in any one byte, and nothing else.
TEST_F(CoreMemory, SameGuidSeesEveryByte) {
  constexpr EFI_GUID Guid = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  static_assert(SameGuid(Guid, Guid));
  static_assert(
      !SameGuid(Guid, EFI_GUID{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEE}}));
  EXPECT_TRUE(SameGuid(Guid, Guid));
  for (std::size_t Byte = 0; Byte < sizeof(EFI_GUID); ++Byte) {
    for (const UINT8 Flip : {0x01, 0x80}) {
      EFI_GUID Other = Guid;
      reinterpret_cast<UINT8*>(&Other)[Byte] ^= Flip;
      EXPECT_FALSE(SameGuid(Guid, Other)) << "byte " << Byte;
      EXPECT_FALSE(SameGuid(Other, Guid)) << "byte " << Byte;
    }
  }
}

TEST_F(CoreMemory, EndOfPathNodeIsSevenFFourZero) {
  EXPECT_EQ(BytesOf(&EndOfPathNode, 4), (std::vector<std::uint8_t>{0x7F, 0xFF, 0x04, 0x00}));
}

TEST_F(CoreMemory, NewDeviceNodeRefusesLengthsBelowTheHeader) {
  for (UINT16 Length : {0, 1, 3}) {
    SCOPED_TRACE(Length);
    EXPECT_EQ(NewDeviceNode(1, 1, Length), nullptr);
  }
  EXPECT_EQ(Allocations(), 0u);
}

TEST_F(CoreMemory, NewDeviceNodeSetsTheHeaderAndZeroesTheBody) {
  struct Case {
    UINT8 Type, SubType;
    UINT16 Length;
    std::vector<std::uint8_t> Header;
  };
  const Case Cases[] = {
      {0x7F, 0xFF, 4, {0x7F, 0xFF, 0x04, 0x00}},
      {0x01, 0x01, 24, {0x01, 0x01, 0x18, 0x00}},
      {0x03, 0x0A, 0x1234, {0x03, 0x0A, 0x34, 0x12}},
  };
  for (const Case& Row : Cases) {
    SCOPED_TRACE(Row.Length);
    EFI_DEVICE_PATH_PROTOCOL* Node = NewDeviceNode(Row.Type, Row.SubType, Row.Length);
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(LastPoolType, EfiBootServicesData);
    EXPECT_EQ(BytesOf(Node, 4), Row.Header);
    EXPECT_EQ(NodeLength(Node), Row.Length);
    EXPECT_EQ(BytesOf(NodeBytes(Node) + 4, Row.Length - 4u), std::vector<std::uint8_t>(Row.Length - 4u, 0));
    PoolFree(Node);
  }
}

TEST_F(CoreMemory, AllocatorsGiveNullWhenThePoolIsExhausted) {
  firmware.FailOn(host::Service::AllocatePool);
  const std::uint8_t Source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(PoolAllocate(8), nullptr);
  EXPECT_EQ(PoolAllocateCopy(8, Source), nullptr);
  EXPECT_EQ(PoolReallocate(0, 8, nullptr), nullptr);
  EXPECT_EQ(NewDeviceNode(1, 1, 8), nullptr);
}

TEST_F(CoreMemory, PoolAllocateAsksForBootServicesDataOfTheSizeGiven) {
  void* Buffer = PoolAllocate(13);
  ASSERT_NE(Buffer, nullptr);
  EXPECT_EQ(LastPoolType, EfiBootServicesData);
  EXPECT_EQ(firmware.LiveBytes(), 13u);
  PoolFree(Buffer);
}

TEST_F(CoreMemory, PoolAllocateCopyCopiesAndReadsNothingForSizeZero) {
  const std::uint8_t Source[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  void* Copy = PoolAllocateCopy(sizeof Source, Source);
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(BytesOf(Copy, sizeof Source), BytesOf(Source, sizeof Source));
  PoolFree(Copy);
  // A null source would fault if it were read.
  void* Empty = PoolAllocateCopy(0, nullptr);
  ASSERT_NE(Empty, nullptr);
  PoolFree(Empty);
}

TEST_F(CoreMemory, PoolReallocateKeepsTheSmallerSizeAndZeroesTheTail) {
  struct Case {
    UINTN OldSize, NewSize;
    std::vector<std::uint8_t> Expected;
  };
  const Case Cases[] = {
      {0, 5, {0, 0, 0, 0, 0}},  // no old buffer: a zero-filled fresh one
      {8, 4, {1, 2, 3, 4}},
      {4, 8, {1, 2, 3, 4, 0, 0, 0, 0}},
      {8, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  const std::uint8_t Contents[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const Case& Row : Cases) {
    SCOPED_TRACE(testing::Message() << Row.OldSize << " -> " << Row.NewSize);
    void* Old = Row.OldSize == 0 ? nullptr : PoolAllocateCopy(Row.OldSize, Contents);
    void* New = PoolReallocate(Row.OldSize, Row.NewSize, Old);
    ASSERT_NE(New, nullptr);
    EXPECT_EQ(BytesOf(New, Row.NewSize), Row.Expected);
    // The old buffer was released: only the new one is live.
    EXPECT_EQ(firmware.LiveBlocks(), 1u);
    EXPECT_EQ(firmware.LiveBytes(), Row.NewSize);
    PoolFree(New);
  }
}

TEST_F(CoreMemory, FailedPoolReallocateLeavesTheOldBufferOwnedAndUntouched) {
  const std::uint8_t Contents[6] = {6, 5, 4, 3, 2, 1};
  void* Old = PoolAllocateCopy(sizeof Contents, Contents);
  ASSERT_NE(Old, nullptr);
  firmware.FailOn(host::Service::AllocatePool, 1);
  EXPECT_EQ(PoolReallocate(sizeof Contents, 64, Old), nullptr);
  EXPECT_EQ(firmware.CallCount(host::Service::FreePool), 0u);
  EXPECT_EQ(firmware.LiveBlocks(), 1u);
  EXPECT_EQ(BytesOf(Old, sizeof Contents), BytesOf(Contents, sizeof Contents));
  PoolFree(Old);
}

// One buffer of distinct bytes; the copy goes from offset Source to offset
// Destination within it. memmove is the reference, guard bytes included.
struct CopyCase {
  std::size_t Destination, Source, Count;
};

TEST(CoreCopyBytes, MatchesAnOverlapSafeMoveInBothDirections) {
  const CopyCase Cases[] = {
      // Disjoint, counts around one word.
      {40, 3, 7},
      {40, 3, 8},
      {40, 3, 9},
      {3, 40, 17},
      // Destination above the source inside it: backward copy.
      {4, 3, 10},
      {4, 3, 7},
      {4, 3, 8},
      {4, 3, 9},
      {10, 3, 9},
      {11, 3, 9},
      {5, 3, 24},
      // Destination below the source: forward copy, words included.
      {2, 3, 10},
      {2, 3, 7},
      {2, 3, 8},
      {2, 3, 9},
      {3, 10, 9},
      {3, 11, 9},
      {3, 12, 9},
      {1, 3, 24},
      // Destination just past the last source byte.
      {12, 3, 9},
  };
  // Every tail after the words (0 to 7 bytes) with the source ahead by 1,
  // 2, 3 and 5 bytes, and apart.
  std::vector<CopyCase> Sweep(std::begin(Cases), std::end(Cases));
  for (std::size_t Count = 1; Count <= 24; ++Count) {
    for (const std::size_t Ahead : {1, 2, 3, 5, 30}) Sweep.push_back({2, 2 + Ahead, Count});
  }
  for (const CopyCase& Row : Sweep) {
    SCOPED_TRACE(testing::Message() << "to " << Row.Destination << " from " << Row.Source << " count " << Row.Count);
    std::uint8_t Actual[64];
    for (std::size_t Index = 0; Index < sizeof Actual; ++Index) Actual[Index] = static_cast<std::uint8_t>(Index + 1);
    std::uint8_t Expected[64];
    std::memcpy(Expected, Actual, sizeof Actual);
    std::memmove(Expected + Row.Destination, Expected + Row.Source, Row.Count);
    EXPECT_EQ(CopyBytes(Actual + Row.Destination, Actual + Row.Source, Row.Count), Actual + Row.Destination);
    EXPECT_EQ(BytesOf(Actual, sizeof Actual), BytesOf(Expected, sizeof Expected));
  }
}

TEST(CoreCopyBytes, CountZeroChangesNothing) {
  std::uint8_t Buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(CopyBytes(Buffer + 1, Buffer, 0), Buffer + 1);
  EXPECT_EQ(BytesOf(Buffer, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// ZeroBytes, and the node zero fill (at least a header's four bytes) over
// every count of its overlapping stores and past them.
TEST(CoreZeroBytes, ClearsExactlyTheCountAtAnyAlignment) {
  std::vector<std::size_t> NodeCounts;
  for (std::size_t Count = 4; Count <= 72; ++Count) NodeCounts.push_back(Count);
  for (std::size_t Count : NodeCounts) {
    for (std::size_t Start : {0, 1, 5}) {
      SCOPED_TRACE(testing::Message() << "node count " << Count << " at " << Start);
      std::vector<std::uint8_t> Buffer(Start + Count + 8, 0xEE);
      ZeroNodeBytes(Buffer.data() + Start, Count);
      std::vector<std::uint8_t> Expected(Buffer.size(), 0xEE);
      std::fill(Expected.begin() + static_cast<std::ptrdiff_t>(Start),
                Expected.begin() + static_cast<std::ptrdiff_t>(Start + Count), 0);
      EXPECT_EQ(Buffer, Expected);
    }
  }
  for (std::size_t Count : {0, 1, 7, 8, 9, 16, 17}) {
    for (std::size_t Start : {0, 1, 5}) {
      SCOPED_TRACE(testing::Message() << "count " << Count << " at " << Start);
      std::vector<std::uint8_t> Buffer(Start + Count + 8, 0xEE);
      EXPECT_EQ(ZeroBytes(Buffer.data() + Start, Count), Buffer.data() + Start);
      std::vector<std::uint8_t> Expected(Buffer.size(), 0xEE);
      std::fill(Expected.begin() + static_cast<std::ptrdiff_t>(Start),
                Expected.begin() + static_cast<std::ptrdiff_t>(Start + Count), 0);
      EXPECT_EQ(Buffer, Expected);
    }
  }
}

}  // namespace
