// host/text.h: the hexadecimal reader, whose fast steps take sixteen or
// eight digits at once, and UCS-2 to UTF-8, whose steps take sixteen units
// of printable ASCII: faults and other units inside and around a step, and
// decoding in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct HexCase {
  const char* name;
  std::string text;
  bool ok;
  std::string expected;  // the bytes as upper-case hexadecimal, or the message
};
void PrintTo(const HexCase& c, std::ostream* out) { *out << c.name; }

const std::string k32 = "00112233445566778899aabbccddeeff";  // two fast steps

const HexCase kHexCases[] = {
    {"Empty", "", true, ""},
    {"TwoStepsAndATail", k32 + "0A0b", true, "00112233445566778899AABBCCDDEEFF0A0B"},
    {"BlanksBetweenBytesInsideAStep", "00 11\t22" + k32, true, "00112200112233445566778899AABBCCDDEEFF"},
    {"BlankInsideAByte", k32.substr(0, 9) + " " + k32.substr(9), false, "incomplete byte at character 8"},
    {"BadDigitInTheSecondStep", k32.substr(0, 22) + "g" + k32.substr(23), false,
     "not a hexadecimal digit at character 22"},
    {"BadDigitFirstInAStep", k32 + "x" + k32, false, "not a hexadecimal digit at character 32"},
    {"NonAsciiByteInAStep", k32.substr(0, 4) + "\xC3\xA9" + k32.substr(6), false,
     "not a hexadecimal digit at character 4"},
    {"DigitThenBadInAStep", k32.substr(0, 7) + "z" + k32.substr(8), false, "incomplete byte at character 6"},
    {"OneDigitLeftAfterTheSteps", k32 + "1", false, "incomplete byte at character 32"},
    {"AStepOfEight", k32.substr(0, 24), true, "00112233445566778899AABB"},
    {"BadDigitInAStepOfEight", k32.substr(0, 16) + "01234x67", false, "incomplete byte at character 20"},
    {"BadDigitAfterAStepOfEight", k32.substr(0, 24) + "0g", false, "incomplete byte at character 24"},
    {"PrefixIsNotADigit", "0x01", false, "incomplete byte at character 0"},
};

class HexReading : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexReading, GivesTheBytesOrNamesTheFault) {
  const HexCase& c = GetParam();
  Bytes bytes = {0xEE};
  std::string error;
  ASSERT_EQ(host::BytesFromHex(c.text, &bytes, &error), c.ok);
  if (c.ok) {
    EXPECT_EQ(host::HexFromBytes(bytes), c.expected);
  } else {
    EXPECT_EQ(error, c.expected);
    EXPECT_EQ(bytes, Bytes{0xEE});  // left alone
  }
  // In place: the same bytes or the same message.
  std::string storage = c.text;
  auto* const in_place = reinterpret_cast<std::uint8_t*>(storage.data());
  std::size_t size = 0;
  std::string in_place_error;
  ASSERT_EQ(host::DecodeHex(storage, in_place, &size, &in_place_error), c.ok);
  if (c.ok) {
    EXPECT_EQ(host::HexFromBytes(in_place, size), c.expected);
  } else {
    EXPECT_EQ(in_place_error, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, HexReading, ::testing::ValuesIn(kHexCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HexReading, DecodesInPlaceAtEveryLengthAndBlankPosition) {
  // Every length up to three steps, with and without a blank at each place
  // between two bytes: in place gives what a separate buffer gives.
  for (std::size_t count = 0; count <= 24; ++count) {
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index) bytes[index] = static_cast<std::uint8_t>(index * 37 + 5);
    const std::string hex = host::HexFromBytes(bytes);
    for (std::size_t blank = 0; blank <= count; ++blank) {
      std::string text = hex;
      if (blank < count) text.insert(2 * blank, " ");
      std::size_t size = 0;
      std::string error;
      ASSERT_TRUE(host::DecodeHex(text, reinterpret_cast<std::uint8_t*>(text.data()), &size, &error)) << error;
      EXPECT_EQ(Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size)), bytes) << hex << " " << blank;
    }
  }
}

// The encoding one unit at a time, to compare the stepped conversion with.
std::string ReferenceUtf8(std::u16string_view text) {
  std::string out;
  for (const char16_t unit : text) {
    const char32_t code = unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : char32_t{unit};
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

TEST(Utf8FromUcs2, EveryFormAtEveryPlaceOfAStep) {
  // One unit other than printable ASCII (or one at its edges) at each place
  // of the first three steps of a run, of the step that overlaps the last
  // one, and past them, after what Out already holds; with whether the text
  // holds a control character.
  const char16_t kUnits[] = {0x01, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0xD800, 0xDFFF, 0xFFFD, 0xFFFF};
  for (const char16_t unit : kUnits) {
    for (std::size_t length : {1u, 15u, 16u, 17u, 31u, 40u}) {
      for (std::size_t place = 0; place < length; ++place) {
        std::u16string text(length, u'a');
        for (std::size_t index = 0; index < length; ++index) text[index] = static_cast<char16_t>(u' ' + index % 90);
        text[place] = unit;
        std::string out = "kept";
        const bool controls = host::AppendUtf8FromUcs2(text, &out);
        EXPECT_EQ(out, "kept" + ReferenceUtf8(text)) << std::hex << unsigned{unit} << " at " << place;
        EXPECT_EQ(controls, unit < 0x20 || unit == 0x7F) << std::hex << unsigned{unit} << " at " << place;
        EXPECT_EQ(host::Utf8FromUcs2(text), ReferenceUtf8(text));
      }
    }
  }
  std::string out = "kept";
  EXPECT_FALSE(host::AppendUtf8FromUcs2(u"", &out));
  EXPECT_EQ(out, "kept");
}

}  // namespace
