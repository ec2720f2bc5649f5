#include "host/text.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// The two upper-case digits of every byte value, side by side: a byte is one
// two-character copy.
struct HexPairs {
  char pair[256][2];
};
constexpr HexPairs MakeHexPairs() {
  constexpr char digits[] = "0123456789ABCDEF";
  HexPairs table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.pair[byte][0] = digits[byte >> 4];
    table.pair[byte][1] = digits[byte & 0xF];
  }
  return table;
}
constexpr HexPairs kHexPairs = MakeHexPairs();

}  // namespace

char* WriteHex(const void* data, std::size_t size, char* out) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t index = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: each nibble n becomes '0' + n, and 7 more for
  // the letters ('A' - '0' - 10), high nibble first.
  const __m128i low_nibble = _mm_set1_epi8(0x0F);
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i letter_step = _mm_set1_epi8('A' - '0' - 10);
  const __m128i zero_digit = _mm_set1_epi8('0');
  const auto digits = [&](__m128i nibbles) {
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), letter_step);
    return _mm_add_epi8(_mm_add_epi8(nibbles, zero_digit), letters);
  };
  const auto write16 = [&](std::size_t at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(block, 4), low_nibble);
    const __m128i low = _mm_and_si128(block, low_nibble);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * at), digits(_mm_unpacklo_epi8(high, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * at + 16), digits(_mm_unpackhi_epi8(high, low)));
  };
  const auto write8 = [&](std::size_t at) {
    const __m128i block = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(block, 4), low_nibble);
    const __m128i low = _mm_and_si128(block, low_nibble);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * at), digits(_mm_unpacklo_epi8(high, low)));
  };
  for (; size - index >= 16; index += 16) write16(index);
  // Fewer bytes left than a block: the block that ends with them, whose
  // first digits are written again, the same. Below sixteen bytes, the two
  // halves of eight that cover them.
  if (index == size) return out + 2 * size;
  if (size >= 16) {
    write16(size - 16);
    return out + 2 * size;
  }
  if (size >= 8) {
    write8(0);
    write8(size - 8);
    return out + 2 * size;
  }
#endif
  for (; index < size; ++index) std::memcpy(out + 2 * index, kHexPairs.pair[bytes[index]], 2);
  return out + 2 * size;
}

void AppendHex(std::string* out, const void* data, std::size_t size) {
  const std::size_t start = out->size();
  out->resize(start + 2 * size);
  WriteHex(data, size, out->data() + start);
}

std::string HexFromBytes(const void* data, std::size_t size) {
  std::string out;
  AppendHex(&out, data, size);
  return out;
}

namespace {

// The value of each byte as a hexadecimal digit, kNotADigit for the others.
constexpr std::uint8_t kNotADigit = 0xFF;
struct HexValues {
  std::uint8_t value[256];
};
constexpr HexValues MakeHexValues() {
  HexValues table{};
  for (int c = 0; c < 256; ++c) {
    table.value[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                            : kNotADigit;
  }
  return table;
}
constexpr HexValues kHexValues = MakeHexValues();

inline std::uint8_t HexValue(char c) { return kHexValues.value[static_cast<unsigned char>(c)]; }

// The byte that a pair of characters spells, or kNotAPair when the two are
// not both digits (a value above 15 is kNotADigit).
constexpr unsigned kNotAPair = 0x100;
inline unsigned HexPair(const char* pair) {
  const unsigned high = HexValue(pair[0]), low = HexValue(pair[1]);
  return ((high | low) & 0xF0) != 0 ? kNotAPair : high << 4 | low;
}

#if defined(__SSE2__)
// Sixteen characters read as hexadecimal digits: their values (meaningless
// for the others), and in *Others a mask with bit N set when character N is
// not a digit. With unsigned saturation, D = c - '0' and L = (c | 0x20) - 'a'
// + 10 are at most 15 only for a digit: L for a letter of either case, with
// its value, and D + 6 for a decimal digit, whose value is D. The smaller
// of D and L is the value (a letter's D is above 0x10 and a decimal digit's
// L above 0xD0); the smaller of D + 6 and L is above 15 for any other
// character, which 0x70 more sets the top bit of.
inline __m128i HexDigitValues(__m128i text, int* others) {
  const __m128i decimal = _mm_sub_epi8(text, _mm_set1_epi8('0'));
  const __m128i letter =
      _mm_adds_epu8(_mm_sub_epi8(_mm_or_si128(text, _mm_set1_epi8(0x20)), _mm_set1_epi8('a')), _mm_set1_epi8(10));
  const __m128i least = _mm_min_epu8(_mm_adds_epu8(decimal, _mm_set1_epi8(6)), letter);
  *others = _mm_movemask_epi8(_mm_adds_epu8(least, _mm_set1_epi8(0x70)));
  return _mm_min_epu8(decimal, letter);
}

// Each 16-bit lane of VALUES holds a pair, its first digit F in the low byte
// and its second S in the high one: times 0x1001 the lane is F + 256 S +
// 4096 F (modulo 2^16), whose high byte is the pair's byte 16 F + S, shifted
// down for _mm_packus_epi16 to narrow.
inline __m128i HexPairBytes(__m128i values) {
  return _mm_srli_epi16(_mm_mullo_epi16(values, _mm_set1_epi16(0x1001)), 8);
}
#endif

// Characters that one step of the hexadecimal reading takes.
constexpr std::size_t kHexBlock = 32;

// The bytes that the kHexBlock characters at Text spell as pairs, all
// kHexBlock / 2 of them written to Bytes (those past the leading digits
// meaningless), and the number of digits that the block starts with:
// kHexBlock when it is all digits.
inline std::size_t DecodeHexBlock(const char* text, std::uint8_t* bytes) {
#if defined(__SSE2__)
  int first_others, second_others;
  const __m128i first = HexDigitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), &first_others);
  const __m128i second = HexDigitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16)), &second_others);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(HexPairBytes(first), HexPairBytes(second)));
  const std::uint32_t others = static_cast<std::uint32_t>(first_others) | static_cast<std::uint32_t>(second_others)
                                                                              << 16;
  return others == 0 ? kHexBlock : static_cast<std::size_t>(std::countr_zero(others));
#else
  std::size_t digits = 0;
  while (digits < kHexBlock && HexValue(text[digits]) != kNotADigit) ++digits;
  for (std::size_t k = 0; k < digits / 2; ++k) bytes[k] = static_cast<std::uint8_t>(HexPair(text + 2 * k));
  return digits;
#endif
}

// UNITS units of printable ASCII (U+0020 to U+007E, the bulk of every text)
// narrowed to their bytes, or false (nothing written) when one of them is
// not. Narrowed with signed saturation to unsigned bytes, a unit above
// U+00FF becomes 0xFF and one from U+8000 on 0x00, neither printable; a byte
// is printable when it plus one is above 0x20 as a signed byte.
template <std::size_t Units>
inline bool NarrowPrintable(const char16_t* from, char* to) {
  static_assert(Units == 8 || Units == 16 || Units == 32);
#if defined(__SSE2__)
  const auto load = [](const char16_t* units) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units)); };
  const auto printable = [](__m128i bytes) {
    return _mm_cmpgt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(0x20));
  };
  if constexpr (Units == 8) {
    const __m128i bytes = _mm_packus_epi16(load(from), _mm_setzero_si128());
    if ((_mm_movemask_epi8(printable(bytes)) & 0xFF) != 0xFF) return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), bytes);
  } else if constexpr (Units == 16) {
    const __m128i bytes = _mm_packus_epi16(load(from), load(from + 8));
    if (_mm_movemask_epi8(printable(bytes)) != 0xFFFF) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
  } else {
    const __m128i first = _mm_packus_epi16(load(from), load(from + 8));
    const __m128i second = _mm_packus_epi16(load(from + 16), load(from + 24));
    if (_mm_movemask_epi8(_mm_and_si128(printable(first), printable(second))) != 0xFFFF) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), second);
  }
  return true;
#else
  for (std::size_t k = 0; k < Units; ++k) {
    if (static_cast<unsigned>(from[k]) - 0x20 > 0x7E - 0x20) return false;
  }
  for (std::size_t k = 0; k < Units; ++k) to[k] = static_cast<char>(from[k]);
  return true;
#endif
}

// The printable ASCII that Count units at From start with, narrowed to To:
// the number of units written. Thirty-two units a step, then sixteen, then
// eight; when fewer than eight are left after steps that all took their
// units, the last eight once more, overlapping units already written (with
// the same bytes). A text of fewer than eight units is left whole.
std::size_t NarrowPrintableRun(const char16_t* from, std::size_t count, char* to) {
  std::size_t index = 0;
  while (count - index >= 32 && NarrowPrintable<32>(from + index, to + index)) index += 32;
  if (count - index >= 16 && NarrowPrintable<16>(from + index, to + index)) index += 16;
  if (count - index >= 8 && NarrowPrintable<8>(from + index, to + index)) index += 8;
  // A step that failed leaves eight units or more.
  if (count - index < 8 && index < count && count >= 8 && NarrowPrintable<8>(from + count - 8, to + count - 8)) {
    index = count;
  }
  return index;
}

inline bool IsControl(char32_t code) { return code < 0x20 || code == 0x7F; }

}  // namespace

int HexDigitValue(char c) {
  const std::uint8_t value = HexValue(c);
  return value == kNotADigit ? -1 : value;
}

namespace {

enum class HexFault { None, NotADigit, IncompleteByte };

// DecodeHex's reading of Length characters at Data into Out: the fault, if
// any, with *Index at its character; *Size bytes are decoded either way.
HexFault DecodeHexDigits(const char* data, std::size_t length, std::uint8_t* out, std::size_t* index,
                         std::size_t* size) {
  std::uint8_t* to = out;
  std::size_t at = 0;
  HexFault fault = HexFault::None;
  while (at < length) {
    // A block a step while the blocks are all digits; then the block that
    // holds the first character that is not (or the last characters, filled
    // out with NULs, which are not digits). A step reads its characters
    // before it writes, and writes no further than the digits it decoded: in
    // place, no character is overwritten before it is read.
    std::uint8_t bytes[kHexBlock / 2];
    std::size_t digits = 0;
    while (length - at >= kHexBlock && (digits = DecodeHexBlock(data + at, bytes)) == kHexBlock) {
      std::memcpy(to, bytes, sizeof bytes);
      to += sizeof bytes;
      at += kHexBlock;
    }
    if (length - at < kHexBlock) {
      if (at == length) break;
      char last[kHexBlock] = {};
      std::memcpy(last, data + at, length - at);
      digits = DecodeHexBlock(last, bytes);
    }
    // (Out may be null when it has no room, and so nothing to write.)
    if (digits >= 2) std::memcpy(to, bytes, digits / 2);
    to += digits / 2;
    at += digits / 2 * 2;
    if (at == length) break;
    // After the pairs: a blank, or the fault (a digit there is one that the
    // next character does not pair with).
    const char c = data[at];
    if (c == ' ' || c == '\t') {
      ++at;
      continue;
    }
    fault = HexValue(c) == kNotADigit ? HexFault::NotADigit : HexFault::IncompleteByte;
    break;
  }
  *index = at;
  *size = static_cast<std::size_t>(to - out);
  return fault;
}

std::string HexFaultMessage(HexFault fault, std::size_t index) {
  return (fault == HexFault::NotADigit ? "not a hexadecimal digit at character " : "incomplete byte at character ") +
         std::to_string(index);
}

}  // namespace

bool DecodeHex(std::string_view text, std::uint8_t* out, std::size_t* size, std::string* error) {
  std::size_t index = 0, decoded = 0;
  const HexFault fault = DecodeHexDigits(text.data(), text.size(), out, &index, &decoded);
  if (fault != HexFault::None) {
    *error = HexFaultMessage(fault, index);
    return false;
  }
  *size = decoded;
  return true;
}

HexLine DecodeHexLine(std::string_view text, std::uint8_t* out, std::string* error) {
  std::size_t index = 0, decoded = 0;
  const HexFault fault = DecodeHexDigits(text.data(), text.size(), out, &index, &decoded);
  // The digits stop at the line's end, "\n" or "\r\n", at a fault before it,
  // or at the end of the text.
  if (fault == HexFault::NotADigit) {
    if (text[index] == '\n') return {index + 1, true, decoded};
    if (text[index] == '\r' && text.size() - index >= 2 && text[index + 1] == '\n') return {index + 2, true, decoded};
  }
  if (fault == HexFault::None) return {};
  const void* newline = std::memchr(text.data() + index, '\n', text.size() - index);
  if (newline == nullptr) return {};
  *error = HexFaultMessage(fault, index);
  return {static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1, false, 0};
}

void HexLineDecoder::Start(std::vector<std::uint8_t>* bytes) {
  bytes_ = bytes;
  bytes_->clear();
  read_ = 0;
  held_ = 0;
  fault_.clear();
}

void HexLineDecoder::Add(std::string_view piece) {
  const std::size_t before = read_;
  read_ += piece.size();
  if (!fault_.empty() || piece.empty()) return;
  std::size_t from = 0;
  if (held_ != 0) {
    // The digit that ended the piece before and the one that starts this
    // make a byte, or the held one is a byte cut short.
    const char pair[2] = {held_, piece[0]};
    const unsigned byte = HexPair(pair);
    held_ = 0;
    if (byte >= kNotAPair) {
      fault_ = HexFaultMessage(HexFault::IncompleteByte, before - 1);
      return;
    }
    bytes_->push_back(static_cast<std::uint8_t>(byte));
    from = 1;
  }
  const std::size_t start = bytes_->size();
  bytes_->resize(start + (piece.size() - from) / 2);
  std::size_t index = 0, decoded = 0;
  const HexFault fault =
      DecodeHexDigits(piece.data() + from, piece.size() - from, bytes_->data() + start, &index, &decoded);
  bytes_->resize(start + decoded);
  // A digit alone at the end of the piece may pair with the next piece's
  // first one.
  if (fault == HexFault::IncompleteByte && from + index == piece.size() - 1) {
    held_ = piece.back();
  } else if (fault != HexFault::None) {
    fault_ = HexFaultMessage(fault, before + from + index);
  }
}

bool HexLineDecoder::Finish(std::string* error) {
  if (held_ != 0 && fault_.empty()) fault_ = HexFaultMessage(HexFault::IncompleteByte, read_ - 1);
  held_ = 0;
  if (fault_.empty()) return true;
  *error = fault_;
  return false;
}

bool BytesFromHex(std::string_view text, std::vector<std::uint8_t>* bytes, std::string* error) {
  // At most one byte per two characters: the result is written in place and
  // cut to its length at the end.
  std::vector<std::uint8_t> result(text.size() / 2);
  std::size_t size;
  if (!DecodeHex(text, result.data(), &size, error)) return false;
  result.resize(size);
  *bytes = std::move(result);
  return true;
}

namespace {

// The UTF-8 bytes of a unit: U+FFFD's for a surrogate.
inline std::size_t Utf8Length(char16_t unit) { return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3; }

// UTF-8 for Count units at From, at To, which has room for them
// (Utf8Length of each): the end of what is written; *Controls set when a
// control character is among them.
char* EncodeUtf8(const char16_t* from, std::size_t count, char* to, bool* controls) {
  for (std::size_t index = 0; index < count; ++index) {
    const char16_t unit = from[index];
    const char32_t code = IsSurrogate(unit) ? char32_t{0xFFFD} : char32_t{unit};
    if (code < 0x80) {
      *controls |= IsControl(code);
      *to++ = static_cast<char>(code);
    } else if (code < 0x800) {
      *to++ = static_cast<char>(0xC0 | (code >> 6));
      *to++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *to++ = static_cast<char>(0xE0 | (code >> 12));
      *to++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return to;
}

}  // namespace

bool AppendUtf8FromUcs2(std::u16string_view text, std::string* out) {
  const char16_t* const from = text.data();
  const std::size_t count = text.size();
  const std::size_t start = out->size();
  // Every unit takes at least one byte: room for an ASCII text from the start.
  out->resize(start + count);
  const std::size_t index = NarrowPrintableRun(from, count, out->data() + start);
  if (index == count) return false;
  // The rest measured first, so that it is written once into its exact size.
  std::size_t length = index;
  for (std::size_t k = index; k < count; ++k) length += Utf8Length(from[k]);
  out->resize(start + length);
  bool controls = false;
  EncodeUtf8(from + index, count - index, out->data() + start + index, &controls);
  return controls;
}

std::size_t WriteUtf8FromUcs2(std::u16string_view text, char* out, bool* controls) {
  const std::size_t index = NarrowPrintableRun(text.data(), text.size(), out);
  *controls = false;
  if (index == text.size()) return index;
  return static_cast<std::size_t>(EncodeUtf8(text.data() + index, text.size() - index, out + index, controls) - out);
}

std::string Utf8FromUcs2(std::u16string_view text) {
  std::string out;
  AppendUtf8FromUcs2(text, &out);
  return out;
}

std::string Utf8FromUcs2(const char16_t* text) { return Utf8FromUcs2(std::u16string_view(text)); }

namespace {

// UTF-8 to UCS-2 into Out, which has room for one unit per byte of Text;
// the units written, or false with *error set.
bool WidenUtf8(std::string_view text, char16_t* out, std::size_t* written, std::string* error) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  char16_t* to = out;
  std::size_t index = 0;
  while (index < size) {
#if defined(__SSE2__)
    // Nearly every text is ASCII: sixteen bytes at a time while they are.
    const __m128i zero = _mm_setzero_si128();
    while (size - index >= 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index));
      // A byte with its top bit set is not ASCII; a byte equal to zero is a NUL.
      if (_mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, zero))) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(block, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(block, zero));
      to += 16;
      index += 16;
    }
    // Fewer than sixteen bytes left: the sixteen that end the text, when
    // they are all ASCII, are written once more from where they start.
    // Those before Index were ASCII, each one unit, so they start as many
    // units back from To and are written again the same.
    if (index < size && size - index < 16 && size >= 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16));
      if (_mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, zero))) == 0) {
        char16_t* const from = to - (index - (size - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(from), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(from + 8), _mm_unpackhi_epi8(block, zero));
        to += size - index;
        break;
      }
    }
    if (size - index >= 8) {
      const __m128i block = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + index));
      // Only the eight bytes loaded count: the upper half is zeros.
      if ((_mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, zero))) & 0xFF) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(block, zero));
        to += 8;
        index += 8;
      }
    }
    // The same with the eight bytes that end the text.
    if (index < size && size - index < 8 && size >= 8) {
      const __m128i block = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + size - 8));
      if ((_mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, zero))) & 0xFF) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - (index - (size - 8))), _mm_unpacklo_epi8(block, zero));
        to += size - index;
        break;
      }
    }
#endif
    if (index == size) break;
    const unsigned char lead = static_cast<unsigned char>(data[index]);
    if (lead < 0x80 && lead != 0) {
      *to++ = lead;
      ++index;
      continue;
    }
    char32_t code;
    std::size_t length;
    if (lead < 0x80) {
      code = lead, length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F, length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F, length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07, length = 4;
    } else {
      *error = "invalid UTF-8 at byte " + std::to_string(index);
      return false;
    }
    bool valid = length <= size - index;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(data[index + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || code < kSmallest[length] || IsSurrogate(code) || code > 0x10FFFF) {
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
    *to++ = static_cast<char16_t>(code);
    index += length;
  }
  *written = static_cast<std::size_t>(to - out);
  return true;
}

}  // namespace

bool WriteUcs2FromUtf8(std::string_view text, char16_t* out, std::size_t* written, std::string* error) {
  return WidenUtf8(text, out, written, error);
}

std::size_t WidenAsciiLine(std::string_view text, char16_t* out) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t index = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i newline = _mm_set1_epi8('\n');
  // Signed, every byte that stops the reading is below 0x0B: those above
  // 0x7F, the NUL and the "\n" (and the controls between, which do not).
  const __m128i below_stops = _mm_set1_epi8(0x0B);
  // The sixteen bytes at AT widened at the same place of Out; the result
  // has bit N set when byte N may stop the ASCII reading.
  const auto step = [&](std::size_t at, __m128i* block) {
    *block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(*block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), _mm_unpackhi_epi8(*block, zero));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(*block, below_stops)));
  };
  // Bit N set when byte N of BLOCK is a "\n" in *Ends, and in the result
  // when it stops the reading: a "\n", a byte with its top bit set (not
  // ASCII) or a NUL.
  const auto stops_of = [&](__m128i block, std::uint32_t* ends) {
    *ends = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, newline)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, zero)))) | *ends;
  };
  // The first of the bytes that STOPS marks decides: a "\n" ends the line.
  const auto decide = [](std::size_t at, std::uint32_t stops, std::uint32_t ends) {
    const int first = std::countr_zero(stops);
    return (ends >> first & 1) != 0 ? at + static_cast<std::size_t>(first) : std::string_view::npos;
  };
  for (; size - index >= 16; index += 16) {
    __m128i block;
    if (step(index, &block) == 0) continue;
    std::uint32_t ends;
    const std::uint32_t stops = stops_of(block, &ends);
    if (stops != 0) return decide(index, stops, ends);
  }
  // Fewer than sixteen bytes left: the sixteen that end the text, those
  // already read widened again the same and left out of the masks.
  if (index < size && size >= 16) {
    const std::size_t start = size - 16;
    const unsigned again = static_cast<unsigned>(index - start);
    __m128i block;
    step(start, &block);
    std::uint32_t ends;
    const std::uint32_t stops = stops_of(block, &ends) >> again;
    if (stops == 0) return std::string_view::npos;
    return decide(index, stops, ends >> again);
  }
#endif
  for (; index < size; ++index) {
    const unsigned char byte = static_cast<unsigned char>(data[index]);
    if (byte == '\n') return index;
    if (byte == 0 || byte >= 0x80) return std::string_view::npos;
    out[index] = byte;
  }
  return std::string_view::npos;
}

bool Ucs2FromUtf8(std::string_view text, std::u16string* result, std::string* error) {
  // At most one unit per byte: written in place and cut to its length.
  std::u16string out(text.size(), u'\0');
  std::size_t written = 0;
  if (!WidenUtf8(text, out.data(), &written, error)) return false;
  out.resize(written);
  *result = std::move(out);
  return true;
}

bool Ucs2FromUtf8Reusing(std::string_view text, std::u16string* buffer, std::string* error) {
  // Only room beyond the buffer's present length is filled before it is
  // written; a buffer already as long as the text costs nothing.
  if (buffer->size() < text.size()) buffer->resize(text.size());
  std::size_t written = 0;
  const bool converted = WidenUtf8(text, buffer->data(), &written, error);
  buffer->resize(converted ? written : 0);
  return converted;
}

bool Ucs2FromUtf8(std::string_view text, std::u16string* result) {
  std::string ignored;
  return Ucs2FromUtf8(text, result, &ignored);
}

bool HoldsSurrogate(std::u16string_view text) {
  for (const char16_t unit : text) {
    if (IsSurrogate(unit)) return true;
  }
  return false;
}

}  // namespace host
