// Bounded lengths, the number parsers and the parameter splitter.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devpath/core/number.h"
#include "tests/support/text.h"

namespace {

using test_support::Exact;

constexpr UINT64 AllOnes = ~static_cast<UINT64>(0);

// A block of Count characters with no terminator at all.
std::unique_ptr<CHAR16[]> Unterminated(std::size_t Count, CHAR16 Fill) {
  std::unique_ptr<CHAR16[]> Buffer(new CHAR16[Count]);
  for (std::size_t Index = 0; Index < Count; ++Index) Buffer[Index] = Fill;
  return Buffer;
}

TEST(CoreHexDigitValue, GivesTheValueOfEveryHexadecimalDigit) {
  const std::u16string Digits = u"0123456789ABCDEF";
  const std::u16string Lower = u"abcdef";
  for (std::size_t Index = 0; Index < Digits.size(); ++Index) EXPECT_EQ(HexDigitValue(Digits[Index]), Index);
  for (std::size_t Index = 0; Index < Lower.size(); ++Index) EXPECT_EQ(HexDigitValue(Lower[Index]), 10 + Index);
}

TEST(CoreTextLength, WideLengthStopsAtTheTerminatorOrTheBound) {
  struct Case {
    const CHAR16* Text;
    UINTN Bound, Expected;
  };
  const Case Cases[] = {
      {u"abc", 1, 1}, {u"abc", 2, 2}, {u"abc", 3, 3}, {u"abc", 10, 3}, {u"", 10, 0}, {nullptr, 10, 0},
  };
  for (const Case& Row : Cases) {
    SCOPED_TRACE(testing::Message() << "bound " << Row.Bound);
    EXPECT_EQ(WideLengthBounded(Row.Text, Row.Bound), Row.Expected);
  }
  // At most Bound characters are read.
  auto Text = Unterminated(5, u'a');
  EXPECT_EQ(WideLengthBounded(Text.get(), 5), 5u);
}

TEST(CoreTextLength, AsciiLengthIsBoundedByMaxTextLengthPlusOne) {
  EXPECT_EQ(AsciiLengthBounded(nullptr), 0u);
  EXPECT_EQ(AsciiLengthBounded(""), 0u);
  EXPECT_EQ(AsciiLengthBounded("abc"), 3u);
  std::string Longest(MaxTextLength, 'a');
  EXPECT_EQ(AsciiLengthBounded(Longest.c_str()), MaxTextLength);
  std::unique_ptr<CHAR8[]> Unbounded(new CHAR8[MaxTextLength + 1]);
  for (std::size_t Index = 0; Index <= MaxTextLength; ++Index) Unbounded[Index] = 'a';
  EXPECT_EQ(AsciiLengthBounded(Unbounded.get()), MaxTextLength + 1);
}

struct CheckedCase {
  std::u16string_view Text;
  UINT64 Number;
  EFI_STATUS Status;
  std::ptrdiff_t End;  // end position as an index into the text
};

void ExpectCheckedParse(EFI_STATUS (*Parse)(const CHAR16*, const CHAR16**, UINT64*), const CheckedCase& Row) {
  SCOPED_TRACE(std::string(Row.Text.begin(), Row.Text.end()));
  const std::vector<CHAR16> Text = Exact(Row.Text);
  UINT64 Number = 12345;
  const CHAR16* End = nullptr;
  EXPECT_EQ(Parse(Text.data(), &End, &Number), Row.Status);
  EXPECT_EQ(Number, Row.Number);
  EXPECT_EQ(End - Text.data(), Row.End);
  // Without an end position the result is the same.
  Number = 12345;
  EXPECT_EQ(Parse(Text.data(), nullptr, &Number), Row.Status);
  EXPECT_EQ(Number, Row.Number);
}

TEST(CoreDecimalText, ParsesSkipsBlanksAndZerosAndStopsAtOverflow) {
  const CheckedCase Cases[] = {
      {u"  0042z", 42, EFI_SUCCESS, 6},
      {u"\t 7", 7, EFI_SUCCESS, 3},
      {u"12,3", 12, EFI_SUCCESS, 2},
      {u"  abc", 0, EFI_SUCCESS, 2},
      {u"", 0, EFI_SUCCESS, 0},
      {u"000", 0, EFI_SUCCESS, 3},
      {u"0x10", 0, EFI_SUCCESS, 1},
      {u"18446744073709551615", AllOnes, EFI_SUCCESS, 20},
      {u"0000018446744073709551615", AllOnes, EFI_SUCCESS, 25},
      // 2^64: the last digit does not fit.
      {u"18446744073709551616", AllOnes, EFI_UNSUPPORTED, 19},
      {u"99999999999999999999", AllOnes, EFI_UNSUPPORTED, 19},
      {u"184467440737095516150", AllOnes, EFI_UNSUPPORTED, 20},
  };
  for (const CheckedCase& Row : Cases) ExpectCheckedParse(DecimalTextToUintChecked, Row);
}

TEST(CoreHexText, TakesTheRadixPrefixOnlyRightAfterAZero) {
  const CheckedCase Cases[] = {
      {u"0x1f", 31, EFI_SUCCESS, 4},
      {u"00X1F", 31, EFI_SUCCESS, 5},
      {u"\t0xAbC,", 0xABC, EFI_SUCCESS, 6},
      {u"1f", 31, EFI_SUCCESS, 2},
      // An 'x' not preceded by a skipped '0' is no prefix: 0, end at the start.
      {u" x1F", 0, EFI_SUCCESS, 0},
      {u"x1F", 0, EFI_SUCCESS, 0},
      {u"1x5", 1, EFI_SUCCESS, 1},
      {u"0 x1", 0, EFI_SUCCESS, 1},
      {u"0x", 0, EFI_SUCCESS, 2},
      {u"0xx1", 0, EFI_SUCCESS, 2},
      {u"g", 0, EFI_SUCCESS, 0},
      {u"FFFFFFFFFFFFFFFF", AllOnes, EFI_SUCCESS, 16},
      {u"0x0000000000FFFFFFFFFFFFFFFF", AllOnes, EFI_SUCCESS, 28},
      {u"FFFFFFFFFFFFFFFFF", AllOnes, EFI_UNSUPPORTED, 16},
      {u"10000000000000000", AllOnes, EFI_UNSUPPORTED, 16},
  };
  for (const CheckedCase& Row : Cases) ExpectCheckedParse(HexTextToUintChecked, Row);
}

TEST(CoreHexText, ValueOnlyParserAgreesWithTheCheckedOne) {
  const std::u16string_view Texts[] = {u"0x1f", u"00X1F", u" x1F", u"1x5", u"  0", u"FFFFFFFFFFFFFFFFF", u"ab"};
  for (std::u16string_view Text : Texts) {
    const std::vector<CHAR16> Exact16 = Exact(Text);
    UINT64 Checked = 0;
    HexTextToUintChecked(Exact16.data(), nullptr, &Checked);
    EXPECT_EQ(HexTextToUint(Exact16.data()), Checked) << std::string(Text.begin(), Text.end());
  }
}

TEST(CoreNumberText, CheckedParsersRefuseMissingArgumentsAndWriteNothing) {
  for (auto Parse : {DecimalTextToUintChecked, HexTextToUintChecked}) {
    UINT64 Number = 5;
    const CHAR16* End = u"unchanged";
    const CHAR16* Unchanged = End;
    EXPECT_EQ(Parse(nullptr, &End, &Number), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Number, 5u);
    EXPECT_EQ(End, Unchanged);
    EXPECT_EQ(Parse(u"1", &End, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(End, Unchanged);
  }
  EXPECT_EQ(HexTextToUint(nullptr), 0u);
  EXPECT_EQ(TextToUintAuto(nullptr), 0u);
}

TEST(CoreNumberText, AcceptsExactlyMaxTextLengthCharacters) {
  // 999999 zeros and a 7: a number of exactly MaxTextLength digits.
  std::u16string Longest(MaxTextLength - 1, u'0');
  Longest += u'7';
  const std::vector<CHAR16> Text = Exact(Longest);
  UINT64 Number = 0;
  const CHAR16* End = nullptr;
  EXPECT_EQ(DecimalTextToUintChecked(Text.data(), &End, &Number), EFI_SUCCESS);
  EXPECT_EQ(Number, 7u);
  EXPECT_EQ(End, Text.data() + MaxTextLength);
  EXPECT_EQ(HexTextToUintChecked(Text.data(), &End, &Number), EFI_SUCCESS);
  EXPECT_EQ(Number, 7u);
  EXPECT_EQ(HexTextToUint(Text.data()), 7u);
  EXPECT_EQ(TextToUintAuto(Text.data()), 7u);
  UINT64 Result = 0;
  TextToUint64Auto(Text.data(), &Result);
  EXPECT_EQ(Result, 7u);
}

TEST(CoreNumberText, RefusesLongerTextsReadingNoFurtherThanTheBound) {
  // One character more than allowed and no terminator at all: zeros, so that
  // an unbounded zero or radix scan would run off the end of the block.
  for (CHAR16 Fill : {u'0', u' '}) {
    auto Text = Unterminated(MaxTextLength + 1, Fill);
    UINT64 Number = 5;
    const CHAR16* End = u"unchanged";
    const CHAR16* Unchanged = End;
    EXPECT_EQ(DecimalTextToUintChecked(Text.get(), &End, &Number), EFI_INVALID_PARAMETER);
    EXPECT_EQ(HexTextToUintChecked(Text.get(), &End, &Number), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Number, 5u);
    EXPECT_EQ(End, Unchanged);
    EXPECT_EQ(HexTextToUint(Text.get()), 0u);
    EXPECT_EQ(TextToUintAuto(Text.get()), 0u);
    UINT64 Result = 5;
    TextToUint64Auto(Text.get(), &Result);
    EXPECT_EQ(Result, 0u);
  }
}

TEST(CoreAutoRadix, DecidesTheRadixBySpacesAndZerosThenParsesFromTheStart) {
  struct Case {
    std::u16string_view Text;
    UINT64 Value;
  };
  const Case Cases[] = {
      {u"0x10", 16},
      {u"  0X10", 16},
      {u"00x10", 16},
      {u"10", 10},
      {u"010", 10},  // no octal
      {u" 12", 12},
      {u"", 0},
      {u"0x", 0},
      {u"abc", 0},
      // The radix scan skips spaces only: a tab ends it before the 'x' is
      // seen, and the decimal parse then stops at the 'x'.
      {u"\t0x10", 0},
      // The radix scan reaches the 'x', but the hexadecimal parse sees no
      // '0' right before it.
      {u"x10", 0},
      {u"\t12", 12},
      {u"18446744073709551615", AllOnes},
      {u"18446744073709551616", AllOnes},
      {u"0xFFFFFFFFFFFFFFFF", AllOnes},
      {u"0x1FFFFFFFFFFFFFFFF", AllOnes},
  };
  for (const Case& Row : Cases) {
    SCOPED_TRACE(std::string(Row.Text.begin(), Row.Text.end()));
    const std::vector<CHAR16> Text = Exact(Row.Text);
    EXPECT_EQ(TextToUintAuto(Text.data()), Row.Value);
    UINT64 Result = 12345;
    TextToUint64Auto(Text.data(), &Result);
    EXPECT_EQ(Result, Row.Value);
  }
}

// The automatic scan takes the digits from where its radix decision stopped,
// skipping nothing twice: over every short text of spaces, tabs, zeros, 'x',
// digits and a letter, it must end, read and report exactly as the radix
// decision followed by a scan of the whole text does.
TEST(CoreAutoRadixScan, AgreesWithTheDecisionAndAScanFromTheStart) {
  for (const std::u16string& Text : test_support::AllTexts(u" \t0xX1Fg", 5)) {
    for (const bool Hexadecimal : {false, true}) {
      SCOPED_TRACE(testing::Message() << '"' << std::string(Text.begin(), Text.end()) << "\" hex " << Hexadecimal);
      std::size_t Decided = 0;
      while (Decided < Text.size() && Text[Decided] == u' ') ++Decided;
      while (Decided < Text.size() && Text[Decided] == u'0') ++Decided;
      const bool Hex = Hexadecimal || (Decided < Text.size() && (Text[Decided] == u'x' || Text[Decided] == u'X'));
      const CHAR16* ExpectedEnd = nullptr;
      UINT64 Expected = 7;
      const EFI_STATUS ExpectedStatus = Hex ? ScanHexText(Text.c_str(), &ExpectedEnd, &Expected)
                                            : ScanDecimalText(Text.c_str(), &ExpectedEnd, &Expected);
      const CHAR16* End = nullptr;
      UINT64 Value = 7;
      EXPECT_EQ(ScanAutoRadixText(Text.c_str(), Hexadecimal, &End, &Value), ExpectedStatus);
      EXPECT_EQ(Value, Expected);
      EXPECT_EQ(End, ExpectedEnd);
    }
  }
}

TEST(CoreTakeNextParam, SplitsInPlaceAndKeepsYieldingEmptyText) {
  struct Case {
    std::u16string_view List;
    std::vector<std::u16string> Parameters;  // then empty text for ever
  };
  const Case Cases[] = {
      {u"a,,b", {u"a", u"", u"b"}},
      {u"abc", {u"abc"}},
      {u"a,", {u"a"}},
      {u",a", {u"", u"a"}},
      {u" a , b", {u" a ", u" b"}},  // neither trimmed nor unquoted
      {u"", {}},
  };
  for (const Case& Row : Cases) {
    SCOPED_TRACE(std::string(Row.List.begin(), Row.List.end()));
    std::vector<CHAR16> List = Exact(Row.List);
    CHAR16* Cursor = List.data();
    for (const std::u16string& Expected : Row.Parameters) {
      const CHAR16* Parameter = TakeNextParam(&Cursor);
      ASSERT_NE(Parameter, nullptr);
      EXPECT_EQ(std::u16string(Parameter), Expected);
    }
    const CHAR16* Terminator = List.data() + Row.List.size();
    for (int Repeat = 0; Repeat < 3; ++Repeat) {
      const CHAR16* Parameter = TakeNextParam(&Cursor);
      ASSERT_NE(Parameter, nullptr);
      EXPECT_EQ(*Parameter, 0);
      EXPECT_EQ(Cursor, Terminator);
    }
  }
}

}  // namespace
