// The format engine: directives, line breaks, counting against writing,
// truncation, rejected calls, and the argument-slot front ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devpath/core/number.h"
#include "print/format.h"
#include "print/format_measured.h"
#include "tests/support/text.h"

namespace {

using test_support::Narrow;

constexpr UINTN WideInOut = FmtWideFormat | FmtWideOutput;

const EFI_GUID SampleGuid = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
const EFI_TIME SampleTime = {2023, 12, 31, 23, 59, 10, 0, 0, 0, 0, 0};
const EFI_TIME EarlyTime = {999, 2, 1, 1, 5, 0, 0, 0, 0, 0, 0};
const char16_t WideAbcdef[] = u"abcdef";
const char16_t WideAb[] = u"ab";
const char16_t WideHello[] = u"hello";
const char16_t WideEmpty[] = u"";
const char AsciiAbcdef[] = "abcdef";

UINT64 Slot(const void* pointer) { return reinterpret_cast<UINTN>(pointer); }
UINT64 Signed(long long value) { return static_cast<UINT64>(value); }

// What one call produced: the text before the terminator and the result;
// with counting past the end, also the count of the whole expansion.
struct Expansion {
  std::u16string Text;
  UINTN Result;
  bool Terminated;
  UINTN Total;
};

// Runs FormatCore (or, with countPastEnd, FormatAndCount counting past the
// end) with the format in the width that Flags choose, into a heap buffer of
// exactly BufferSize output characters (so the sanitizers see any write past
// it), and reads back what was written.
Expansion Expand(UINTN flags, const std::string& format, const std::vector<UINT64>& slots, std::size_t bufferSize = 256,
                 bool countPastEnd = false) {
  const std::u16string wideFormat(format.begin(), format.end());
  const void* formatText = (flags & FmtWideFormat) != 0 ? static_cast<const void*>(wideFormat.c_str())
                                                        : static_cast<const void*>(format.c_str());
  const FormatArgList args{slots.data(), slots.size()};
  Expansion expansion{};
  auto run = [&](void* buffer) {
    if (countPastEnd) {
      expansion.Total = FormatAndCount(buffer, bufferSize, flags, formatText, args, true, &expansion.Result);
    } else {
      expansion.Result = FormatCore(buffer, bufferSize, flags, formatText, args);
    }
  };
  if ((flags & FmtWideOutput) != 0) {
    std::vector<char16_t> buffer(bufferSize, 0xAAAA);
    run(buffer.data());
    for (char16_t c : buffer) {
      if (c == 0) {
        expansion.Terminated = true;
        break;
      }
      expansion.Text += c;
    }
  } else {
    std::vector<unsigned char> buffer(bufferSize, 0xAA);
    run(buffer.data());
    for (unsigned char c : buffer) {
      if (c == 0) {
        expansion.Terminated = true;
        break;
      }
      expansion.Text += static_cast<char16_t>(c);
    }
  }
  return expansion;
}

UINTN CountOnly(UINTN flags, const std::string& format, const std::vector<UINT64>& slots) {
  const std::u16string wideFormat(format.begin(), format.end());
  const void* formatText = (flags & FmtWideFormat) != 0 ? static_cast<const void*>(wideFormat.c_str())
                                                        : static_cast<const void*>(format.c_str());
  return FormatCore(nullptr, 0, flags | FmtCountOnly, formatText, FormatArgList{slots.data(), slots.size()});
}

struct DirectiveCase {
  const char* Format;
  std::vector<UINT64> Slots;
  const char* Expected;
};

void PrintTo(const DirectiveCase& row, std::ostream* out) { *out << '"' << row.Format << '"'; }

class FormatDirectives : public ::testing::TestWithParam<DirectiveCase> {};

// Every row must give the same text in all four combinations of format and
// output width, with a written count equal to the count-only count.
TEST_P(FormatDirectives, ExpandsTheSameInEveryWidthAndCountsWhatItWrites) {
  const DirectiveCase& row = GetParam();
  const std::string expected = row.Expected;
  for (UINTN flags : {UINTN{0}, FmtWideFormat, FmtWideOutput, WideInOut}) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    const Expansion written = Expand(flags, row.Format, row.Slots);
    EXPECT_TRUE(written.Terminated);
    EXPECT_EQ(Narrow(written.Text), expected);
    EXPECT_EQ(written.Result, expected.size());
    EXPECT_EQ(CountOnly(flags, row.Format, row.Slots), expected.size());
  }
}

const DirectiveCase kNumberCases[] = {
    {"%d", {42}, "42"},
    {"%d", {0}, "0"},
    {"%5d", {Signed(-42)}, "  -42"},
    {"%05d", {Signed(-42)}, "-0042"},
    {"%-5d", {42}, "42   "},
    {"%-05d", {42}, "42   "},
    {"%.5d", {42}, "00042"},
    {"%5.3d", {42}, "  042"},
    {"%+.3d", {5}, "+005"},
    {"%*d", {6, 42}, "    42"},
    {"%.*d", {4, 42}, "0042"},
    {"%3d", {123456}, "123456"},
    {"%,d", {1234567}, "1,234,567"},
    {"%,d", {Signed(-1234)}, "-1,234"},
    {"%,d", {123}, "123"},
    {"%,d", {0}, "0"},
    {"%,08d", {1234}, "   1,234"},
    {"%,.6d", {1234}, "1,234"},
    {"%,ld", {Signed(-9223372036854775807LL - 1)}, "-9,223,372,036,854,775,808"},
    {"%,x", {0x123456}, "123456"},
    {"%+d", {5}, "+5"},
    {"% d", {5}, " 5"},
    {"% d", {Signed(-5)}, "-5"},
    {"%+ d", {5}, "+5"},
    {"%+u", {5}, "5"},
    {"%u", {Signed(-1)}, "4294967295"},
    {"%lu", {Signed(-1)}, "18446744073709551615"},
    {"%d", {0x80000000}, "-2147483648"},
    {"%d", {0x100000005ull}, "5"},
    {"%ld", {Signed(-9223372036854775807LL - 1)}, "-9223372036854775808"},
    {"%Ld", {0x100000005ull}, "4294967301"},
    {"%x", {255}, "FF"},
    {"%4x", {255}, "  FF"},
    {"%4X", {255}, "00FF"},
    {"%04x", {255}, "00FF"},
    {"%-4X", {255}, "FF  "},
    {"%x", {Signed(-1)}, "FFFFFFFF"},
    {"%x", {0x80000000}, "80000000"},
    {"%lx", {Signed(-1)}, "FFFFFFFFFFFFFFFF"},
    {"%lX", {0xDEADBEEFCAFEF00Dull}, "DEADBEEFCAFEF00D"},
    {"%+x", {10}, "+A"},
    {"%p", {0x1234}, "1234"},
    {"%8p", {0x1234}, "00001234"},
    {"%+ p", {0x1234}, "1234"},
    {"%-8p", {0x1234}, "1234    "},
    {"%p", {0xFEDCBA9876543210ull}, "FEDCBA9876543210"},
    {"%.0d", {0}, ""},
    {"%.0x", {0}, ""},
    {"%5.0d", {0}, "     "},
    {"%+.0d", {0}, "+"},
    {"%.0d", {7}, "7"},
};
INSTANTIATE_TEST_SUITE_P(Numbers, FormatDirectives, ::testing::ValuesIn(kNumberCases));

const DirectiveCase kTextCases[] = {
    {"%s", {Slot(WideAbcdef)}, "abcdef"},
    {"%S", {Slot(WideAbcdef)}, "abcdef"},
    {"%a", {Slot(AsciiAbcdef)}, "abcdef"},
    {"%s", {0}, "<null string>"},
    {"%S", {0}, "<null string>"},
    {"%a", {0}, "<null string>"},
    {"%.4s", {0}, "<nul"},
    {"%.3s", {Slot(WideAbcdef)}, "abc"},
    {"%.3a", {Slot(AsciiAbcdef)}, "abc"},
    {"%.0s", {Slot(WideAbcdef)}, ""},
    {"%.5s", {Slot(WideAb)}, "   ab"},
    {"%5s", {Slot(WideAb)}, "   ab"},
    {"%-5s", {Slot(WideAb)}, "ab   "},
    {"%2s", {Slot(WideHello)}, "hello"},
    {"%s", {Slot(WideEmpty)}, ""},
    {"%3s", {Slot(WideEmpty)}, "   "},
    {"[%s|%a]", {Slot(WideAb), Slot(AsciiAbcdef)}, "[ab|abcdef]"},
    {"%c", {'A'}, "A"},
    {"%c", {0}, " "},
    {"%c", {0x10041}, "A"},
    {"%3c", {'A'}, "  A"},
    {"%-3c", {'A'}, "A  "},
    {"%g", {Slot(&SampleGuid)}, "01234567-89AB-CDEF-0123-456789ABCDEF"},
    {"%g", {0}, "<null guid>"},
    {"%38g", {Slot(&SampleGuid)}, "  01234567-89AB-CDEF-0123-456789ABCDEF"},
    {"%t", {Slot(&SampleTime)}, "12/31/2023  23:59"},
    {"%t", {Slot(&EarlyTime)}, "02/01/0999  01:05"},
    {"%t", {0}, "<null time>"},
    {"%r", {0}, "Success"},
    {"%10r", {0}, "   Success"},
};
INSTANTIATE_TEST_SUITE_P(TextsAndValues, FormatDirectives, ::testing::ValuesIn(kTextCases));

// Types without a directive of their own stand for themselves and take no
// argument; a directive cut off by the end of the format keeps its width.
const DirectiveCase kOtherTypeCases[] = {
    {"%%", {}, "%"},
    {"%z", {}, "z"},
    {"%z%d", {7}, "z7"},
    {"%hd", {7}, "hd"},
    {"%5%", {}, "    %"},
    {"%-3%|", {}, "%  |"},
    {"%.3%", {}, "  %"},
    {"ab%", {}, "ab"},
    {"ab%5", {}, "ab     "},
    {"ab%05", {}, "ab     "},
    {"ab%-", {}, "ab"},
    {"%-l+", {}, ""},
    {"%d%d%d", {1, 2, 3}, "123"},
    {"%dx%d", {1, 2}, "1x2"},
    {"%5d%-5d|", {1, 2}, "    12    |"},
};
INSTANTIATE_TEST_SUITE_P(OtherTypes, FormatDirectives, ::testing::ValuesIn(kOtherTypeCases));

// Line feeds become CR LF; CR LF and LF CR are one line break; a carriage
// return before anything else stays alone. The same holds after '%'.
const DirectiveCase kLineBreakCases[] = {
    {"a\nb", {}, "a\r\nb"},     {"a\r\nb", {}, "a\r\nb"}, {"a\n\rb", {}, "a\r\nb"}, {"a\rb", {}, "a\rb"},
    {"a\r", {}, "a\r"},         {"a\n", {}, "a\r\n"},     {"\n\n", {}, "\r\n\r\n"}, {"\r\r\n", {}, "\r\r\n"},
    {"\n\r\n", {}, "\r\n\r\n"}, {"%\n", {}, "\r\n"},      {"%\r\nx", {}, "\r\nx"},  {"%\rx", {}, "\rx"},
    {"%4\n", {}, "  \r\n"},
};
INSTANTIATE_TEST_SUITE_P(LineBreaks, FormatDirectives, ::testing::ValuesIn(kLineBreakCases));

// Arguments are slots: a directive past the last one reads 0, which the
// pointer directives show as their null texts.
const DirectiveCase kMissingArgumentCases[] = {
    {"%d|%x|%s|%a|%g|%t|%c|%*d|%r", {}, "0|0|<null string>|<null string>|<null guid>|<null time>| |0|Success"},
    {"%d %d", {5}, "5 0"},
    {"%*d", {3}, "  0"},
};
INSTANTIATE_TEST_SUITE_P(MissingArguments, FormatDirectives, ::testing::ValuesIn(kMissingArgumentCases));

struct StatusCase {
  EFI_STATUS Status;
  const char* Text;
};

// Every text of the table at its status, and the fallbacks on both sides.
TEST(FormatStatus, EveryStatusClassAndTheFallbacks) {
  constexpr EFI_STATUS Error = 0x8000000000000000ull;
  const StatusCase cases[] = {
      {0, "Success"},
      {1, "Warning Unknown Glyph"},
      {2, "Warning Delete Failure"},
      {3, "Warning Write Failure"},
      {4, "Warning Buffer Too Small"},
      {5, "Warning Stale Data"},
      {Error | 1, "Load Error"},
      {Error | 2, "Invalid Parameter"},
      {Error | 3, "Unsupported"},
      {Error | 4, "Bad Buffer Size"},
      {Error | 5, "Buffer Too Small"},
      {Error | 6, "Not Ready"},
      {Error | 7, "Device Error"},
      {Error | 8, "Write Protected"},
      {Error | 9, "Out of Resources"},
      {Error | 10, "Volume Corrupt"},
      {Error | 11, "Volume Full"},
      {Error | 12, "No Media"},
      {Error | 13, "Media changed"},
      {Error | 14, "Not Found"},
      {Error | 15, "Access Denied"},
      {Error | 16, "No Response"},
      {Error | 17, "No mapping"},
      {Error | 18, "Time out"},
      {Error | 19, "Not started"},
      {Error | 20, "Already started"},
      {Error | 21, "Aborted"},
      {Error | 22, "ICMP Error"},
      {Error | 23, "TFTP Error"},
      {Error | 24, "Protocol Error"},
      {Error | 25, "Incompatible Version"},
      {Error | 26, "Security Violation"},
      {Error | 27, "CRC Error"},
      {Error | 28, "End of Media"},
      {Error | 29, "Reserved (29)"},
      {Error | 30, "Reserved (30)"},
      {Error | 31, "End of File"},
      {Error | 32, "Invalid Language"},
      {Error | 33, "Compromised Data"},
      // Warnings above 5, error 0 and errors above 33 print their low 32 bits.
      {6, "00000006"},
      {0x7FFFFFFF12345678ull, "12345678"},
      {Error, "00000000"},
      {Error | 34, "00000022"},
      {Error | 100, "00000064"},
      {Error | 0xABCDEF01ull, "ABCDEF01"},
  };
  for (const StatusCase& row : cases) {
    SCOPED_TRACE(row.Text);
    char buffer[64];
    const UINTN result = FormatToBuffer(buffer, sizeof buffer, 0, "%r", row.Status);
    EXPECT_STREQ(buffer, row.Text);
    EXPECT_EQ(result, std::string(row.Text).size());
  }
  EXPECT_STREQ(StatusTextTable[38], "Compromised Data");
}

struct TruncationCase {
  UINTN Flags;
  const char* Format;
  std::vector<UINT64> Slots;
  std::size_t BufferSize;
  const char* Written;
  UINTN FullCount;
};

// A buffer too small keeps BufferSize - 1 characters and a terminator, and
// the result is what was written; counting alone gives the full length, and
// so does a writing call that counts past the end, which writes the same.
TEST(FormatTruncation, WritesWhatFitsAndReturnsItsLength) {
  const TruncationCase cases[] = {
      {0, "abcdef", {}, 4, "abc", 6},
      {WideInOut, "abcdef", {}, 4, "abc", 6},
      {WideInOut, "abcdef", {}, 7, "abcdef", 6},
      {WideInOut, "abcdef", {}, 1, "", 6},
      {0, "%5d", {42}, 4, "   ", 5},
      {WideInOut, "%-6d|", {42}, 4, "42 ", 7},
      {WideInOut, "%,d", {1234567}, 4, "1,2", 9},
      {FmtWideOutput, "%s", {Slot(WideHello)}, 3, "he", 5},
      {WideInOut, "%g", {Slot(&SampleGuid)}, 9, "01234567", 36},
      {WideInOut, "ab\n", {}, 4, "ab\r", 4},
      {0, "%2s", {Slot(WideHello)}, 6, "hello", 5},
      {WideInOut, "ab%xcd", {0x1F}, 3, "ab", 6},  // full at a directive
      {WideInOut, "a%-4cb%s", {u'c', Slot(WideAb)}, 4, "ac ", 8},
      {WideInOut, "%05d-%d", {Signed(-42), 7}, 3, "-0", 7},  // full inside the zeros
      {WideInOut, "%%\nx", {}, 2, "%", 4},
  };
  for (const TruncationCase& row : cases) {
    SCOPED_TRACE(std::string(row.Format) + " into " + std::to_string(row.BufferSize));
    const Expansion written = Expand(row.Flags, row.Format, row.Slots, row.BufferSize);
    EXPECT_TRUE(written.Terminated);
    EXPECT_EQ(Narrow(written.Text), row.Written);
    EXPECT_EQ(written.Result, std::string(row.Written).size());
    EXPECT_EQ(CountOnly(row.Flags, row.Format, row.Slots), row.FullCount);

    const Expansion counted = Expand(row.Flags, row.Format, row.Slots, row.BufferSize, true);
    EXPECT_TRUE(counted.Terminated);
    EXPECT_EQ(Narrow(counted.Text), row.Written);
    EXPECT_EQ(counted.Result, std::string(row.Written).size());
    EXPECT_EQ(counted.Total, row.FullCount);
  }
}

// Widths and precisions far beyond any buffer write only what fits and stop
// there, and counting them gives a count no buffer accepts.
TEST(FormatTruncation, HugeWidthsStopAtTheBufferAndCountBeyondTheLimit) {
  for (const char* format : {"%*d", "%.*d", "%-*d|", "%99999999999999999999d"}) {
    SCOPED_TRACE(format);
    const std::vector<UINT64> slots = {~0ull, 7};
    const Expansion written = Expand(WideInOut, format, slots, 10);
    EXPECT_EQ(written.Result, 9u);
    EXPECT_TRUE(written.Terminated);
    EXPECT_GT(CountOnly(WideInOut, format, slots), MaxTextLength);
  }
}

// A rejected call returns 0 and leaves the buffer as it was, terminator
// included.
TEST(FormatRejection, RejectedCallsWriteNothing) {
  const std::string tooLong(MaxTextLength + 1, 'x');
  const std::u16string tooLongWide(MaxTextLength + 1, u'x');
  const std::string longest(MaxTextLength, 'x');
  struct RejectionCase {
    const char* What;
    bool WithBuffer;
    UINTN BufferSize;
    UINTN Flags;
    const void* Format;
  };
  const RejectionCase cases[] = {
      {"size 0", true, 0, 0, "abc"},
      {"no buffer", false, 10, 0, "abc"},
      {"no format", true, 10, 0, nullptr},
      {"no format, counting", false, 0, FmtCountOnly, nullptr},
      {"size above the limit", true, MaxTextLength + 1, 0, "abc"},
      {"size above the limit, counting", true, MaxTextLength + 1, FmtCountOnly, "abc"},
      {"ASCII format above the limit", true, 10, 0, tooLong.c_str()},
      {"UCS-2 format above the limit", true, 10, WideInOut, tooLongWide.c_str()},
      {"UCS-2 format above the limit, counting", false, 0, WideInOut | FmtCountOnly, tooLongWide.c_str()},
      {"counting with a one-character buffer", true, 1, FmtCountOnly, "abc"},
  };
  std::vector<unsigned char> buffer(2 * (MaxTextLength + 1), 0xAA);
  for (const RejectionCase& row : cases) {
    SCOPED_TRACE(row.What);
    EXPECT_EQ(FormatCore(row.WithBuffer ? buffer.data() : nullptr, row.BufferSize, row.Flags, row.Format,
                         FormatArgList{nullptr, 0}),
              0u);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(buffer[1], 0xAA);
  }
  // The limits themselves are accepted.
  EXPECT_EQ(FormatCore(nullptr, 0, FmtCountOnly, longest.c_str(), FormatArgList{nullptr, 0}), MaxTextLength);
  EXPECT_EQ(FormatCore(buffer.data(), MaxTextLength, 0, "abc", FormatArgList{nullptr, 0}), 3u);
  EXPECT_EQ(buffer[3], 0);
}

// Bits other than the caller's three are ignored, and counting with a buffer
// larger than one character counts the whole expansion and writes nothing.
TEST(FormatFlags, CallerBitsOnlyAndCountingNeverWrites) {
  char buffer[8] = "zzzzzzz";
  EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, FmtLeftAlign | FmtZeroFill | FmtHex, "%3d", 10), 3u);
  EXPECT_STREQ(buffer, " 10");
  char untouched[4] = "zzz";
  EXPECT_EQ(FormatToBuffer(untouched, sizeof untouched, FmtCountOnly, "abcdef"), 6u);
  EXPECT_STREQ(untouched, "zzz");
}

// The front ends pack each argument by its own type: signed values sign
// extend, unsigned ones and characters zero extend, pointers keep their
// address, so 64-bit directives read what the caller meant.
TEST(FormatFrontEnd, PacksEachArgumentIntoItsSlot) {
  char buffer[128];
  const short minusTwo = -2;
  const unsigned int allOnes = 0xFFFFFFFFu;
  const UINT8 byte = 0xFF;
  FormatToBuffer(buffer, sizeof buffer, 0, "%ld|%ld|%ld|%ld|%c|%a|%s|%lx", -1, allOnes, minusTwo, byte, u'Z', "text",
                 nullptr, 0x123456789ull);
  EXPECT_STREQ(buffer, "-1|4294967295|-2|255|Z|text|<null string>|123456789");

  CHAR16 wide[16];
  EXPECT_EQ(FormatToWideBuffer(wide, sizeof wide, u"%s=%d", u"key", 5), 5u);
  EXPECT_EQ(std::u16string(wide), u"key=5");
}

// FormatToWideBuffer takes its size in bytes: 22 bytes hold 10 characters and
// the terminator, and the bytes after them are not touched.
TEST(FormatFrontEnd, WideBufferSizeIsInBytes) {
  CHAR16 buffer[16];
  for (CHAR16& c : buffer) c = 0xAAAA;
  EXPECT_EQ(FormatToWideBuffer(buffer, 22, u"%s", u"abcdefghijklmno"), 10u);
  EXPECT_EQ(std::u16string(buffer), u"abcdefghij");
  EXPECT_EQ(buffer[11], 0xAAAA);
  EXPECT_EQ(FormatToWideBuffer(buffer, 23, u"%s", u"abcdefghijklmno"), 10u);
  EXPECT_EQ(FormatToWideBuffer(buffer, 1, u"%s", u"abc"), 0u);
}

// UCS-2 output is two bytes per character, low byte first; UCS-2 text goes to
// ASCII output as its low byte, and ASCII format bytes above 127 widen as
// unsigned values.
TEST(FormatCharacters, ByteOrderAndWidthConversions) {
  UINT8 bytes[8];
  for (UINT8& b : bytes) b = 0xAA;
  EXPECT_EQ(FormatToBuffer(bytes, 3, FmtWideOutput, "%c", u'\u263A'), 1u);
  EXPECT_EQ(bytes[0], 0x3A);
  EXPECT_EQ(bytes[1], 0x26);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(bytes[4], 0xAA);

  char narrow[8];
  FormatToBuffer(narrow, sizeof narrow, 0, "%s%c", u"\u0141", u'\u2041');
  EXPECT_EQ(static_cast<unsigned char>(narrow[0]), 0x41);
  EXPECT_EQ(static_cast<unsigned char>(narrow[1]), 0x41);

  CHAR16 wide[4];
  // An int to '%c' is refused when the program is built; the engine reads
  // its low 16 bits.
  FormatToBuffer(wide, 4, FmtWideOutput, RuntimeFormat("\xE9%c"), 0xFF);
  EXPECT_EQ(wide[0], 0x00E9);
  EXPECT_EQ(wide[1], 0x00FF);
}

// Texts handed to '%s' may sit at any address inside packed node data.
TEST(FormatCharacters, ReadsUcs2TextAtAnOddAddress) {
  alignas(2) UINT8 packed[12] = {0xFF, 'o', 0, 'd', 0, 'd', 0, 0, 0};
  CHAR16 buffer[8];
  EXPECT_EQ(FormatToBuffer(buffer, 8, WideInOut, RuntimeFormat(u"%s"), static_cast<const void*>(packed + 1)), 3u);
  EXPECT_EQ(std::u16string(buffer), u"odd");
}

TEST(FormatFillChars, WritesCountCharactersUpToTheEnd) {
  UINT8 bytes[8];
  for (UINT8& b : bytes) b = 0xAA;
  EXPECT_EQ(FillChars(bytes, bytes + 8, 0, u'x', 1), bytes);
  EXPECT_EQ(FillChars(bytes, bytes + 8, -3, u'x', 1), bytes);
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(FillChars(bytes, bytes + 8, 2, u'\u0178', 1), bytes + 2);
  EXPECT_EQ(bytes[0], 0x78);
  EXPECT_EQ(bytes[2], 0xAA);
  EXPECT_EQ(FillChars(bytes, bytes + 6, 5, u'\u0178', 2), bytes + 6);
  EXPECT_EQ(bytes[4], 0x78);
  EXPECT_EQ(bytes[5], 0x01);
  EXPECT_EQ(bytes[6], 0xAA);
}

}  // namespace
