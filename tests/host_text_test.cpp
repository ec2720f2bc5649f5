// Hexadecimal output and UTF-8 to UCS-2 of host/text.h: the block-wise fast
// paths must give what one character at a time gives, wherever a block ends
// and wherever the first character outside them falls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

}  // namespace
