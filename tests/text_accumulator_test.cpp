// Growable text: the count and capacity after each append, growth only when
// the expansion and its terminator do not fit, and what a lost append leaves.
#include <algorithm>
#include <string>
#include <vector>

#include "devpath/core/number.h"
#include "print/text_accumulator.h"
#include "print/text_writer.h"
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
  const std::u16string pieces[] = {
      u"Pci(0x1F,0x2)", u",", u"Sata(0x1,0xFFFF,0x0)", u"/", std::u16string(19, u' ') + u"7", u"", u"Z"};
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

// An accumulator left as one that AppendFormatted filled: the same count,
// capacity, failure mark and text, and a terminator after it.
void ExpectSameAccumulator(const TextAccumulator& actual, const TextAccumulator& formatted) {
  EXPECT_EQ(actual.Count, formatted.Count);
  EXPECT_EQ(actual.Capacity, formatted.Capacity);
  EXPECT_EQ(actual.Failed, formatted.Failed);
  if (formatted.Str != nullptr) {
    EXPECT_EQ(HeldText(actual), HeldText(formatted));
    EXPECT_EQ(actual.Str[actual.Count], 0);
  }
}

// The raw appends and the direct writer leave the accumulator as one
// AppendFormatted of the same text does: the same text, Count, Capacity,
// allocations and Failed mark, from an empty accumulator, one with room,
// one whose room the text fills exactly, one it overflows, and one failed.
TEST_F(TextAccumulatorTest, RawAppendsAndTheWriterGrowAsAppendFormattedDoes) {
  const std::u16string texts[] = {u"", u"Pci(0x1F,0x2)", std::u16string(40, u'x'), std::u16string(300, u'y')};
  const std::u16string starts[] = {u"", u"HD(1,GPT,", std::u16string(25, u'z')};
  enum class Way { Text, Unwritten, Writer };
  for (const std::u16string& start : starts) {
    for (const std::u16string& piece : texts) {
      for (const Way way : {Way::Text, Way::Unwritten, Way::Writer}) {
        for (const bool failed : {false, true}) {
          SCOPED_TRACE(testing::Message() << start.size() << " + " << piece.size() << ", way " << static_cast<int>(way)
                                          << (failed ? ", failed" : ""));
          TextAccumulator formatted{};
          TextAccumulator raw{};
          if (!start.empty() || failed) {
            AppendFormatted(&formatted, u"%s", start.c_str());
            AppendFormatted(&raw, u"%s", start.c_str());
          }
          formatted.Failed = raw.Failed = failed;
          const std::size_t before = firmware.TotalAllocations();
          AppendFormatted(&formatted, u"%s", piece.c_str());
          const std::size_t formatted_allocations = firmware.TotalAllocations() - before;
          switch (way) {
            case Way::Text:
              AppendText(&raw, piece.data(), piece.size());
              break;
            case Way::Unwritten:
              if (CHAR16* to = AppendUnwritten(&raw, piece.size())) std::copy(piece.begin(), piece.end(), to);
              break;
            case Way::Writer:
              TextWriter<300>(&raw).Characters(piece.data(), piece.size()).Finish();
              break;
          }
          EXPECT_EQ(firmware.TotalAllocations() - before - formatted_allocations, formatted_allocations);
          ExpectSameAccumulator(raw, formatted);
          ReleaseText(formatted);
          ReleaseText(raw);
        }
      }
    }
  }
}

// The writer's pieces give the engine's characters for the directives they
// stand for, in place and through its local buffer alike.
TEST_F(TextAccumulatorTest, WriterPiecesMatchTheEngine) {
  const EFI_GUID guid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  const UINT8 address[4] = {192, 168, 0, 255};
  // With values on both sides of some bounds of the decimal writer's count
  // of digits (10, 100, 10^9, 2^32, 10^19).
  const UINT64 values[] = {0,
                           0xF,
                           0x10,
                           0xFFFFFFFF,
                           ~static_cast<UINT64>(0),
                           9,
                           10,
                           99,
                           100,
                           4294967296,
                           999999999,
                           1000000000,
                           9999999999999999999ull,
                           10000000000000000000ull};
  for (const bool roomy : {false, true}) {
    SCOPED_TRACE(roomy ? "in place" : "local buffer");
    TextAccumulator formatted{};
    TextAccumulator written{};
    if (roomy) {
      AppendFormatted(&formatted, u"%s", std::u16string(200, u' ').c_str());
      AppendFormatted(&written, u"%s", std::u16string(200, u' ').c_str());
      formatted.Count = written.Count = 0;
    }
    for (const UINT64 value : values) {
      AppendFormatted(&formatted, u"%lx,%016lx,%lu,", value, value, value);
      TextWriter<64>(&written)
          .Hex(value)
          .Character(u',')
          .HexDigits(value, 16)
          .Character(u',')
          .Decimal(value)
          .Character(u',')
          .Finish();
    }
    AppendFormatted(&formatted, u"%g,%d.%d.%d.%d,", &guid, address[0], address[1], address[2], address[3]);
    TextWriter<80>(&written).Guid(guid).Character(u',').Ipv4(address).Character(u',').Finish();
    AppendFormatted(&formatted, u"Pci(0x%x,0x%lx)UsbMassStorage(0x%x,0x%x,0x%x,0x%lx)VenPcAnsi()",
                    static_cast<UINT32>(values[1]), values[4], 0, 0x10, 0xFFFFFFFF, values[4]);
    AppendKeywordCall(&written, u"Pci", {values[1], values[4]});
    AppendKeywordCall(&written, u"UsbMassStorage", {values[0], values[2], values[3], values[4]});
    AppendKeywordCall(&written, u"VenPcAnsi", 9, nullptr, 0);
    EXPECT_EQ(HeldText(written), HeldText(formatted));
    ReleaseText(formatted);
    ReleaseText(written);
  }
}

// The decimal and hexadecimal writers against "%lu" and "%lx" at every
// count of digits: the powers of ten and of sixteen, one either side, and
// values of every width between. Each is written alone into a writer of
// exactly its bound, through the writer's local buffer, so that a store past
// the digits would land outside it.
TEST_F(TextAccumulatorTest, NumberWritersMatchTheEngineAtEveryDigitCount) {
  std::vector<UINT64> values = {0, ~static_cast<UINT64>(0)};
  for (UINT64 power = 10; power <= 10000000000000000000ull; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1});
    if (power > ~static_cast<UINT64>(0) / 10) break;
  }
  for (unsigned shift = 4; shift < 64; shift += 4) {
    const UINT64 power = static_cast<UINT64>(1) << shift;
    values.insert(values.end(), {power - 1, power, power + 1});
  }
  UINT64 random = 0x9E3779B97F4A7C15;
  for (unsigned bits = 1; bits <= 64; ++bits) {
    for (int draw = 0; draw < 8; ++draw) {
      random = random * 6364136223846793005ull + 1442695040888963407ull;
      values.push_back(bits == 64 ? random : random >> (64 - bits));
    }
  }
  for (const UINT64 value : values) {
    SCOPED_TRACE(testing::Message() << value);
    TextAccumulator formatted{};
    TextAccumulator decimal{};
    TextAccumulator hex{};
    AppendFormatted(&formatted, u"%lu", value);
    TextWriter<20>(&decimal).Decimal(value).Finish();
    EXPECT_EQ(HeldText(decimal), HeldText(formatted));
    ReleaseText(formatted);
    AppendFormatted(&formatted, u"%lx", value);
    TextWriter<16>(&hex).Hex(value).Finish();
    EXPECT_EQ(HeldText(hex), HeldText(formatted));
    ReleaseText(formatted);
    ReleaseText(decimal);
    ReleaseText(hex);
  }
}

// The IPv4 writer against "%d.%d.%d.%d" for every byte value in every
// place of the address.
TEST_F(TextAccumulatorTest, Ipv4WriterMatchesTheEngineForEveryByte) {
  TextAccumulator formatted{};
  TextAccumulator written{};
  for (unsigned value = 0; value < 256; ++value) {
    const UINT8 address[4] = {static_cast<UINT8>(value), static_cast<UINT8>(255 - value), static_cast<UINT8>(value * 7),
                              static_cast<UINT8>(value / 3)};
    AppendFormatted(&formatted, u"%d.%d.%d.%d,", address[0], address[1], address[2], address[3]);
    TextWriter<16>(&written).Ipv4(address).Character(u',').Finish();
  }
  EXPECT_EQ(HeldText(written), HeldText(formatted));
  ReleaseText(formatted);
  ReleaseText(written);
}

// A keyword call grows the accumulator as one AppendFormatted of its text
// does, for each number of values, when it fits, when it fills the room
// exactly, when it overflows it, and after a loss.
TEST_F(TextAccumulatorTest, KeywordCallGrowsAsAppendFormattedDoes) {
  const UINT64 values[] = {0x1F, 0x2, 0xFFFFFFFFFFFFFFFF, 0x10};
  const std::u16string expected[] = {u"UsbMassStorage()", u"UsbMassStorage(0x1F)", u"UsbMassStorage(0x1F,0x2)",
                                     u"UsbMassStorage(0x1F,0x2,0xFFFFFFFFFFFFFFFF)",
                                     u"UsbMassStorage(0x1F,0x2,0xFFFFFFFFFFFFFFFF,0x10)"};
  for (std::size_t start = 0; start < 120; start += 7) {
    for (std::size_t count = 0; count <= 4; ++count) {
      for (const bool failed : {false, true}) {
        SCOPED_TRACE(testing::Message() << start << " held, " << count << " values" << (failed ? ", failed" : ""));
        TextAccumulator formatted{};
        TextAccumulator called{};
        const std::u16string held(start, u'z');
        // Room left after the first append: about as much again as it held.
        if (start != 0) {
          AppendFormatted(&formatted, u"%s", held.c_str());
          AppendFormatted(&called, u"%s", held.c_str());
        }
        formatted.Failed = called.Failed = failed;
        AppendFormatted(&formatted, u"%s", expected[count].c_str());
        AppendKeywordCall(&called, u"UsbMassStorage", 14, values, count);
        ExpectSameAccumulator(called, formatted);
        ReleaseText(formatted);
        ReleaseText(called);
      }
    }
  }
}

// The keyword is copied in whole moves that stop at its terminator: every
// length up to the bound, with no value, one and two, in place and into a
// buffer that must grow. The keyword sits in a heap block of exactly its
// size, so that a read past the terminator is caught under AddressSanitizer.
TEST_F(TextAccumulatorTest, KeywordCallCopiesKeywordsOfEveryLength) {
  const UINT64 values[] = {0xABC, 0x0};
  for (std::size_t length = 1; length <= KeywordCallLimit; ++length) {
    std::vector<CHAR16> keyword(length + 1, 0);
    for (std::size_t index = 0; index < length; ++index) keyword[index] = static_cast<CHAR16>(u'A' + index % 26);
    for (std::size_t count = 0; count <= 2; ++count) {
      for (const bool roomy : {false, true}) {
        SCOPED_TRACE(testing::Message() << length << " characters, " << count << " values"
                                        << (roomy ? ", in place" : ", growing"));
        TextAccumulator formatted{};
        TextAccumulator called{};
        if (roomy) {
          AppendFormatted(&formatted, u"%s", std::u16string(100, u' ').c_str());
          AppendFormatted(&called, u"%s", std::u16string(100, u' ').c_str());
        }
        if (count == 0) AppendFormatted(&formatted, u"%s()", keyword.data());
        if (count == 1) AppendFormatted(&formatted, u"%s(0x%lx)", keyword.data(), values[0]);
        if (count == 2) AppendFormatted(&formatted, u"%s(0x%lx,0x%lx)", keyword.data(), values[0], values[1]);
        AppendKeywordCall(&called, keyword.data(), length, values, count);
        ExpectSameAccumulator(called, formatted);
        ReleaseText(formatted);
        ReleaseText(called);
      }
    }
  }
}

}  // namespace
