#include <string>

#include "devpath/device_path_text.h"
#include "devpath/to_text/printers.h"
#include "tests/support/devpath_support.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::HexBytes;
using test_support::Narrow;

struct PathCase {
  const char* name;
  const char* hex;
  bool display_only;
  bool shortcuts;
  const char* expected;  // the text, or "error: MESSAGE"
};
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class PathToText : public PoolTest {
 protected:
  std::string Convert(const test_support::Bytes& path, bool display_only, bool shortcuts) {
    // An exact-size copy, so that the sanitizers see any read past the input.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[path.size() + 1]);
    std::copy(path.begin(), path.end(), exact.get());
    DevicePathError error;
    CHAR16* text = DevicePathToText(exact.get(), path.size(), display_only, shortcuts, &error);
    if (text == nullptr) return "error: " + Narrow(error.Message, std::char_traits<char16_t>::length(error.Message));
    std::string result = Narrow(text, std::char_traits<char16_t>::length(text));
    PoolFree(text);
    return result;
  }
};

// A VT-100 terminal vendor node and a UART flow-control node of 24 bytes.
constexpr const char* kVt100 = "030A1400 6560A6DF19B4D3119A2D0090273FC14D";
constexpr const char* kPci1F2 = "01010600 021F";

const PathCase kCases[] = {
    {"EmptyInput", "", false, false, ""},
    {"EndNodeOnly", "7FFF0400", false, false, ""},
    {"BytesAfterTheEndAreIgnored", "7FFF0400 01010600021F 0101", false, false, ""},
    {"LoneNodeWithoutEnd", kPci1F2, false, false, "Pci(0x1F,0x2)"},
    {"NodesOfOneInstanceAreJoinedBySlash", "01010600021F 01010600 0000 7FFF0400", false, false,
     "Pci(0x1F,0x2)/Pci(0x0,0x0)"},
    {"EndOfInstancePrintsCommaWithoutSlash", "01010600021F 01010600 0301 7F010400 01010600 0502 7FFF0400", false, false,
     "Pci(0x1F,0x2)/Pci(0x1,0x3),Pci(0x2,0x5)"},
    {"EndOfInstanceFirstAndTwice", "7F010400 7F010400 01010600021F", false, false, ",,Pci(0x1F,0x2)"},
    {"GenericMessaging", "03630700 00A0C9 7FFF0400", false, false, "Msg(99,00A0C9)"},
    {"GenericWithoutBody", "01020400", false, false, "HardwarePath(2)"},
    {"GenericTypeZero", "00000400", false, false, "Path(0,0)"},
    {"GenericUnknownType", "80030500 FF", false, false, "Path(128,3,FF)"},
    {"GenericEndTypeOtherSubType", "7F020400", false, false, "Path(127,2)"},
    {"GenericBbs", "05020600 ABCD", false, false, "BbsPath(2,ABCD)"},
    {"GenericMedia", "04630400", false, false, "MediaPath(99)"},
    {"GenericAcpi", "02630400", false, false, "AcpiPath(99)"},
    {"NodeShorterThanItsPrinterReads", "01010500 02", false, false, "HardwarePath(1,02)"},
    {"MacShorterThanItsLayout", "030B0A00 001122334455", false, false, "Msg(11,001122334455)"},
    {"AcpiExStringsNotTerminated", "02021300 D041030A 00000000 00000000 616263", false, false,
     "AcpiPath(2,D041030A0000000000000000616263)"},
    // An empty file path prints nothing; the text stays terminated whether
    // or not the output grew for the node.
    {"EmptyFilePathAlone", "04040600 0000 7FFF0400", false, false, ""},
    {"EmptyFilePathAfterANode", "01010600021F 04040600 0000 7FFF0400", false, false, "Pci(0x1F,0x2)/"},
    {"FilePathNotTerminated", "04040600 4100", false, false, "MediaPath(4,4100)"},
    {"FilePathOddLengthWithoutWholeTerminator", "04040700 410000", false, false, "MediaPath(4,410000)"},
    {"IscsiNameNotTerminated", "03131400 0000 0000 0000000000000000 0000 6162", false, false,
     "Msg(19,00000000000000000000000000006162)"},
    {"BbsDescriptionNotTerminated", "05010900 0200 0000 41", false, false, "BbsPath(1,0200000041)"},
    {"VendorShorterThan20", "030A1300 6560A6DF19B4D3119A2D0090273FC1", false, true,
     "Msg(10,6560A6DF19B4D3119A2D0090273FC1)"},
    {"ShortcutVendorNode", kVt100, false, true, "VenVt100()"},
    {"ShortcutsOff", kVt100, false, false, "VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)"},
    {"UartFlowControlTooShortForItsShortcut", "030A1500 9D9A49372F54894CA02635DA142094E4 01", false, true,
     "VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,01)"},
    {"UartFlowControlFull", "030A1800 9D9A49372F54894CA02635DA142094E4 01000000", false, true,
     "UartFlowCtrl(Hardware)"},
    // Both map bits set: no shortcut word, so the node keeps its place in the
    // text in the general form instead of vanishing.
    {"UartFlowControlBothBits",
     "02010C00D041030A00000000 01010600021F 030A1800 9D9A49372F54894CA02635DA142094E4 03000000", false, true,
     "PciRoot(0x0)/Pci(0x1F,0x2)/VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,03000000)"},
    {"SasTooShortForItsShortcut", "030A1800 B4DD87D48B00D911AFDC001083FFCA4D 00000000", false, true,
     "VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,00000000)"},
    {"TruncatedHeader", "0101", false, false, "error: truncated node header at byte 0"},
    {"TruncatedHeaderAfterANode", "01010600021F 010106", false, false, "error: truncated node header at byte 6"},
    {"LengthBelowFour", "01010200", false, false, "error: node at byte 0 has length 2, below 4"},
    {"LengthZeroWouldLoopForever", "01010600021F 00000000", false, false,
     "error: node at byte 6 has length 0, below 4"},
    {"LengthPastTheEnd", "01010800 021F", false, false, "error: node at byte 0 has length 8 but only 6 bytes remain"},
    {"ErrorAfterEndOfInstance", "7F010400 FFFF", false, false, "error: truncated node header at byte 4"},
};

class PathToTextCases : public PathToText, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathToTextCases, Converts) {
  const PathCase& c = GetParam();
  EXPECT_EQ(Convert(HexBytes(c.hex), c.display_only, c.shortcuts), c.expected);
}

INSTANTIATE_TEST_SUITE_P(WholePath, PathToTextCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathToText, GenericFormReadsBackToTheSameBytes) {
  for (const char* hex : {"03630700 00A0C9", "80030500 FF", "01020400", "7F020400", "05020600 ABCD"}) {
    const test_support::Bytes node = HexBytes(hex);
    const std::string text = Convert(node, false, false);
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(test_support::Widen(text).c_str(), &size, nullptr);
    ASSERT_NE(path, nullptr) << text;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(path);
    EXPECT_EQ(test_support::ToHex(bytes, size), test_support::ToHex(node) + " 7F FF 04 00") << text;
    PoolFree(path);
  }
}

// Nodes of the kinds whose text has rules of its own that have no text of
// their keyword which reads back to the same bytes: each prints in the
// generic form, and that text reads back to the node.
struct FallbackCase {
  const char* name;
  const char* hex;
};
void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

const FallbackCase kFallbacks[] = {
    {"NvdimmAcpiAdrShorterThan8", "02040700 010203"},
    {"NvdimmShorterThan20", "03201300 67452301AB89EFCD0123456789ABCD"},
    {"RestServiceShorterThan6", "03210500 01"},
    {"RestServiceStandardFormLongerThan6", "03210700 010200"},
    {"RestServiceVendorFormShorterThan22", "03211500 FF01 67452301AB89EFCD0123456789ABCD"},
    {"RestServiceVendorFormOfOnlyTheStandardBytes", "03210600 FF01"},
    {"NvmeOfWithoutRoomForTheNqn", "03221500 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7"},
    {"NvmeOfNqnWithoutNulInTheNode", "03221800 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 6E6E6E"},
    {"NvmeOfBytesAfterTheNqn", "03221800 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 6E0000"},
    {"NvmeOfNqnContinuationByteFirst", "03221700 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 8000"},
    {"NvmeOfNqnOverlongForm", "03221800 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 C0AE00"},
    {"NvmeOfNqnSequenceCutByNul", "03221800 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 E28200"},
    {"NvmeOfNqnSurrogateInUtf8", "03221900 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 EDA08000"},
    {"NvmeOfNqnOutsideUcs2", "03221A00 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 F09F988000"},
    {"NvmeOfNqnNotALeadByte", "03221700 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 FF00"},
    {"NvmeOfNqnControlCharacter", "03221800 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 6E0900"},
    {"NvmeOfNqnDelete", "03221700 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 7F00"},
    {"NvmeOfNqnComma", "03221800 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 612C00"},
    {"NvmeOfNqnOpenParenthesis", "03221700 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 2800"},
    {"NvmeOfNqnCloseParenthesis", "03221700 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 2900"},
    {"NvmeOfNqnPairedParentheses", "03221800 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 282900"},
    {"NvmeOfIdTypeZero", "03221700 00 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 6E00"},
    {"NvmeOfIdTypeFour", "03221700 04 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 6E00"},
    {"NvmeOfEui64WithBytesPastItsEight", "03221700 01 0011223344556677 0000000000000001 6E00"},
};

class GenericFallback : public PathToText, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(GenericFallback, PrintsTheGenericFormThatReadsBack) {
  const test_support::Bytes node = HexBytes(GetParam().hex);
  std::string expected = std::string(node[0] == 2 ? "AcpiPath(" : "Msg(") + std::to_string(node[1]);
  if (node.size() > 4) {
    expected += ",";
    for (const char digit : test_support::ToHex(node.data() + 4, node.size() - 4)) {
      if (digit != ' ') expected += digit;
    }
  }
  const std::string text = Convert(node, false, true);
  EXPECT_EQ(text, expected + ")");
  UINTN size = 0;
  EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(test_support::Widen(text).c_str(), &size, nullptr);
  ASSERT_NE(path, nullptr) << text;
  EXPECT_EQ(test_support::ToHex(reinterpret_cast<const std::uint8_t*>(path), size),
            test_support::ToHex(node) + " 7F FF 04 00");
  PoolFree(path);
}

INSTANTIATE_TEST_SUITE_P(NewerKinds, GenericFallback, ::testing::ValuesIn(kFallbacks),
                         [](const auto& info) { return std::string(info.param.name); });

// The longest NQN that the parser writes, 223 bytes, prints; one byte more
// is the generic form.
TEST_F(PathToText, NvmeOfNqnOfMoreThan223BytesIsGeneric) {
  for (const std::size_t count : {223u, 224u}) {
    test_support::Bytes node = HexBytes("03220000 01 0011223344556677 0000000000000000");
    node.insert(node.end(), count, 'q');
    node.push_back(0);
    node[2] = static_cast<std::uint8_t>(node.size());
    const std::string text = Convert(node, false, false);
    EXPECT_EQ(text.rfind(count == 223 ? "NVMEoF(qqq" : "Msg(34,01", 0), 0u) << text;
  }
}

// A path of many small nodes: every allocation the conversion makes is made
// to fail in turn; each run fails cleanly and leaves nothing behind.
TEST_F(PathToText, EveryAllocationFailureGivesNullAndNoLeak) {
  std::string hex;
  for (int index = 0; index < 40; ++index) hex += "01010600021F 03630700 00A0C9 7F010400 ";
  const test_support::Bytes path = HexBytes(hex);
  for (unsigned call = 1;; ++call) {
    host::Firmware faulty;
    faulty.FailOn(host::Service::AllocatePool, call);
    DevicePathError error;
    CHAR16* text = DevicePathToText(path.data(), path.size(), 0, 0, &error);
    EXPECT_EQ(faulty.LiveBlocks(), text == nullptr ? 0u : 1u) << "allocation " << call;
    if (text != nullptr) {
      PoolFree(text);
      EXPECT_LT(faulty.CallCount(host::Service::AllocatePool), call) << "allocation " << call << " failed";
      break;
    }
    EXPECT_EQ(Narrow(error.Message, std::char_traits<char16_t>::length(error.Message)), "out of memory");
    ASSERT_LT(call, 10000u);
  }
}

// The counted form gives the text's own length, whatever the last node
// printed: nothing (an empty file path), an instance end, a generic node.
TEST_F(PathToText, TheCountedFormGivesTheTextsLength) {
  const char* const Paths[] = {
      "",
      "7FFF0400",
      "01010600021F7FFF0400",
      "0404060000007FFF0400",
      "01010600021F7F01040001010600001C7FFF0400",
      "01010600021F7F010400",
      "0101060002",
      "AA55080001020304",
  };
  for (const char* Hex : Paths) {
    SCOPED_TRACE(Hex);
    const test_support::Bytes path = HexBytes(Hex);
    UINTN length = 12345;
    CHAR16* text = DevicePathToTextCounted(path.data(), path.size(), 0, 1, nullptr, &length);
    CHAR16* plain = DevicePathToText(path.data(), path.size(), 0, 1, nullptr);
    ASSERT_EQ(text == nullptr, plain == nullptr);
    if (text != nullptr) {
      EXPECT_EQ(length, std::char_traits<char16_t>::length(text));
      EXPECT_EQ(std::u16string(text), std::u16string(plain));
    }
    PoolFree(text);
    PoolFree(plain);
  }
}

TEST_F(PathToText, OneMegabytePathOfSmallNodesConvertsWithFewAllocations) {
  test_support::Bytes path;
  const test_support::Bytes node = HexBytes("01010600021F");
  while (path.size() + node.size() <= (1u << 20)) path.insert(path.end(), node.begin(), node.end());
  const std::size_t before = firmware.TotalAllocations();
  CHAR16* text = DevicePathToText(path.data(), path.size(), 0, 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::char_traits<char16_t>::length(text), (path.size() / 6) * 14 - 1);
  EXPECT_LT(firmware.TotalAllocations() - before, 64u);
  PoolFree(text);
}

// A path above 1 MiB first asks for room for its whole estimated text; when
// that cannot be had it starts smaller and grows, and the text is the same.
TEST_F(PathToText, LongPathWithoutRoomForItsEstimateStillConverts) {
  test_support::Bytes path;
  const test_support::Bytes node = HexBytes("01010600021F");
  while (path.size() <= (1u << 20) + 6) path.insert(path.end(), node.begin(), node.end());
  CHAR16* whole = DevicePathToText(path.data(), path.size(), 0, 0, nullptr);
  ASSERT_NE(whole, nullptr);
  const std::u16string expected(whole);
  PoolFree(whole);

  host::Firmware faulty;
  faulty.FailOn(host::Service::AllocatePool, 1);
  CHAR16* text = DevicePathToText(path.data(), path.size(), 0, 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), expected);
  EXPECT_EQ(faulty.LiveBlocks(), 1u);
  PoolFree(text);
}

// A copy of Length characters that stopped at a NUL or at Limit, into a
// text of '#': the characters before it are the source's, those from Limit
// on untouched, and those between either (a group may be moved whole).
void ExpectCopied(const std::u16string& copy, const std::u16string& source, std::size_t length, std::size_t limit) {
  for (std::size_t index = 0; index < copy.size(); ++index) {
    if (index < length) {
      EXPECT_EQ(copy[index], source[index]) << "character " << index;
    } else if (index >= limit) {
      EXPECT_EQ(copy[index], u'#') << "character " << index;
    } else {
      EXPECT_TRUE(copy[index] == u'#' || copy[index] == source[index]) << "character " << index;
    }
  }
}

// The measure and the copy of a file path's text, which test four
// characters at a time: a NUL in any of the four places of a group, or past
// the last whole group, is found at any alignment; characters whose bytes
// are 0 alone, or whose high bit is set, are not taken for a NUL; no more
// than Limit characters are looked at; and the copy writes the characters
// before the NUL, may write the node's own characters after them up to
// Limit (a group is moved whole), and nothing from Limit on.
TEST(WideTextLength, StopsAtTheFirstNulOrAtTheLimit) {
  const std::uint16_t kNotNul[] = {0x0001, 0x0100, 0x8000, 0xFFFF, 0x00FF, 0x8001, 0xFF00};
  for (std::size_t nul = 0; nul < 11; ++nul) {
    for (std::size_t shift = 0; shift < 2; ++shift) {
      std::uint8_t bytes[2 * 12 + 1] = {};
      for (std::size_t index = 0; index < 12; ++index) {
        const std::uint16_t character = index == nul ? 0 : kNotNul[(index + nul) % 7];
        bytes[shift + 2 * index] = static_cast<std::uint8_t>(character);
        bytes[shift + 2 * index + 1] = static_cast<std::uint8_t>(character >> 8);
      }
      for (std::size_t limit = 0; limit <= 12; ++limit) {
        SCOPED_TRACE(testing::Message() << "NUL at " << nul << ", shift " << shift << ", limit " << limit);
        const std::size_t length = nul < limit ? nul : limit;
        EXPECT_EQ(WideTextLength(bytes + shift, limit), length);
        std::u16string copy(12, u'#');
        EXPECT_EQ(CopyWideText(copy.data(), bytes + shift, limit), length);
        std::u16string source;
        for (std::size_t index = 0; index < 12; ++index) {
          source += static_cast<char16_t>(bytes[shift + 2 * index] | bytes[shift + 2 * index + 1] << 8);
        }
        ExpectCopied(copy, source, length, limit);
      }
    }
  }
}

// The widening copy of a Uri's bytes, eight at a time: a NUL in any place of
// a group or past the last whole group, at any alignment; bytes with the
// high bit set are neither taken for a NUL nor sign-extended; the copy
// writes the bytes before the NUL and nothing from Limit on.
TEST(CopyNarrowText, StopsAtTheFirstNulOrAtTheLimit) {
  const std::uint8_t kNotNul[] = {0x01, 0x80, 0xFF, 0x7F, 0x41, 0x81, 0xFE};
  constexpr std::size_t kBytes = 20;
  for (std::size_t nul = 0; nul <= kBytes; ++nul) {
    for (std::size_t shift = 0; shift < 8; ++shift) {
      std::uint8_t bytes[kBytes + 8] = {};
      for (std::size_t index = 0; index < kBytes; ++index) {
        bytes[shift + index] = index == nul ? 0 : kNotNul[(index + nul) % 7];
      }
      for (std::size_t limit = 0; limit <= kBytes; ++limit) {
        SCOPED_TRACE(testing::Message() << "NUL at " << nul << ", shift " << shift << ", limit " << limit);
        const std::size_t length = nul < limit ? nul : limit;
        std::u16string copy(kBytes, u'#');
        EXPECT_EQ(CopyNarrowText(copy.data(), bytes + shift, limit), length);
        ExpectCopied(copy, std::u16string(bytes + shift, bytes + shift + kBytes), length, limit);
      }
    }
  }
}

}  // namespace
