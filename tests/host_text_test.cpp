// host/text.h: the block-wise fast paths must give what one character at a
// time gives, wherever a block ends and wherever the first character outside
// them falls. Hexadecimal output, also written where the caller says, and
// UTF-8 to UCS-2, whose last steps overlap the ones before; the hexadecimal
// reader, whose steps take thirty-two characters at once, with its faults,
// decoding in place and lines found where their digits stop; and UCS-2 to
// UTF-8, whose steps take thirty-two, sixteen or eight units of printable
// ASCII.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/text.h"

namespace {

// One byte at a time, as the output is specified: upper-case pairs.
std::string ReferenceHex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const std::uint8_t byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
  }
  return out;
}

TEST(HostHex, EveryByteValueAtEveryLengthAroundTheBlocks) {
  std::vector<std::uint8_t> all(256);
  for (int value = 0; value < 256; ++value) all[value] = static_cast<std::uint8_t>(value);
  EXPECT_EQ(host::HexFromBytes(all), ReferenceHex(all));
  // Lengths on both sides of 8 and 16, with the bytes starting at every
  // alignment, appended after text already in the output.
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t length = 0; length <= 40; ++length) {
      const std::vector<std::uint8_t> bytes(all.begin() + 200 + offset, all.begin() + 200 + offset + length);
      std::string out = "x";
      host::AppendHex(&out, bytes.data(), bytes.size());
      EXPECT_EQ(out, "x" + ReferenceHex(bytes)) << "offset " << offset << ", length " << length;
    }
  }
}

// WriteHex writes exactly two digits a byte where it is told, and returns
// their end: at every length around the blocks, where the last block
// overlaps the one before it, and at every alignment of the bytes.
TEST(HostHex, WritesTheDigitsAndNothingPastThem) {
  std::vector<std::uint8_t> all(256);
  for (int value = 0; value < 256; ++value) all[value] = static_cast<std::uint8_t>(255 - value);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t length = 0; length <= 80; ++length) {
      const std::vector<std::uint8_t> bytes(all.begin() + offset * 7, all.begin() + offset * 7 + length);
      std::string out(2 * length + 32, '#');
      char* const end = host::WriteHex(bytes.data(), bytes.size(), out.data() + 16);
      EXPECT_EQ(end, out.data() + 16 + 2 * length) << "length " << length;
      EXPECT_EQ(out, std::string(16, '#') + ReferenceHex(bytes) + std::string(16, '#'))
          << "offset " << offset << ", length " << length;
    }
  }
}

// UTF-8 read one character at a time, as the conversion is specified: the
// units, or the message of the first fault.
bool ReferenceUcs2(std::string_view text, std::u16string* out, std::string* error) {
  out->clear();
  for (std::size_t index = 0; index < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[index]);
    const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && length <= text.size() - index;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[index + k]);
      valid = next >> 6 == 2;
      code = code << 6 | (next & 0x3F);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
    if (!valid || code < smallest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      *error = "invalid UTF-8 at byte " + std::to_string(index);
      return false;
    }
    if (code > 0xFFFF) {
      *error = "character at byte " + std::to_string(index) + " is outside UCS-2";
      return false;
    }
    if (code == 0) {
      *error = "NUL character at byte " + std::to_string(index);
      return false;
    }
    *out += static_cast<char16_t>(code);
    index += length;
  }
  return true;
}

// Every kind of sequence at every place of ASCII texts of every length
// around the blocks and their overlapping last steps, alone and after a
// character of two or three bytes at every place before it: the fast paths
// give the reference's units or message, into a kept buffer that held a
// longer text or nothing.
TEST(HostUcs2FromUtf8, EverySequenceAtEveryPlaceAgreesWithTheReference) {
  const std::string sequences[] = {
      "\xC3\xA9",          // two bytes
      "\xE4\xB8\xAD",      // three bytes
      "\xF0\x9F\x98\x80",  // outside UCS-2
      std::string(1, '\0'),
      "\x7F",
      "\x80",          // a stray continuation byte
      "\xC3",          // cut off by the next character or the end
      "\xE4\xB8",      // cut off
      "\xC0\x80",      // overlong
      "\xED\xA0\x80",  // an encoded surrogate
      "\xFF",
  };
  std::string error, expected_error;
  std::u16string once, expected;
  std::u16string kept(200, u'#');
  const auto check = [&](const std::string& text) {
    const bool valid = ReferenceUcs2(text, &expected, &expected_error);
    error.clear();
    EXPECT_EQ(host::Ucs2FromUtf8(text, &once, &error), valid);
    if (valid) {
      EXPECT_EQ(once, expected);
    }
    EXPECT_EQ(error, valid ? "" : expected_error);
    for (const bool fresh : {false, true}) {
      if (fresh) kept.clear();
      error.clear();
      EXPECT_EQ(host::Ucs2FromUtf8Reusing(text, &kept, &error), valid);
      EXPECT_EQ(kept, valid ? expected : u"");
      EXPECT_EQ(error, valid ? "" : expected_error);
      kept.assign(200, u'#');
    }
    // Into a caller's room of one unit a byte: nothing written past it.
    std::u16string room(text.size() + 16, u'#');
    std::size_t written = 0;
    error.clear();
    EXPECT_EQ(host::WriteUcs2FromUtf8(text, room.data(), &written, &error), valid);
    if (valid) {
      EXPECT_EQ(room.substr(0, written), expected);
    }
    EXPECT_EQ(error, valid ? "" : expected_error);
    EXPECT_EQ(room.substr(text.size()), std::u16string(16, u'#'));
  };
  for (std::size_t length = 0; length <= 50; ++length) {
    std::string ascii;
    for (std::size_t index = 0; index < length; ++index) ascii += static_cast<char>(0x20 + (index * 11) % 0x5F);
    for (const std::string& sequence : sequences) {
      for (std::size_t place = 0; place <= length; ++place) {
        const std::string text = ascii.substr(0, place) + sequence + ascii.substr(place);
        SCOPED_TRACE("length " + std::to_string(length) + ", place " + std::to_string(place));
        check(text);
        for (std::size_t before = 0; before < place; ++before) {
          check(text.substr(0, before) + "\xC3\xA9" + text.substr(before));
          check(text.substr(0, before) + "\xE4\xB8\xAD" + text.substr(before));
        }
      }
    }
  }
}

// ASCII texts of every length around the blocks, and a text whose first
// character outside plain ASCII (a two-byte character, a NUL, a stray
// continuation byte) falls at every place of a block.
TEST(HostUcs2FromUtf8, BlocksAgreeWithTheCharactersWherever) {
  std::u16string buffer;
  std::string error;
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string text;
    std::u16string expected;
    for (std::size_t index = 0; index < length; ++index) {
      const char c = static_cast<char>(0x21 + (index * 7) % 0x5E);
      text += c;
      expected += static_cast<char16_t>(c);
    }
    std::u16string once;
    ASSERT_TRUE(host::Ucs2FromUtf8(text, &once, &error)) << error;
    EXPECT_EQ(once, expected) << "length " << length;
    ASSERT_TRUE(host::Ucs2FromUtf8Reusing(text, &buffer, &error)) << error;
    EXPECT_EQ(buffer, expected) << "length " << length;

    const std::string before(length, 'a');
    const std::u16string wide_before(length, u'a');
    std::u16string got;
    ASSERT_TRUE(host::Ucs2FromUtf8(before + "\xC3\xA9" + before, &got, &error)) << error;
    EXPECT_EQ(got, wide_before + u"\u00E9" + wide_before) << "length " << length;
    ASSERT_TRUE(host::Ucs2FromUtf8Reusing(before + "\x7F" + before, &buffer, &error)) << error;
    EXPECT_EQ(buffer, wide_before + u"\x7F" + wide_before);

    got = u"kept";
    EXPECT_FALSE(host::Ucs2FromUtf8(before + std::string(1, '\0') + before, &got, &error));
    EXPECT_EQ(error, "NUL character at byte " + std::to_string(length));
    EXPECT_EQ(got, u"kept") << "a failure leaves the result alone";
    EXPECT_FALSE(host::Ucs2FromUtf8Reusing(before + "\x80" + before, &buffer, &error));
    EXPECT_EQ(error, "invalid UTF-8 at byte " + std::to_string(length));
    EXPECT_EQ(buffer, u"") << "a failure leaves the kept buffer empty";
  }
}

// The ASCII reading of a line: a line end at every place of texts of every
// length around the blocks and their overlapping last step, with a byte
// that stops the reading (or one that does not) before it, after it or
// nowhere. The line's length and units are the reference's, npos where the
// reference finds no line end or a byte other than ASCII before it, and
// nothing is written past the text's room.
TEST(HostWidenAsciiLine, EveryLineEndAndStopAtEveryPlaceAgreesWithTheReference) {
  const std::string bytes[] = {
      std::string(1, '\0'), "\x80", "\xC3\xA9", "\xFF", "\x7F", "\r", "\x01", "\x0B", "\x09",
  };
  const auto reference = [](const std::string& text) {
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) return end;
    for (std::size_t index = 0; index < end; ++index) {
      const unsigned char byte = static_cast<unsigned char>(text[index]);
      if (byte == 0 || byte >= 0x80) return std::string::npos;
    }
    return end;
  };
  const auto check = [&](const std::string& text) {
    std::u16string room(text.size() + 16, u'#');
    const std::size_t length = host::WidenAsciiLine(text, room.data());
    ASSERT_EQ(length, reference(text));
    if (length != std::string::npos) {
      EXPECT_EQ(room.substr(0, length), std::u16string(text.begin(), text.begin() + static_cast<long>(length)));
    }
    EXPECT_EQ(room.substr(text.size()), std::u16string(16, u'#'));
  };
  for (std::size_t length = 0; length <= 50; ++length) {
    std::string ascii;
    for (std::size_t index = 0; index < length; ++index) ascii += static_cast<char>(0x20 + (index * 11) % 0x5F);
    SCOPED_TRACE("length " + std::to_string(length));
    check(ascii);
    for (std::size_t end = 0; end <= length; ++end) {
      const std::string line = ascii.substr(0, end) + "\n" + ascii.substr(end);
      check(line);
      for (const std::string& byte : bytes) {
        for (std::size_t place = 0; place <= line.size(); ++place) {
          check(line.substr(0, place) + byte + line.substr(place));
        }
      }
    }
  }
}

// The kept buffer holds exactly the latest text, shorter or longer than the
// one before it.
TEST(HostUcs2FromUtf8, AKeptBufferHoldsOnlyTheLatestText) {
  std::u16string buffer;
  std::string error;
  const struct {
    std::string text;
    std::u16string expected;
  } steps[] = {
      {std::string(100, 'L'), std::u16string(100, u'L')},
      {"short", u"short"},
      {"", u""},
      {"\xE4\xB8\xAD" + std::string(20, 'z'), u"\u4E2D" + std::u16string(20, u'z')},
      {"x", u"x"},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(host::Ucs2FromUtf8Reusing(step.text, &buffer, &error)) << error;
    EXPECT_EQ(buffer, step.expected);
  }
}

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

class HostHexReading : public ::testing::TestWithParam<HexCase> {};

TEST_P(HostHexReading, GivesTheBytesOrNamesTheFault) {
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
  // In pieces, cut at any two places (a piece may be empty, a pair or a
  // step cut in two): the same bytes or the same message.
  host::HexLineDecoder line;
  Bytes pieces = {0xEE};
  for (std::size_t first = 0; first <= c.text.size(); ++first) {
    for (std::size_t second = first; second <= c.text.size(); ++second) {
      line.Start(&pieces);
      line.Add(std::string_view(c.text).substr(0, first));
      line.Add(std::string_view(c.text).substr(first, second - first));
      line.Add(std::string_view(c.text).substr(second));
      std::string pieces_error;
      ASSERT_EQ(line.Finish(&pieces_error), c.ok) << first << " " << second;
      if (c.ok) {
        EXPECT_EQ(host::HexFromBytes(pieces), c.expected) << first << " " << second;
      } else {
        EXPECT_EQ(pieces_error, c.expected) << first << " " << second;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, HostHexReading, ::testing::ValuesIn(kHexCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostHexReading, DecodesInPlaceAtEveryLengthAndBlankPosition) {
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

// The reading one character at a time, as DecodeHex is specified: pairs of
// digits, blanks between bytes, the first fault named.
bool ReferenceDecode(std::string_view text, Bytes* bytes, std::string* error) {
  const auto digit = [](char c) { return std::strchr("0123456789abcdefABCDEF", c) != nullptr && c != '\0'; };
  const auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  bytes->clear();
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == ' ' || text[at] == '\t') {
      ++at;
    } else if (!digit(text[at])) {
      *error = "not a hexadecimal digit at character " + std::to_string(at);
      return false;
    } else if (at + 1 == text.size() || !digit(text[at + 1])) {
      *error = "incomplete byte at character " + std::to_string(at);
      return false;
    } else {
      bytes->push_back(static_cast<std::uint8_t>(value(text[at]) << 4 | value(text[at + 1])));
      at += 2;
    }
  }
  return true;
}

// DecodeHex, in place and into a buffer of its own, against the reference.
void ExpectDecodedAsTheReference(const std::string& text) {
  Bytes expected;
  std::string expected_error;
  const bool ok = ReferenceDecode(text, &expected, &expected_error);
  Bytes apart(text.size() / 2);
  std::size_t size = 0;
  std::string error;
  ASSERT_EQ(host::DecodeHex(text, apart.data(), &size, &error), ok) << text;
  if (ok) {
    EXPECT_EQ(Bytes(apart.begin(), apart.begin() + static_cast<std::ptrdiff_t>(size)), expected) << text;
  } else {
    EXPECT_EQ(error, expected_error) << text;
  }
  std::string storage = text;
  auto* const in_place = reinterpret_cast<std::uint8_t*>(storage.data());
  ASSERT_EQ(host::DecodeHex(storage, in_place, &size, &error), ok) << text;
  if (ok) {
    EXPECT_EQ(Bytes(in_place, in_place + size), expected) << text;
  } else {
    EXPECT_EQ(error, expected_error) << text;
  }
}

TEST(HostHexReading, EveryCharacterAtEveryPlaceOfTheBlocks) {
  // Every byte value in place of one digit, at each place of two blocks and
  // of the short rest after them: a digit of either case is read as its
  // value, any other character is the fault it makes.
  std::string digits;
  for (std::size_t index = 0; index < 80; ++index) digits += "0123456789abcdefABCDEF"[index * 7 % 22];
  for (const std::size_t length : {8u, 31u, 32u, 33u, 64u, 79u, 80u}) {
    for (std::size_t place = 0; place < length; ++place) {
      for (int c = 0; c < 256; ++c) {
        std::string text = digits.substr(0, length);
        text[place] = static_cast<char>(c);
        ExpectDecodedAsTheReference(text);
      }
    }
  }
}

TEST(HostHexReading, BlanksAndFaultsAtEveryPlaceOfABlockAndAfter) {
  // Runs of digits of every length up to three blocks, then a blank, a
  // digit, or a fault, then more digits: where the digits stop the reading
  // goes on, or stops with the reference's message.
  const std::string digits(100, 'A');
  for (std::size_t before = 0; before <= 70; ++before) {
    for (const char* after : {" ", "\t", "  \t", " 0", "\t1 ", "g", "\n", "\r", "0 1"}) {
      for (const std::size_t rest : {0u, 1u, 2u, 31u, 32u, 40u}) {
        ExpectDecodedAsTheReference(digits.substr(0, before) + after + digits.substr(0, rest));
      }
    }
  }
}

// DecodeHexLine over a text of lines: each line's bytes or message as
// DecodeHex gives them for the line without its end, and the place where
// the next one starts; a text that ends inside a line leaves it undecided.
TEST(HostHexReading, LinesEndWhereTheirDigitsStop) {
  const struct {
    std::string line;  // without its end
    std::string end;   // "\n" or "\r\n"
  } kLines[] = {
      {"", "\n"},
      {"0A", "\n"},
      {"0a0B0c", "\r\n"},
      {std::string(70, 'F'), "\n"},
      {std::string(64, '1') + " 22\t", "\r\n"},
      {"0A\r0B", "\n"},  // a '\r' that does not end the line is a character
      {"0A\r", "\r\n"},
      {"0A0", "\n"},  // incomplete
      {"0A0", "\r\n"},
      {std::string(33, '3'), "\n"},  // incomplete after a block
      {"0x01", "\n"},
      {"0Ag", "\n"},  // a fault just before the line end
      {"0Ag", "\r\n"},
      {std::string(40, '4') + "G5" + std::string(40, '5'), "\r\n"},
      {"0A\n" + std::string(10, '6'), ""},  // a line, then one that the text ends inside
  };
  std::string text;
  std::vector<std::string> lines;
  for (const auto& entry : kLines) {
    text += entry.line + entry.end;
  }
  // The lines as they are split: at each "\n", less a '\r' before it.
  for (std::size_t at = 0, newline; (newline = text.find('\n', at)) != std::string::npos; at = newline + 1) {
    std::string line = text.substr(at, newline - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  Bytes out(text.size() / 2 + 1);
  std::size_t at = 0;
  for (const std::string& line : lines) {
    std::string error = "unset";
    const host::HexLine hex = host::DecodeHexLine(std::string_view(text).substr(at), out.data(), &error);
    Bytes expected;
    std::string expected_error;
    const bool ok = ReferenceDecode(line, &expected, &expected_error);
    ASSERT_EQ(hex.ok, ok) << line;
    if (ok) {
      EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(hex.size)), expected) << line;
    } else {
      EXPECT_EQ(error, expected_error) << line;
    }
    const std::size_t next = text.find('\n', at) + 1;
    ASSERT_EQ(hex.length, next - at) << line;
    // The same line cut short anywhere before its "\n" is undecided.
    for (std::size_t cut = at; cut < next; ++cut) {
      EXPECT_EQ(host::DecodeHexLine(std::string_view(text).substr(at, cut - at), out.data(), &error).length, 0u)
          << line << " cut at " << cut - at;
    }
    at = next;
  }
  std::string error;
  EXPECT_EQ(host::DecodeHexLine(std::string_view(text).substr(at), out.data(), &error).length, 0u);
  EXPECT_EQ(text.substr(at), std::string(10, '6'));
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

TEST(HostUtf8FromUcs2, EveryFormAtEveryPlaceOfAStep) {
  // One unit other than printable ASCII (or one at its edges) at each place
  // of the first three steps of a run, of the step that overlaps the last
  // one, and past them, after what Out already holds; with whether the text
  // holds a control character.
  // WriteUtf8FromUcs2 writes no byte past those it counts.
  const char16_t kUnits[] = {0x00,  0x01,  0x1F,   0x20,   0x7E,   0x7F,   0x80,   0xE9,   0xFF,   0x100,
                             0x7FF, 0x800, 0x7FFF, 0x8000, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFD, 0xFFFF};
  for (const char16_t unit : kUnits) {
    for (std::size_t length = 1; length <= 72; ++length) {
      for (std::size_t place = 0; place < length; ++place) {
        std::u16string text(length, u'a');
        for (std::size_t index = 0; index < length; ++index) text[index] = static_cast<char16_t>(u' ' + index % 90);
        text[place] = unit;
        const std::string expected = ReferenceUtf8(text);
        const bool has_control = unit < 0x20 || unit == 0x7F;
        std::string out = "kept";
        const bool controls = host::AppendUtf8FromUcs2(text, &out);
        EXPECT_EQ(out, "kept" + expected) << std::hex << unsigned{unit} << " at " << place << " of " << length;
        EXPECT_EQ(controls, has_control) << std::hex << unsigned{unit} << " at " << place;
        EXPECT_EQ(host::Utf8FromUcs2(text), expected);
        std::string room(3 * length + 8, '#');
        bool written_controls = !has_control;
        const std::size_t written = host::WriteUtf8FromUcs2(text, room.data(), &written_controls);
        EXPECT_EQ(room.substr(0, written), expected) << std::hex << unsigned{unit} << " at " << place;
        EXPECT_EQ(room.substr(written), std::string(room.size() - written, '#'));
        EXPECT_EQ(written_controls, has_control);
      }
    }
  }
  // Printable ASCII alone, every length: no control character.
  for (std::size_t length = 0; length <= 72; ++length) {
    std::u16string text;
    for (std::size_t index = 0; index < length; ++index) text += static_cast<char16_t>(u' ' + (index * 13) % 95);
    std::string room(3 * length + 8, '#');
    bool controls = true;
    const std::size_t written = host::WriteUtf8FromUcs2(text, room.data(), &controls);
    EXPECT_EQ(room.substr(0, written), ReferenceUtf8(text)) << length;
    EXPECT_FALSE(controls) << length;
  }
  std::string out = "kept";
  EXPECT_FALSE(host::AppendUtf8FromUcs2(u"", &out));
  EXPECT_EQ(out, "kept");
}

}  // namespace
