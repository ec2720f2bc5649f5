// Hexadecimal byte strings, GUID text and the two address parsers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "devpath/core/number.h"
#include "devpath/core/text_parse.h"
#include "tests/support/bytes.h"
#include "tests/support/text.h"

namespace {

using test_support::Bytes;
using test_support::BytesOf;
using test_support::Exact;
using test_support::Narrow;

// Runs the hexadecimal, GUID, dashed-hex and IP address parsers over fixed tables, then compares
// the address scans with plain restatements built on the checked number parsers. Outputs are
// prefilled with this byte, so a refused text that still wrote something shows up as a difference.
// Texts pass through Exact, whose block ends at the terminator, so that a read beyond it leaves
// the allocation and a sanitizer can catch it. The random tests use fixed seeds and trace the text
// built, so a failing text can be found again.
constexpr std::uint8_t Untouched = 0xEE;

// Sets the whole object representation, so a later BytesOf comparison covers each byte. Object has
// to be trivially copyable for memset to be allowed on it.
template <typename Object>
Object Filled() {
  Object Value;
  std::memset(&Value, Untouched, sizeof Value);
  return Value;
}

TEST(CoreHexTextToBytes, ConvertsPairsAndWritesOnlyOnSuccess) {
  struct Case {
    std::u16string_view Text;
    // Length counts characters and Capacity counts bytes: four characters need a capacity of two.
    // Length goes to the parser as it stands and may differ from the real length of Text.
    UINTN Length, Capacity;
    EFI_STATUS Status;
    Bytes Written;  // the bytes written, on success
  };
  // The oversized row uses MaxTextLength + 2, an even number, with ample capacity, so that neither
  // oddness nor a small buffer can explain its refusal. Its text has four characters, so the
  // refusal must come before the text is read that far.
  const Case Cases[] = {
      {u"0aFf", 4, 2, EFI_SUCCESS, {0x0A, 0xFF}},
      {u"0aFf99", 4, 2, EFI_SUCCESS, {0x0A, 0xFF}},  // only Length characters
      {u"0aFf", 2, 8, EFI_SUCCESS, {0x0A}},
      {u"0aFf", 0, 0, EFI_SUCCESS, {}},
      {u"0aFf", 4, 1, EFI_BUFFER_TOO_SMALL, {}},
      {u"0aFf", 3, 2, EFI_INVALID_PARAMETER, {}},
      {u"0aFf", MaxTextLength + 2, MaxTextLength, EFI_INVALID_PARAMETER, {}},
      {u"0a", 4, 2, EFI_UNSUPPORTED, {}},  // the terminator is not a digit
      {u"0aFg", 4, 2, EFI_UNSUPPORTED, {}},
      {u" 0aF", 4, 2, EFI_UNSUPPORTED, {}},
  };
  for (const Case& Row : Cases) {
    SCOPED_TRACE(testing::Message() << Narrow(Row.Text) << " length " << Row.Length << " capacity " << Row.Capacity);
    const std::vector<CHAR16> Text = Exact(Row.Text);
    // Eight bytes are more than a row writes, which leaves room to see a write past the converted
    // pairs.
    Bytes Output(8, Untouched);
    EXPECT_EQ(HexTextToBytes(Text.data(), Row.Length, Output.data(), Row.Capacity), Row.Status);
    Bytes Expected = Row.Written;
    // Padding with Untouched checks the tail as well as the result: for length 2 the output must
    // be 0A followed by seven EE bytes. A refused row has an empty Written, so all eight bytes
    // must still be EE, even where a valid pair came before the bad one, as in "0aFg".
    Expected.resize(Output.size(), Untouched);
    EXPECT_EQ(Output, Expected);
  }
  std::uint8_t Byte = Untouched;
  EXPECT_EQ(HexTextToBytes(nullptr, 2, &Byte, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HexTextToBytes(u"12", 2, nullptr, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Byte, Untouched);
}

TEST(CoreHexTextToBytes, AcceptsALengthOfExactlyMaxTextLength) {
  const std::vector<CHAR16> Text = Exact(std::u16string(MaxTextLength, u'f'));
  // The extra byte is a guard: the capacity passed below leaves it out, so a conversion one byte
  // too long would turn its EE into FF.
  Bytes Output(MaxTextLength / 2 + 1, Untouched);
  EXPECT_EQ(HexTextToBytes(Text.data(), MaxTextLength, Output.data(), MaxTextLength / 2), EFI_SUCCESS);
  Bytes Expected(MaxTextLength / 2, 0xFF);
  Expected.push_back(Untouched);
  EXPECT_EQ(Output, Expected);
}

TEST(CoreTextToGuid, ReadsTheFiveGroupsAtTheirFixedPlaces) {
  // The first three groups are stored low byte first and the last two in text order: "01234567"
  // becomes 67 45 23 01, while "0123" in the fourth group stays 01 23.
  const Bytes Guid = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  // Reading ends after the 36 characters of the GUID, so a closing brace or other text may follow.
  // An opening brace is refused below, so a caller has to step over it first.
  const std::u16string_view Accepted[] = {
      u"01234567-89ab-CDEF-0123-456789abcdef",
      u"01234567-89ab-CDEF-0123-456789abcdef}",
      u"01234567-89ab-CDEF-0123-456789abcdefXYZ,1",
  };
  for (std::u16string_view Row : Accepted) {
    SCOPED_TRACE(Narrow(Row));
    const std::vector<CHAR16> Text = Exact(Row);
    EFI_GUID Output = Filled<EFI_GUID>();
    EXPECT_EQ(TextToGuid(Text.data(), &Output), EFI_SUCCESS);
    EXPECT_EQ(BytesOf(Output), Guid);
  }
}

TEST(CoreTextToGuid, RefusesAnyOtherFormAndLeavesTheOutputAlone) {
  const std::u16string_view Refused[] = {
      u"01234567+89ab-CDEF-0123-456789abcdef",  // each separator in turn
      u"01234567-89ab+CDEF-0123-456789abcdef",
      u"01234567-89ab-CDEF+0123-456789abcdef",
      u"01234567-89ab-CDEF-0123+456789abcdef",
      u"0123456g-89ab-CDEF-0123-456789abcdef",  // a non-digit in each group
      u"01234567-8gab-CDEF-0123-456789abcdef",
      u"01234567-89ab-CDEg-0123-456789abcdef",
      u"01234567-89ab-CDEF-01g3-456789abcdef",
      u"01234567-89ab-CDEF-0123-456789abcdeg",
      u"{01234567-89ab-CDEF-0123-456789abcdef}",
      u"01234567-89ab-CDEF-0123-456789abcde",  // cut short at every stage
      u"01234567-89ab-CDEF-0123",
      u"01234567-89ab-CDEF-",
      u"01234567-89ab",
      u"01234567",
      u"0123",
      u"",
  };
  for (std::u16string_view Row : Refused) {
    SCOPED_TRACE(Narrow(Row));
    const std::vector<CHAR16> Text = Exact(Row);
    EFI_GUID Output = Filled<EFI_GUID>();
    // For the texts cut short the parser must notice the terminator before it looks at the later
    // fixed places, which lie outside the block.
    EXPECT_EQ(TextToGuid(Text.data(), &Output), EFI_UNSUPPORTED);
    EXPECT_EQ(BytesOf(Output), Bytes(16, Untouched));
  }
  EFI_GUID Output;
  EXPECT_EQ(TextToGuid(nullptr, &Output), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToGuid(u"01234567-89ab-CDEF-0123-456789abcdef", nullptr), EFI_INVALID_PARAMETER);
}

// Address holds the expected bytes in network order, four for IPv4 rows and sixteen for IPv6 rows.
struct AddressCase {
  std::u16string_view Text;
  Bytes Address;
};

// The EUI-64 shape: eight groups of two digits, in text order, and no
// character read past the terminator however short the text is cut.
TEST(CoreScanDashedHex, ReadsTheEui64ShapeAndRefusesEveryOtherForm) {
  struct Case {
    std::u16string_view Text;
    EFI_STATUS Status;
  };
  const Case Cases[] = {
      {u"01-23-45-67-89-ab-CD-EF", EFI_SUCCESS},
      {u"01-23-45-67-89-ab-CD-EF-", EFI_SUCCESS},  // what follows is the caller's
      {u"01-23-45-67-89-ab-CD-EFx", EFI_SUCCESS},
      {u"01-23-45-67-89-ab-CD-E", EFI_UNSUPPORTED},
      {u"01-23-45-67-89-ab-CD", EFI_UNSUPPORTED},
      {u"01-23-45-67-89-ab-CD-", EFI_UNSUPPORTED},
      {u"01-23-45-67-89-ab-CDEF", EFI_UNSUPPORTED},
      {u"01-23-45-67-89-ab-CD+EF", EFI_UNSUPPORTED},
      {u"01-23-45-67-89-ab-CD-EG", EFI_UNSUPPORTED},
      {u"1-23-45-67-89-ab-CD-EF", EFI_UNSUPPORTED},
      {u"012-3-45-67-89-ab-CD-EF", EFI_UNSUPPORTED},
      {u" 01-23-45-67-89-ab-CD-EF", EFI_UNSUPPORTED},
      {u"", EFI_UNSUPPORTED},
  };
  const Bytes Eui64 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  for (const Case& Row : Cases) {
    SCOPED_TRACE(Narrow(Row.Text));
    const std::vector<CHAR16> Text = Exact(Row.Text);
    Bytes Output(8, Untouched);
    ASSERT_EQ(ScanDashedHex(Text.data(), Eui64Shape, Output.data()), Row.Status);
    // A refused row checks the status alone. Nothing here promises that Output is unchanged after
    // a refusal, unlike the tests of the GUID and address parsers.
    if (Row.Status == EFI_SUCCESS) {
      EXPECT_EQ(Output, Eui64);
    }
  }
}

TEST(CoreTextToIpv4Address, AcceptsFourNumbersAndOptionalPrefixLengths) {
  // A prefix length is range-checked and then dropped, so "/24" leaves the address as it was. The
  // fourth number ends the address unless a '/' follows, which is why "1.2.3.4.5" gives 1.2.3.4.
  // Leading zeros do not switch the radix.
  const AddressCase Cases[] = {
      {u"192.168.0.1", {192, 168, 0, 1}},  {u"192.168.0.1/24", {192, 168, 0, 1}},
      {u"192.168.0.1/", {192, 168, 0, 1}}, {u"192.168.0.1 trailing text", {192, 168, 0, 1}},
      {u"1.2.3.4.5", {1, 2, 3, 4}},        {u"1.2.3.4/8/16", {1, 2, 3, 4}},
      {u"1.2.3.4/32", {1, 2, 3, 4}},       {u"001.002.003.004", {1, 2, 3, 4}},
      {u"0.0.0.0", {0, 0, 0, 0}},          {u"255.255.255.255", {255, 255, 255, 255}},
  };
  for (const AddressCase& Row : Cases) {
    SCOPED_TRACE(Narrow(Row.Text));
    const std::vector<CHAR16> Text = Exact(Row.Text);
    EFI_IPv4_ADDRESS Output = Filled<EFI_IPv4_ADDRESS>();
    EXPECT_EQ(TextToIpv4Address(Text.data(), &Output), EFI_SUCCESS);
    EXPECT_EQ(BytesOf(Output), Row.Address);
  }
}

TEST(CoreTextToIpv4Address, RefusesMalformedTextAndLeavesTheOutputAlone) {
  const std::u16string_view Refused[] = {
      u"192.168.0",
      u"192.168.0.",
      u"1..2.3.4",
      u"256.1.1.1",
      u"1.2.3.256",
      u"1.2.3.4/33",
      u"1.2.3.4/8/33",
      u"1.2,3.4",
      u" 1.2.3.4",
      u"",
      u"18446744073709551616.1.1.1",
      u"1.2.3.4/18446744073709551616",
  };
  for (std::u16string_view Row : Refused) {
    SCOPED_TRACE(Narrow(Row));
    const std::vector<CHAR16> Text = Exact(Row);
    EFI_IPv4_ADDRESS Output = Filled<EFI_IPv4_ADDRESS>();
    EXPECT_EQ(TextToIpv4Address(Text.data(), &Output), EFI_UNSUPPORTED);
    EXPECT_EQ(BytesOf(Output), Bytes(4, Untouched));
  }
  EFI_IPv4_ADDRESS Output;
  EXPECT_EQ(TextToIpv4Address(nullptr, &Output), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToIpv4Address(u"1.2.3.4", nullptr), EFI_INVALID_PARAMETER);
}

TEST(CoreTextToIpv4Address, MeasuresALongTextOnce) {
  // Half a million prefix lengths in a text of MaxTextLength - 1 characters:
  // accepted, and in linear time.
  std::u16string Longest = u"1.2.3.4";
  while (Longest.size() + 2 <= MaxTextLength - 1) Longest += u"/1";
  const std::vector<CHAR16> Text = Exact(Longest);
  EFI_IPv4_ADDRESS Output = Filled<EFI_IPv4_ADDRESS>();
  EXPECT_EQ(TextToIpv4Address(Text.data(), &Output), EFI_SUCCESS);
  EXPECT_EQ(BytesOf(Output), (Bytes{1, 2, 3, 4}));
  // Over MaxTextLength the first number is already refused.
  const std::vector<CHAR16> TooLong = Exact(Longest + u"/1/1");
  Output = Filled<EFI_IPv4_ADDRESS>();
  EXPECT_EQ(TextToIpv4Address(TooLong.data(), &Output), EFI_UNSUPPORTED);
  EXPECT_EQ(BytesOf(Output), Bytes(4, Untouched));
}

TEST(CoreTextToIpv6Address, AcceptsGroupsCompressionAndPrefixLengths) {
  // Groups are stored high byte first, so "fe80" gives FE 80. A '::' may stand for a single
  // missing group, as in "1:2:3:4:5:6::8".
  const AddressCase Cases[] = {
      {u"::", Bytes(16, 0)},
      {u"::1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {u"1::", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {u"fe80::1:2", {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2}},
      {u"1:2:3:4:5:6:7:8", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
      {u"1:2:3:4:5:6::8", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0, 0, 8}},
      {u"::2:3:4:5:6:7:8", {0, 0, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
      {u"::/64", Bytes(16, 0)},
      {u"1::/0", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {u"1:2:3:4:5:6:7:8/128", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
      // A ':' after the eighth group ends the address.
      {u"1:2:3:4:5:6:7:8::", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
      {u"1:2:3:4:5:6:7:8:9", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
      {u"FFFF::ffff", {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
      {u"0001::", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // The group parser takes a radix prefix: four characters, value 0x12.
      {u"0x12::", {0, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {u"1::2 trailing", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
  };
  for (const AddressCase& Row : Cases) {
    SCOPED_TRACE(Narrow(Row.Text));
    const std::vector<CHAR16> Text = Exact(Row.Text);
    EFI_IPv6_ADDRESS Output = Filled<EFI_IPv6_ADDRESS>();
    EXPECT_EQ(TextToIpv6Address(Text.data(), &Output), EFI_SUCCESS);
    EXPECT_EQ(BytesOf(Output), Row.Address);
  }
}

TEST(CoreTextToIpv6Address, RefusesMalformedTextAndLeavesTheOutputAlone) {
  const std::u16string_view Refused[] = {
      u":1",
      u":",
      u"",
      u"1::2::3",
      u"1:2:3:4:5:6:7",  // short, no '::'
      u"1:2",
      u"1/64",
      u"1::2:3:4:5:6:7:8",  // '::' in a full address
      u"12345::",           // five characters in a group
      u"00001::",
      u"0x123::",
      u"1::/129",
      u"1:2:3:4:5:6:7:8/129",
      u"1::/18446744073709551616",
      u"::/",  // '/' with no prefix length after it
      u"1::/",
      u"::/a",
      u"1:/64",
      u"/64",
      u"g::",
      u" ::",
  };
  for (std::u16string_view Row : Refused) {
    SCOPED_TRACE(Narrow(Row));
    const std::vector<CHAR16> Text = Exact(Row);
    EFI_IPv6_ADDRESS Output = Filled<EFI_IPv6_ADDRESS>();
    EXPECT_EQ(TextToIpv6Address(Text.data(), &Output), EFI_UNSUPPORTED);
    EXPECT_EQ(BytesOf(Output), Bytes(16, Untouched));
  }
  EFI_IPv6_ADDRESS Output;
  EXPECT_EQ(TextToIpv6Address(nullptr, &Output), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToIpv6Address(u"::", nullptr), EFI_INVALID_PARAMETER);
}

// A text of one to Most pieces, each drawn at random from Pieces.
template <std::size_t N>
std::u16string RandomText(std::mt19937& Random, const std::u16string_view (&Pieces)[N], int Most) {
  std::uniform_int_distribution<std::size_t> PieceIndex(0, N - 1);
  std::uniform_int_distribution<int> PieceCount(1, Most);
  std::u16string Built;
  for (int Count = PieceCount(Random); Count != 0; --Count) Built += Pieces[PieceIndex(Random)];
  return Built;
}

// Texts built from the pieces that drive the address parsers into their
// rarer states. Under the sanitizers any write past the work area or read
// past the terminator fails the test; without them the invariants still
// hold: only the two statuses, and the output touched only on success.
TEST(CoreAddressParsers, NoTextMakesThemMisbehave) {
  const std::u16string_view Pieces[] = {
      u"1", u"ffff", u"0x1", u"12345", u"0", u"255", u"256",      u":",     u"::",
      u".", u"/",    u"/64", u"/129",  u" ", u"x",   u"1:2:3:4:", u"5:6:7", u"1.2.3.",
  };
  // The seed fixes the engine's sequence, but the standard leaves the distribution algorithms
  // open, so another standard library may build other texts from it.
  std::mt19937 Random(20240601);
  for (int Round = 0; Round < 20000; ++Round) {
    const std::u16string Built = RandomText(Random, Pieces, 24);
    SCOPED_TRACE(Narrow(Built));
    const std::vector<CHAR16> Text = Exact(Built);

    EFI_IPv6_ADDRESS Six = Filled<EFI_IPv6_ADDRESS>();
    const EFI_STATUS SixStatus = TextToIpv6Address(Text.data(), &Six);
    ASSERT_TRUE(SixStatus == EFI_SUCCESS || SixStatus == EFI_UNSUPPORTED);
    if (SixStatus != EFI_SUCCESS) {
      ASSERT_EQ(BytesOf(Six), Bytes(16, Untouched));
    }

    EFI_IPv4_ADDRESS Four = Filled<EFI_IPv4_ADDRESS>();
    const EFI_STATUS FourStatus = TextToIpv4Address(Text.data(), &Four);
    ASSERT_TRUE(FourStatus == EFI_SUCCESS || FourStatus == EFI_UNSUPPORTED);
    if (FourStatus != EFI_SUCCESS) {
      ASSERT_EQ(BytesOf(Four), Bytes(4, Untouched));
    }
  }
}

// The scans that skip the measure of the text (for callers that measured
// it) read the numbers themselves. Against the checked number parsers, which
// the unmeasured IPv6 scan uses and the IPv4 reference below restates:
// status, address and end must agree for every text.
EFI_STATUS ReferenceIpv4(const CHAR16* Text, EFI_IPv4_ADDRESS* Output, const CHAR16** End) {
  UINT8 Address[4];
  std::size_t Stored = 0;
  const CHAR16* Position = Text;
  while (*Position >= u'0' && *Position <= u'9') {
    UINT64 Value;
    if (DecimalTextToUintChecked(Position, &Position, &Value) != EFI_SUCCESS) return EFI_UNSUPPORTED;
    // Once four numbers are stored, a further one is a prefix length, with limit 32 in place of
    // 255.
    if (Value > (Stored == 4 ? 32u : 255u)) return EFI_UNSUPPORTED;
    if (Stored < 4) Address[Stored++] = static_cast<UINT8>(Value);
    if (Stored == 4 ? *Position != u'/' : *Position != u'.') {
      if (Stored == 4) break;
      return EFI_UNSUPPORTED;
    }
    ++Position;
  }
  if (Stored < 4) return EFI_UNSUPPORTED;
  // The output is written after the last check, so a refusal leaves both Output and End alone.
  std::memcpy(Output->Addr, Address, 4);
  *End = Position;
  return EFI_SUCCESS;
}

TEST(CoreAddressScans, ReadTheirNumbersAsTheCheckedParsersDo) {
  const std::u16string_view Pieces[] = {
      u"1",     u"ffff",   u"0x1", u"0X2", u"00x3", u"0000", u"00000",
      u"12345", u"0",      u"255", u"256", u"99",   u":",    u"::",
      u".",     u"/",      u"/32", u"/33", u"/64",  u"/129", u"0000000000000000001",
      u"x",     u"X",      u" ",   u"g",   u"1.",   u"f:",   u"1:2:3:4:",
      u"5:6:7", u"1.2.3.",
  };
  std::mt19937 Random(20261225);
  for (int Round = 0; Round < 40000; ++Round) {
    const std::u16string Built = RandomText(Random, Pieces, 20);
    SCOPED_TRACE(Narrow(Built));
    const std::vector<CHAR16> Text = Exact(Built);

    EFI_IPv6_ADDRESS Six = Filled<EFI_IPv6_ADDRESS>(), CheckedSix = Filled<EFI_IPv6_ADDRESS>();
    const CHAR16 *SixEnd = nullptr, *CheckedSixEnd = nullptr;
    // The flag says whether the text has been measured. Passing true is allowed because twenty
    // short pieces stay far below MaxTextLength. Addresses and ends are compared after a refusal
    // too, so both scans must leave the same bytes behind.
    ASSERT_EQ(ScanIpv6Address(Text.data(), true, &Six, &SixEnd),
              ScanIpv6Address(Text.data(), false, &CheckedSix, &CheckedSixEnd));
    ASSERT_EQ(BytesOf(Six), BytesOf(CheckedSix));
    ASSERT_EQ(SixEnd, CheckedSixEnd);

    EFI_IPv4_ADDRESS Four = Filled<EFI_IPv4_ADDRESS>(), ReferenceFour = Filled<EFI_IPv4_ADDRESS>();
    const CHAR16 *FourEnd = nullptr, *ReferenceFourEnd = nullptr;
    // ReferenceIpv4 writes nothing on refusal, so this comparison also requires ScanIpv4Address to
    // leave its prefilled output and its end untouched.
    ASSERT_EQ(ScanIpv4Address(Text.data(), &Four, &FourEnd),
              ReferenceIpv4(Text.data(), &ReferenceFour, &ReferenceFourEnd));
    ASSERT_EQ(BytesOf(Four), BytesOf(ReferenceFour));
    ASSERT_EQ(FourEnd, ReferenceFourEnd);
  }
}

// The IPv6 scan restated over the checked number parsers, a group or
// prefix length read by each where it starts, as the scan read them before
// it read its own digits. Against it the scan must give the same status,
// address and end for every text, measured or not.
EFI_STATUS ReferenceIpv6(const CHAR16* Text, EFI_IPv6_ADDRESS* Output, const CHAR16** End) {
  UINT8 Work[16];
  // Counts bytes in Work, two per group, so 16 means eight groups. Inside this function the name
  // hides the Filled template.
  std::size_t Filled = 0;
  // Byte offset in Work at which the '::' stood. The value 16 can mean "none" because a '::' is
  // refused once all 16 bytes are filled.
  std::size_t CompressionPoint = 16;  // none
  bool PrefixExpected = false;
  const CHAR16* Position = Text;
  for (;;) {
    if (!IsHexDigit(*Position)) {
      if (*Position != u':') return EFI_UNSUPPORTED;
      // Refuses a '::' after a '/', a second '::', and one after a full address.
      if (PrefixExpected || CompressionPoint != 16 || Filled == 16) return EFI_UNSUPPORTED;
      ++Position;
      CompressionPoint = Filled;
      // At the start of the text both colons are still unread, so the second is checked here,
      // which refuses ":1". Further on, the first colon was already consumed as a separator at the
      // end of the previous round.
      if (Filled == 0 && *Position++ != u':') return EFI_UNSUPPORTED;
    }
    if (!IsHexDigit(*Position)) {
      // Reached just after a '::', where the address may stop: "1::" ends here, and ":::" counts
      // as "::" with the end on its third colon. A '/' goes on to the separator check below.
      if (*Position != u'/') break;
    } else if (PrefixExpected) {
      UINT64 PrefixLength;
      const CHAR16* PrefixEnd;
      if (DecimalTextToUintChecked(Position, &PrefixEnd, &PrefixLength) != EFI_SUCCESS) return EFI_UNSUPPORTED;
      // The 'a' in "::/a" passes the hexadecimal digit test above, but the decimal parser takes no
      // character of it, so its end equals its start.
      if (PrefixEnd == Position || PrefixLength > 128) return EFI_UNSUPPORTED;
      Position = PrefixEnd;
      // One prefix length ends the scan: after "::/6/4" the end is on the second '/'. The IPv4
      // scan would go on reading.
      break;
    } else {
      UINT64 Group;
      const CHAR16* GroupEnd;
      if (HexTextToUintChecked(Position, &GroupEnd, &Group) != EFI_SUCCESS) return EFI_UNSUPPORTED;
      if (GroupEnd - Position > 4 || Filled == 16) return EFI_UNSUPPORTED;
      // At most four characters were read, so Group fits in 16 bits and the two casts lose
      // nothing.
      Work[Filled++] = static_cast<UINT8>(Group >> 8);
      Work[Filled++] = static_cast<UINT8>(Group);
      Position = GroupEnd;
    }
    if (*Position == u'/') {
      PrefixExpected = true;
    } else if (*Position != u':' || Filled == 16) {
      break;
    }
    ++Position;
  }
  const bool Compressed = CompressionPoint != 16;
  // A full address must have no '::' and a shorter one must have it. This refuses "1/64" as well
  // as "1::2:3:4:5:6:7:8".
  if (Filled == 16 ? Compressed : !Compressed) return EFI_UNSUPPORTED;
  UINT8 Address[16] = {};
  // Copies the groups before the '::' to the front and those after it to the back, over zeros. For
  // "fe80::1:2" Filled is 6 and CompressionPoint 2: two bytes go to offset 0 and four to offset
  // 12. Without a '::' the first copy takes all 16 bytes and the second takes none.
  std::memcpy(Address, Work, CompressionPoint);
  std::memcpy(Address + 16 - (Filled - CompressionPoint), Work + CompressionPoint, Filled - CompressionPoint);
  std::memcpy(Output->Addr, Address, 16);
  *End = Position;
  return EFI_SUCCESS;
}

// The scan, measured and not, and TextToIpv6Address against the reference.
void ExpectIpv6AsReference(const std::vector<CHAR16>& Text) {
  EFI_IPv6_ADDRESS Reference = Filled<EFI_IPv6_ADDRESS>();
  const CHAR16* ReferenceEnd = nullptr;
  const EFI_STATUS Expected = ReferenceIpv6(Text.data(), &Reference, &ReferenceEnd);
  // The vector includes the terminator, which does not count towards the bound.
  const bool WithinBound = Text.size() - 1 <= MaxTextLength;
  for (int Way = 0; Way < 3; ++Way) {
    SCOPED_TRACE(Way == 0 ? "measured scan" : Way == 1 ? "unmeasured scan" : "TextToIpv6Address");
    // The measured scan takes the length as already checked, so a text over the bound breaks its
    // precondition.
    if (Way == 0 && !WithinBound) continue;
    EFI_IPv6_ADDRESS Address = Filled<EFI_IPv6_ADDRESS>();
    const CHAR16* End = nullptr;
    const EFI_STATUS Status = Way == 2 ? TextToIpv6Address(Text.data(), &Address, &End)
                                       : ScanIpv6Address(Text.data(), Way == 0, &Address, &End);
    // A failed ASSERT returns from this function alone, so the caller's loop still goes on to its
    // next text.
    ASSERT_EQ(Status, Expected);
    ASSERT_EQ(BytesOf(Address), BytesOf(Reference));
    // On refusal End must still be the nullptr it was set to.
    ASSERT_EQ(End, Status == EFI_SUCCESS ? ReferenceEnd : nullptr);
  }
}

TEST(CoreIpv6Scan, GivesTheReferenceResultForEveryShapeOfAddress) {
  // Every count of groups up to nine, the '::' before each of them or after
  // the last or not at all, each followed by every kind of end.
  const std::u16string_view Groups[] = {u"1", u"fe80", u"0DB8", u"00", u"0x1a", u"0X0", u"000x"};
  const std::u16string_view Ends[] = {
      u"",     u"/0",   u"/64", u"/128", u"/0128", u"/129",   u"/",   u"/a",
      u"/64x", u"/6/4", u":",   u"::",   u":::",   u":/64",   u"::/", u",",
      u")",    u" 1",   u"x",   u"g",    u".1",    u".1.2.3", u"::1", u"/18446744073709551616",
  };
  std::size_t Rows = 0;
  // Nine groups are one more than fit: with no '::' the scan has to stop at the colon after the
  // eighth.
  for (std::size_t Count = 0; Count <= 9; ++Count) {
    for (std::size_t Compression = 0; Compression <= Count + 1; ++Compression) {
      for (const std::u16string_view End : Ends) {
        std::u16string Built;
        for (std::size_t Index = 0; Index < Count; ++Index) {
          if (Index == Compression) Built += Index == 0 ? u"::" : u":";
          if (Index != 0 && Index != Compression) Built += u':';
          // Rows grows with each text and shifts the choice of spelling, so that each spelling
          // meets different positions and ends. With Rows at 8, the first group is entry 1 of the
          // seven, "fe80".
          Built += Groups[(Index + Rows) % std::size(Groups)];
        }
        // With a Count of 0 the loop above adds nothing, and this alone makes the bare "::".
        if (Compression == Count) Built += u"::";
        Built += End;
        ++Rows;
        SCOPED_TRACE(Narrow(Built));
        ExpectIpv6AsReference(Exact(Built));
      }
    }
  }
}

TEST(CoreIpv6Scan, GivesTheReferenceResultForMalformedGroupsAndSeparators) {
  const std::u16string_view Texts[] = {
      u"",
      u":",
      u"::",
      u":::",
      u"::::",
      u":1",
      u"1:",
      u"1::2::3",
      u"::1::",
      u"12345::",
      u"00000::",
      u"0000x::",
      u"000x1::",
      u"00x12::",
      u"0x123::",
      u"0x::",
      u"0xx::",
      u"0x0x1::",
      u"x1::",
      u"X::",
      u"1x::",
      u"10x1::",
      u"::0x",
      u"::0x0x",
      u"::00x1",
      u"g::",
      u" ::",
      u"\t::",
      u"::\t",
      u"1:2:3:4:5:6:7:8:9",
      u"1:2:3:4:5:6:7:8::1",
      u"::2:3:4:5:6:7:8:9",
      u"ffff:FFFF:aBcD:0:00:000:0000:1",
      u"1:2:3:4:5:6:7:80000",
      u"::ffff:1.2.3.4",
      u"1::/00000000000000000000129",
      u"1::/00000000000000000000128",
      u"::/099",
      u"1:2:3:4:5:6:7:8/1:",
  };
  for (const std::u16string_view Text : Texts) {
    SCOPED_TRACE(Narrow(Text));
    ExpectIpv6AsReference(Exact(Text));
  }
}

TEST(CoreIpv6Scan, GivesTheReferenceResultForRandomTexts) {
  const std::u16string_view Pieces[] = {
      u"1",  u"ffff", u"0x1", u"0X2",  u"00x3", u"0000", u"00000", u"12345", u"0",  u"x",        u"X",     u":",
      u"::", u"/",    u"/64", u"/129", u"/0",   u" ",    u"g",     u".",     u"f:", u"1:2:3:4:", u"5:6:7",
  };
  std::mt19937 Random(20261226);
  for (int Round = 0; Round < 40000; ++Round) {
    const std::u16string Built = RandomText(Random, Pieces, 20);
    SCOPED_TRACE(Narrow(Built));
    ExpectIpv6AsReference(Exact(Built));
  }
}

// Over MaxTextLength a number is refused where the rest of the text from
// its start is too long: at the start of the text always, after a leading
// "::" or "::/" only some characters past the bound.
TEST(CoreIpv6Scan, GivesTheReferenceResultAtTheBoundOfTheText) {
  const std::u16string_view Heads[] = {u"1::", u"::1", u"::/1", u"::", u"::/", u"1:2::/1", u":::"};
  for (const std::u16string_view Head : Heads) {
    // The range runs to MaxTextLength + 5 because the bound applies from where a number starts. In
    // "::/" followed by zeros the number starts at offset 3, so a total of MaxTextLength + 3 still
    // passes and one more is refused. "::1" followed by spaces passes up to MaxTextLength + 2.
    for (std::size_t Length = MaxTextLength - 1; Length <= MaxTextLength + 5; ++Length) {
      // Zeros lengthen the number itself, while spaces end it at once and lengthen just the text
      // after it.
      for (const CHAR16 Fill : {u'0', u' '}) {
        SCOPED_TRACE(testing::Message() << Narrow(Head) << " to " << Length << " with '" << char(Fill) << "'");
        std::u16string Built(Head);
        Built.resize(Length, Fill);
        ExpectIpv6AsReference(Exact(Built));
      }
    }
  }
}

}  // namespace
