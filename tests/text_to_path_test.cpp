#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devpath/device_path_text.h"
#include "devpath/from_text/parsers.h"
#include "tests/support/devpath_support.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::Narrow;
using test_support::ToHex;
using test_support::Widen;

struct TextCase {
  const char* name;
  const char* text;
  const char* expected;  // node bytes as spaced hex, or "error: MESSAGE"
};
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class TextToPath : public PoolTest {
 protected:
  std::string Convert(const std::u16string& text) {
    DevicePathError error;
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &size, &error);
    if (path == nullptr) return "error: " + Narrow(error.Message, std::char_traits<char16_t>::length(error.Message));
    std::string hex = ToHex(reinterpret_cast<const std::uint8_t*>(path), size);
    PoolFree(path);
    return hex;
  }
};

const TextCase kCases[] = {
    {"EmptyTextIsJustTheEnd", "", "7F FF 04 00"},
    {"OneKeywordNode", "Pci(0x1F,0x2)", "01 01 06 00 02 1F 7F FF 04 00"},
    {"SlashSeparatesNodes", "Pci(0x1F,0x2)/Pci(0,0)", "01 01 06 00 02 1F 01 01 06 00 00 00 7F FF 04 00"},
    {"CommaEndsTheInstance", "HardwarePath(2),HardwarePath(3)", "01 02 04 00 7F 01 04 00 01 03 04 00 7F FF 04 00"},
    {"EmptyPiecesAreSkipped", "//HardwarePath(2)//", "01 02 04 00 7F FF 04 00"},
    {"EveryCommaEmitsEndOfInstance", "HardwarePath(2),,", "01 02 04 00 7F 01 04 00 7F 01 04 00 7F FF 04 00"},
    {"PlainTextIsAFilePath", "\\EFI", "04 04 0E 00 5C 00 45 00 46 00 49 00 00 00 7F FF 04 00"},
    {"UnknownKeywordIsAFilePath", "Foo(1)", "04 04 12 00 46 00 6F 00 6F 00 28 00 31 00 29 00 00 00 7F FF 04 00"},
    {"TextAfterTheClosingParenthesisMakesAFilePath", "Msg(1)x",
     "04 04 14 00 4D 00 73 00 67 00 28 00 31 00 29 00 78 00 00 00 7F FF 04 00"},
    {"FirstParenthesisMustCloseAtTheEnd", "Msg(1)(2)",
     "04 04 18 00 4D 00 73 00 67 00 28 00 31 00 29 00 28 00 32 00 29 00 00 00 7F FF 04 00"},
    {"SeparatorsInsideParenthesesDoNotSplit", "Msg(1,(a/b),c)", "03 01 06 00 00 00 7F FF 04 00"},
    {"KeywordsAreCaseSensitive", "msg(1)", "04 04 12 00 6D 00 73 00 67 00 28 00 31 00 29 00 00 00 7F FF 04 00"},
    // The generic keywords: SubType, then the body as pairs of digits.
    {"GenericBody", "Msg(11,00A0C9)", "03 0B 07 00 00 A0 C9 7F FF 04 00"},
    {"GenericBodyInLowerCase", "Msg(11,00a0c9)", "03 0B 07 00 00 A0 C9 7F FF 04 00"},
    {"GenericOddLastDigitUnused", "AcpiPath(1,ABC)", "02 01 05 00 AB 7F FF 04 00"},
    {"GenericPairThatIsNoDigitsStaysZero", "MediaPath(1,0G)", "04 01 05 00 00 7F FF 04 00"},
    {"GenericPrefixIsNoPair", "BbsPath(1,0x12)", "05 01 06 00 00 00 7F FF 04 00"},
    {"GenericSubTypeKeepsLowByte", "Msg(0x1FF)", "03 FF 04 00 7F FF 04 00"},
    {"GenericThirdParameterIgnored", "HardwarePath(1,AB,CD)", "01 01 05 00 AB 7F FF 04 00"},
    {"PathTypeKeepsLowByte", "Path(0x104,1,FF)", "04 01 05 00 FF 7F FF 04 00"},
    {"PathEmpty", "Path()", "00 00 04 00 7F FF 04 00"},
    // The NVMe-oF namespace of the UEFI text example: sub-type 0x22, Length
    // 21 + 51 + 1 = 73, the NID in stored order, the NQN and its NUL.
    {"NvmeOfExample",
     "NVMEoF(nqn.1991-05.org.uefi:nvmeoftarget-nvmeofdisk-target,urn:uuid:4eff7f8e-d353-4e9b-a4ec-deea8eab84d7)",
     "03 22 49 00 03 4E FF 7F 8E D3 53 4E 9B A4 EC DE EA 8E AB 84 D7 6E 71 6E 2E 31 39 39 31 2D 30 35 2E 6F 72 67 2E "
     "75 65 66 69 3A 6E 76 6D 65 6F 66 74 61 72 67 65 74 2D 6E 76 6D 65 6F 66 64 69 73 6B 2D 74 61 72 67 65 74 00 7F "
     "FF 04 00"},
    // The REST service example: out-of-band Redfish behind a MAC and IPv4
    // node.
    {"RestServiceExample",
     "PciRoot(0x2)/Pci(0x2,0x0)/Pci(0x0,0x0)/MAC(FD19FA100672,0x0)/"
     "IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)/RestService(1,2)",
     "02 01 0C 00 D0 41 03 0A 02 00 00 00 01 01 06 00 00 02 01 01 06 00 00 00 "
     "03 0B 25 00 FD 19 FA 10 06 72 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "03 0C 1B 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 21 06 00 01 02 7F FF 04 00"},
    {"UnclosedParenthesis", "Msg(1", "error: unbalanced parenthesis at character 3"},
    {"StrayClosingParenthesis", "ab)c", "error: unbalanced parenthesis at character 2"},
    {"UnclosedAfterAClosedOne", "Msg(1)/Msg((2)", "error: unbalanced parenthesis at character 10"},
    {"ParserThatReturnsNull", "HardwarePath(1)/Dns()", "error: cannot build node 2: Dns(...)"},
};

class TextToPathCases : public TextToPath, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextToPathCases, Converts) { EXPECT_EQ(Convert(Widen(GetParam().text)), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(WholeText, TextToPathCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextToPath, FilePathAtTheLengthLimit) {
  // 4 + 2 * (32765 + 1) = 65536 bytes would not fit a 16-bit Length.
  const std::string longest = Convert(std::u16string(32764, u'a'));
  EXPECT_EQ(longest.substr(0, 11), "04 04 FE FF");
  EXPECT_EQ(Convert(std::u16string(32765, u'a')),
            "error: node 1: a file path of 32765 characters is too long for a node");
}

TEST_F(TextToPath, GenericBodyAtTheLengthLimit) {
  // 65531 body bytes fill a 16-bit Length; an odd last digit adds none.
  for (const std::size_t digits : {std::size_t{131062}, std::size_t{131063}}) {
    const std::string node = Convert(u"Msg(1," + std::u16string(digits, u'A') + u")");
    EXPECT_EQ(node.substr(0, 14), "03 01 FF FF AA") << digits;
    EXPECT_EQ(node.size(), (65535 + 4) * 3 - 1) << digits;
  }
  EXPECT_EQ(Convert(u"Msg(1," + std::u16string(131064, u'A') + u")"), "error: cannot build node 1: Msg(...)");
}

// Whole-text conversion makes short nodes (up to 64 bytes) in the output's
// room itself, and longer ones, or those the output must grow for, out of
// line: on both sides of that bound, and for every keyword's node of no
// parameters (short texts whose output grows, most bytes left zero), the
// node is the one its parser makes on its own.
TEST_F(TextToPath, NodesInTheOutputAreThoseTheParsersMake) {
  std::vector<std::pair<std::u16string, std::u16string>> nodes;
  for (const TextToNodeRow* Row = TextToNodeTable; Row->Keyword != nullptr; ++Row) nodes.push_back({Row->Keyword, u""});
  for (const std::size_t body : {59, 60, 61, 62, 200})
    nodes.push_back({u"Msg", u"1," + std::u16string(2 * body, u'C')});
  nodes.push_back({u"IPv6", u"::1,TCP,Static,::2,64,::3"});
  nodes.push_back({u"MAC", u"00112233445566778899,2"});
  for (const auto& [keyword, parameters] : nodes) {
    SCOPED_TRACE(Narrow(keyword + u"(" + parameters + u")"));
    const std::optional<test_support::Bytes> alone = test_support::ParseNode(Narrow(keyword), parameters);
    const std::string whole = Convert(keyword + u"(" + parameters + u")");
    if (!alone) {
      EXPECT_EQ(whole.substr(0, 26), "error: cannot build node 1");
      continue;
    }
    EXPECT_EQ(whole, ToHex(alone->data(), alone->size()) + " 7F FF 04 00");
  }
}

// Whole-text conversion reads GUIDs, words, addresses and empty parameters
// in the caller's text when they end at the parameter's ',' or the list's
// ')', and any other parameter from a split copy, as a parser on its own
// reads every one: on both sides of that bound the node is the same.
TEST_F(TextToPath, ParametersReadInTheTextAreThoseReadSplit) {
  const std::pair<const char16_t*, const char16_t*> nodes[] = {
      {u"HD", u"1,GPT,CF338193-E4AD-C1DF-D57E-37B74C430157,0x800,0x1000"},
      {u"HD", u"1,GPT,CF338193-E4AD-C1DF-D57E-37B74C430157"},
      {u"HD", u"1,GPT,CF338193-E4AD-C1DF-D57E-37B74C430157x,1,2"},
      {u"HD", u"1,GPT,CF338193-E4AD-C1DF-D57E-37B74C43015,1,2"},
      {u"HD", u"1,GPT,,1,2"},
      {u"HD", u"1,MBR,0xCACA64C5,1,2"},
      {u"HD", u"1,MBR,0x123456789,1,2"},
      {u"HD", u"1,MBR,12x,1,2"},
      {u"HD", u"1,GPTX,1,2,3"},
      {u"HD", u"1,3,1,2,3"},
      {u"Fv", u"C70E7E4C-17D3-5AEE-C28A-BC2DF9DB8626(1)"},
      {u"IPv4", u"1.2.3.4,TCP,Static,5.6.7.8,9.9.9.9,255.0.0.0"},
      {u"IPv4", u"1.2.3.4,TCP,Static,5.6.7.8,9.9.9.9,"},
      {u"IPv4", u"1.2.3.4,TCP,Static,5.6.7.8,9.9.9.9,255.0.0"},
      {u"IPv4", u"1.2.3.4,TCP,Static,5.6.7.8,,255.0.0.0"},
      {u"IPv4", u"1.2.3.4/8,TCPx,Stati,1.2.3.4"},
      {u"IPv4", u"1.2.3.4(1),UDP,DHCP"},
      {u"IPv6", u"::1,UDP,Static,::,0x40,::1"},
      {u"IPv6", u"1::1/64,17,StatelessAutoConfigure,2::,64,"},
      {u"IPv6", u"2001:0DB8:3547:94FA:F32B:CFCE:A7D6:8F35x,TCP"},
      {u"IPv6", u"::1,TCP,Static,::2,64,fe80::1x"},
      {u"IPv6", u"::1,TCP,Static,::2,,::1"},
      {u"IPv6", u"::1,TCP,Static,::2x,64,::1"},
      {u"IPv6", u"::1,TCP,Static,::2,300,::1"},
      {u"IPv6", u"::1,TCP,Static,::2,64x,::1"},
      {u"IPv6", u"::1,TCP,Static,::2,0x40"},
      {u"HD", u"1,MBR,,1,2"},
      {u"Uart", u",8,N,1"},
      {u"Sata", u"1,,2"},
      {u"Sata", u"1,"},
      {u"Sata", u"1,0xFFFFF,1"},
      {u"Uart", u"115200,8,N,1.5"},
      {u"Uart", u"DEFAULT,DEFAULT,Even,2"},
      {u"Uart", u"9600,8,N,1"},
      {u"Uart", u"0x2580,300,O,D"},
      {u"Uart", u"115200,DEFAULT,None,1"},
      {u"Uart", u"115200x,08,n,0x2"},
      {u"Uart", u",,,"},
      {u"UsbClass", u"0x1,,3,,5"},
      {u"Ata", u"Primary,Master,0"},
      {u"NVMe", u"0x1,B1-E6-40-32-43-E3-75-4B"},
      {u"NVMe", u"0x1,b1-e6-40-32-43-e3-75-4b,2"},
      {u"NVMe", u"0x1,B1-E6-40-32-43-E3-75-4B-"},
      {u"NVMe", u"0x1,B1-E6-40-32-43-E3-75-4Bx"},
      {u"NVMe", u"0x1,B1-E6-40-32-43-E3-75"},
      {u"NVMe", u"0x1,B1-E6-40-32-43-E3-75-4"},
      {u"NVMe", u"0x1,B1-E6-40-32-43-E3-75-4G"},
      {u"NVMe", u"0x1,B1-E6-40-32-43-E3-751-4B"},
      {u"NVMe", u"0x1,B1-E6-40-32-43-E3-75-4B(1)"},
      {u"NVMe", u"0x1,"},
  };
  for (const auto& [keyword, parameters] : nodes) {
    const std::u16string text = std::u16string(keyword) + u"(" + parameters + u")";
    SCOPED_TRACE(Narrow(text));
    const std::optional<test_support::Bytes> alone = test_support::ParseNode(Narrow(keyword), parameters);
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(Convert(text), ToHex(alone->data(), alone->size()) + " 7F FF 04 00");
  }
}

TEST_F(TextToPath, LongTextOfFilePiecesConvertsWithFewAllocations) {
  std::u16string text;
  while (text.size() < (1u << 20)) text += u"\\EFI\\BOOT/";
  const std::size_t before = firmware.TotalAllocations();
  UINTN size = 0;
  EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &size, nullptr);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(size, (text.size() / 10) * 24 + 4);
  EXPECT_LT(firmware.TotalAllocations() - before, 64u);
  PoolFree(path);
}

// A text of more pieces than one split holds is split and checked in
// batches: the pieces past the first batch are built all the same, and an
// unbalanced parenthesis there is still found before any node is built or
// any note recorded.
TEST_F(TextToPath, TextsOfManyPieces) {
  std::u16string text;
  std::string expected;
  for (int index = 0; index < 70; ++index) {
    text += u"HardwarePath(" + Widen(std::to_string(index)) + u")" + (index % 9 == 8 ? u"," : u"/");
    if (index % 5 == 4) text += u"/";
    char node[16];
    std::snprintf(node, sizeof node, "01 %02X 04 00 ", index);
    expected += node;
    if (index % 9 == 8) expected += "7F 01 04 00 ";
  }
  EXPECT_EQ(Convert(text), expected + "7F FF 04 00");

  // Every piece makes a note (an extra parameter); none may be recorded.
  std::u16string noted;
  for (int index = 0; index < 70; ++index) noted += u"HardwarePath(1,AB,CD)/";
  std::size_t notes = 0;
  const TextNoteSink sink = {[](void* context, const TextNote*) { ++*static_cast<std::size_t*>(context); }, &notes};
  for (const std::size_t piece : {std::size_t{3}, std::size_t{20}, std::size_t{60}}) {
    const std::size_t start = piece * 22;  // each piece is 22 characters with its '/'
    for (const char16_t* fault : {u")", u"("}) {
      std::u16string faulty = noted;
      faulty.insert(start, fault);
      DevicePathError error;
      UINTN size = 0;
      notes = 0;
      EXPECT_EQ(TextToDevicePathNoted(faulty.c_str(), &size, &error, &sink), nullptr);
      EXPECT_EQ(Narrow(error.Message, std::char_traits<char16_t>::length(error.Message)),
                "unbalanced parenthesis at character " + std::to_string(start))
          << "piece " << piece;
      EXPECT_EQ(notes, 0u) << "piece " << piece;
    }
  }
}

// A text of more pieces than one split holds is checked for balance as it
// is built: an unbalanced parenthesis in a later batch is still the error,
// over a node that failed or an allocation that failed before it, and leaves
// nothing allocated. With a sink for notes the text is checked to its end
// first, so that such a text records no note.
TEST_F(TextToPath, ManyPieceTextsAreCheckedToTheirEndWhateverFailsFirst) {
  std::u16string balanced;
  while (balanced.size() < 4000) balanced += u"\\EFI\\BOOT/";
  const std::size_t late = balanced.size() - 30;  // the start of a piece near the end
  const std::u16string tooLong(40000, u'a');
  struct Case {
    const char* name;
    std::u16string fault;       // put at the start of the text
    std::u16string late;        // put near its end: an unbalanced parenthesis, or nothing
    unsigned failedAllocation;  // 0 for none
    bool withSink;
    const char* balancedError;  // the error when late is empty
  };
  const Case cases[] = {
      {"StrayCloseNearTheEnd", u"", u")", 0, false, nullptr},
      {"UnclosedNearTheEnd", u"", u"(", 0, false, nullptr},
      {"FailedNodeThenUnbalanced", tooLong + u"/", u")", 0, false, nullptr},
      {"FailedNodeInABalancedText", tooLong + u"/", u"", 0, false,
       "node 1: a file path of 40000 characters is too long for a node"},
      {"FailedGrowthThenUnbalanced", u"", u")", 2, false, nullptr},
      {"FailedGrowthInABalancedText", u"", u"", 2, false, "out of memory"},
      // The first node has a note (an extra parameter).
      {"NotedNodeThenUnbalanced", u"HardwarePath(1,AB,CD)/", u")", 0, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string text = c.fault + balanced;
    const std::size_t place = c.fault.size() + late;
    text.insert(place, c.late);
    const std::string expected =
        c.late.empty() ? c.balancedError : "unbalanced parenthesis at character " + std::to_string(place);
    host::Firmware faulty;
    if (c.failedAllocation != 0) faulty.FailOn(host::Service::AllocatePool, c.failedAllocation);
    std::size_t notes = 0;
    const TextNoteSink sink = {[](void* context, const TextNote*) { ++*static_cast<std::size_t*>(context); }, &notes};
    DevicePathError error;
    UINTN size = 0;
    EXPECT_EQ(TextToDevicePathNoted(text.c_str(), &size, &error, c.withSink ? &sink : nullptr), nullptr);
    EXPECT_EQ(Narrow(error.Message, std::char_traits<char16_t>::length(error.Message)), expected);
    EXPECT_EQ(notes, 0u);
    EXPECT_EQ(faulty.LiveBlocks(), 0u);
  }
}

// Conversions into one kept buffer give TextToDevicePath's paths and errors
// and reuse the buffer's block: a text that fits it allocates nothing, a
// failure leaves the buffer empty with its block kept, and releasing the
// buffer leaves nothing allocated.
TEST_F(TextToPath, ConversionsIntoAKeptBufferReuseItsBlock) {
  const std::u16string texts[] = {
      u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,2D4A6F1C-0A1B-4C2D-9E8F-123456789ABC,0x800,0x100000)",
      u"Pci(0x1F",
      u"\\EFI\\BOOT\\BOOTX64.EFI,HardwarePath(2)",
      u"Pci(0x1F,0x2)",
      u"",
  };
  PoolBuffer kept{};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(Narrow(text));
    const std::string expected = Convert(text);
    const std::size_t before = firmware.TotalAllocations();
    DevicePathError error;
    const bool converted = TextToDevicePathInto(text.c_str(), &kept, &error);
    EXPECT_EQ(converted ? ToHex(kept.Bytes, kept.Size)
                        : "error: " + Narrow(error.Message, std::char_traits<char16_t>::length(error.Message)),
              expected);
    if (!converted) {
      EXPECT_EQ(kept.Size, 0u);
    }
    // The first text, the longest, makes the block; the others fit it.
    if (&text != &texts[0]) {
      EXPECT_EQ(firmware.TotalAllocations(), before);
    }
  }
  PoolBufferRelease(&kept);
  EXPECT_EQ(firmware.LiveBlocks(), 0u);
}

TEST_F(TextToPath, EveryAllocationFailureGivesNullAndNoLeak) {
  std::u16string text;
  for (int index = 0; index < 30; ++index) text += u"Msg(11,00A0C9)/\\EFI\\X,";
  for (unsigned call = 1;; ++call) {
    host::Firmware faulty;
    faulty.FailOn(host::Service::AllocatePool, call);
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &size, nullptr);
    EXPECT_EQ(faulty.LiveBlocks(), path == nullptr ? 0u : 1u) << "allocation " << call;
    if (path != nullptr) {
      PoolFree(path);
      EXPECT_LT(faulty.CallCount(host::Service::AllocatePool), call) << "allocation " << call << " failed";
      break;
    }
    ASSERT_LT(call, 10000u);
  }
}

// The keyword index finds every keyword by its exact text, and nothing for
// a text that differs from it in one character, anywhere (the lookup
// compares several characters a step), or in length. Each text is looked up
// in an allocation of just its size: a read past it is out of bounds.
TEST(KeywordIndex, FindsExactlyTheKeyword) {
  std::vector<std::u16string> Keywords;
  for (const TextToNodeRow* Row = TextToNodeTable; Row->Keyword != nullptr; ++Row) Keywords.push_back(Row->Keyword);
  const auto Find = [](const std::u16string& Text) {
    const std::unique_ptr<char16_t[]> Exact(new char16_t[Text.size()]);
    std::copy(Text.begin(), Text.end(), Exact.get());
    return FindTextToNodeRow(Exact.get(), Text.size());
  };
  const auto IsKeyword = [&](const std::u16string& Text) {
    return std::find(Keywords.begin(), Keywords.end(), Text) != Keywords.end();
  };
  for (const TextToNodeRow* Row = TextToNodeTable; Row->Keyword != nullptr; ++Row) {
    const std::u16string Keyword = Row->Keyword;
    SCOPED_TRACE(Narrow(Keyword));
    EXPECT_EQ(Find(Keyword), Row);
    for (std::size_t Place = 0; Place < Keyword.size(); ++Place) {
      for (const char16_t Changed :
           {static_cast<char16_t>(Keyword[Place] + 1), static_cast<char16_t>(Keyword[Place] ^ 0x20),
            static_cast<char16_t>(Keyword[Place] + 0x100)}) {
        std::u16string Near = Keyword;
        Near[Place] = Changed;
        if (!IsKeyword(Near)) {
          EXPECT_EQ(Find(Near), nullptr) << Narrow(Near);
        }
      }
    }
    for (const std::u16string& Near : {Keyword.substr(0, Keyword.size() - 1), Keyword + u"x"}) {
      if (!IsKeyword(Near)) {
        EXPECT_EQ(Find(Near), nullptr) << Narrow(Near);
      }
    }
  }
  // Texts next to Pci in its first character, texts too short or too long
  // for any keyword, and ones that share a keyword's first two characters
  // and last two but are not it: UsbXub
  // (UsbHub's length too), Pcci (Pci's), VenVt100t100 (VenVt100's first and
  // last four characters).
  for (const std::u16string& Other :
       {std::u16string(u"@ci"), std::u16string(u"[ci"), std::u16string(u"`ci"), std::u16string(u"{ci"),
        std::u16string(u"zz"), std::u16string(u"A"), std::u16string(), std::u16string(u"UsbXub"),
        std::u16string(u"Pcci"), std::u16string(u"VenVt100t100"), std::u16string(u"Pc"), std::u16string(300, u'U'),
        u"UsbDeviceFirmwareUpdate" + std::u16string(200, u'x')}) {
    EXPECT_EQ(Find(Other), nullptr) << Narrow(Other);
  }
}

}  // namespace
