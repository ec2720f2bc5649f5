// Growable text: the count and capacity after each append, growth only when
// the expansion and its terminator do not fit, and what a lost append leaves.
#include <string>

#include "devpath/core/number.h"
#include "print/text_accumulator.h"
#include "tests/support/accumulator.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::HeldText;
using test_support::ReleaseText;

using TextAccumulatorTest = PoolTest;

struct AppendStep {
  const char16_t* Format;
  UINT64 First;
  UINT64 Second;
  UINTN Count;
  UINTN Capacity;
  bool Grows;
};

// From an empty accumulator: the first append allocates 2 x 0 + 4 x 13 + 4
// bytes; appends that fit, the one that fills the buffer exactly and an empty
// one do not reallocate; the next character does.
TEST_F(TextAccumulatorTest, CountAndCapacityAfterEachAppend) {
  const AppendStep steps[] = {
      {u"Pci(0x%x,0x%x)", 0x1F, 0x2, 13, 56, true},
      {u",", 0, 0, 14, 56, false},
      {u"Sata(0x%x,0x%x,0x%x)", 1, 0xFFFF, 34, 112, true},
      {u"/", 0, 0, 35, 112, false},
      {u"%20d", 7, 0, 55, 112, false},  // (35 + 20 + 1) x 2 = 112: exactly full
      {u"", 0, 0, 55, 112, false},
      {u"%c", u'Z', 0, 56, 118, true},  // 2 x 55 + 4 x 1 + 4
  };
  TextAccumulator text{};
  std::u16string expected;
  const std::u16string pieces[] = {u"Pci(0x1F,0x2)", u",", u"Sata(0x1,0xFFFF,0x0)", u"/",
                                   std::u16string(19, u' ') + u"7", u"", u"Z"};
  for (std::size_t index = 0; index < std::size(steps); ++index) {
    const AppendStep& step = steps[index];
    SCOPED_TRACE(index);
    const std::size_t allocations = firmware.TotalAllocations();
    CHAR16* result = AppendFormatted(&text, RuntimeFormat(step.Format), step.First, step.Second);
    expected += pieces[index];
    EXPECT_EQ(result, text.Str);
    EXPECT_EQ(text.Count, step.Count);
    EXPECT_EQ(text.Capacity, step.Capacity);
    EXPECT_EQ(firmware.TotalAllocations() - allocations, step.Grows ? 1u : 0u);
    EXPECT_EQ(firmware.LiveBlocks(), 1u);
    EXPECT_FALSE(text.Failed);
    EXPECT_EQ(HeldText(text), expected);
    EXPECT_EQ(text.Str[text.Count], 0);
  }
  ReleaseText(text);
}

TEST_F(TextAccumulatorTest, EmptyExpansionOnAnEmptyAccumulatorAllocatesATerminator) {
  TextAccumulator text{};
  AppendFormatted(&text, u"%a", "");
  ASSERT_NE(text.Str, nullptr);
  EXPECT_EQ(text.Count, 0u);
  EXPECT_EQ(text.Capacity, 4u);
  EXPECT_EQ(text.Str[0], 0);
  ReleaseText(text);
}

// A growth that cannot allocate keeps the text, count and capacity it had,
// marks the accumulator, and every later append leaves it alone, even one
// that would fit without growing.
TEST_F(TextAccumulatorTest, FailedGrowthKeepsTheTextAndStopsLaterAppends) {
  struct FailureCase {
    unsigned FailingAllocation;
    std::u16string Kept;
    UINTN Capacity;
  };
  const FailureCase cases[] = {
      {1, u"", 0},
      {2, u"Pci(0x1F,0x2)", 56},
  };
  for (const FailureCase& row : cases) {
    SCOPED_TRACE(row.FailingAllocation);
    firmware.FailOn(host::Service::AllocatePool, row.FailingAllocation);
    TextAccumulator text{};
    AppendFormatted(&text, u"Pci(0x%x,0x%x)", 0x1F, 0x2);
    AppendFormatted(&text, u"/%s", std::u16string(40, u'x').c_str());
    firmware.ClearFaults();
    EXPECT_TRUE(text.Failed);
    EXPECT_EQ(HeldText(text), row.Kept);
    EXPECT_EQ(text.Count, row.Kept.size());
    EXPECT_EQ(text.Capacity, row.Capacity);
    if (text.Str != nullptr) {
      EXPECT_EQ(text.Str[text.Count], 0);
    }

    const std::size_t allocations = firmware.TotalAllocations();
    AppendFormatted(&text, u",");
    AppendFormatted(&text, u"%s", std::u16string(100, u'y').c_str());
    EXPECT_EQ(firmware.TotalAllocations(), allocations);
    EXPECT_EQ(HeldText(text), row.Kept);
    EXPECT_EQ(text.Capacity, row.Capacity);
    ReleaseText(text);
  }
}

// An expansion whose terminator would not fit in the longest buffer the
// engine accepts is refused, not counted; a format the engine refuses is a
// lost append as well.
TEST_F(TextAccumulatorTest, ExpansionsTheEngineRefusesMarkTheAccumulator) {
  TextAccumulator text{};
  AppendFormatted(&text, u"ab");
  AppendFormatted(&text, u"%*a", MaxTextLength, "");
  EXPECT_TRUE(text.Failed);
  EXPECT_EQ(text.Count, 2u);
  EXPECT_EQ(text.Capacity, 12u);
  EXPECT_EQ(HeldText(text), u"ab");
  ReleaseText(text);

  AppendFormatted(&text, RuntimeFormat<CHAR16>(nullptr));
  EXPECT_TRUE(text.Failed);
  EXPECT_EQ(text.Str, nullptr);

  text = TextAccumulator{};
  const std::u16string tooLong(MaxTextLength + 1, u'x');
  AppendFormatted(&text, RuntimeFormat(tooLong.c_str()));
  EXPECT_TRUE(text.Failed);
  EXPECT_EQ(text.Str, nullptr);
}

// The writing pass is offered the expansion's own room, so neither a long
// expansion (whose growth leaves more than the engine's limit free) nor a
// long text already held keeps it from being written.
TEST_F(TextAccumulatorTest, LongExpansionsAreWrittenWhateverTheRoomLeft) {
  TextAccumulator text{};
  const UINTN longest = MaxTextLength - 1;
  AppendFormatted(&text, u"%*a", 600000, "");
  EXPECT_EQ(text.Count, 600000u);
  EXPECT_EQ(text.Capacity, 4u * 600000 + 4);  // 1200002 characters, above the engine's limit
  AppendFormatted(&text, u"%-*c", longest, u'<');
  EXPECT_EQ(text.Capacity, 2u * 600000 + 4u * longest + 4);
  AppendFormatted(&text, u"%c", u'>');  // fits; the room left is above the engine's limit
  EXPECT_EQ(text.Capacity, 2u * 600000 + 4u * longest + 4);
  ASSERT_FALSE(text.Failed);
  EXPECT_EQ(text.Count, 600000 + longest + 1);
  EXPECT_EQ(text.Str[599999], u' ');
  EXPECT_EQ(text.Str[600000], u'<');
  EXPECT_EQ(text.Str[600001], u' ');
  EXPECT_EQ(text.Str[text.Count - 1], u'>');
  EXPECT_EQ(text.Str[text.Count], 0);
  ReleaseText(text);
}

}  // namespace
