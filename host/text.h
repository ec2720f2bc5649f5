// Hexadecimal and UTF-8 for host code: the one implementation that the
// library, the tools, the variable store and the tests share.
//
// Text in the firmware is UCS-2: every 16-bit unit is one character. A
// surrogate unit (U+D800 to U+DFFF, paired or not) is not a UCS-2 character
// and has no UTF-8 form: to UTF-8 it becomes U+FFFD, and from UTF-8 an encoded
// surrogate is invalid input. Characters beyond U+FFFF have no UCS-2 form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Upper-case hexadecimal pairs, no separators: {0x0A, 0xFF} -> "0AFF".
std::string HexFromBytes(const void* data, std::size_t size);
inline std::string HexFromBytes(const std::vector<std::uint8_t>& bytes) {
  return HexFromBytes(bytes.data(), bytes.size());
}
void AppendHex(std::string* out, const void* data, std::size_t size);
// The same digits written at Out, which has room for 2 * Size characters:
// the end of what is written.
char* WriteHex(const void* data, std::size_t size, char* out);

// 0 to 15 for a hexadecimal digit of either case, -1 otherwise.
int HexDigitValue(char c);

// Hexadecimal digit pairs, upper or lower case, blanks (space, tab) allowed
// between bytes. On failure returns false with "not a hexadecimal digit at
// character N" or "incomplete byte at character N" (N counted from 0), and
// leaves *bytes alone.
bool BytesFromHex(std::string_view text, std::vector<std::uint8_t>* bytes, std::string* error);
// The same reading into Out, which has room for Text.size() / 2 bytes and may
// be Text's own storage (Out == Text.data(): the bytes are decoded in place,
// never ahead of the digits still to be read). *Size is the number of bytes.
// On failure the message is BytesFromHex's, and Out holds what was decoded up
// to the fault (in place: the text is no longer what it was).
bool DecodeHex(std::string_view text, std::uint8_t* out, std::size_t* size, std::string* error);

// DecodeHex of the line that Text starts with: its characters up to the
// first "\n", less a '\r' just before it, decoded into Out, which has room
// for Text.size() / 2 bytes and is not Text's storage. Length is what the
// line takes of Text, its "\n" included, or 0 when Text holds no "\n": the
// line goes on beyond it, and nothing is decided (Out may have been written).
// Reads the line once, its end found where its digits stop.
struct HexLine {
  std::size_t length = 0;
  bool ok = false;       // else DecodeHex's message is in *error
  std::size_t size = 0;  // bytes at Out, when ok
};
HexLine DecodeHexLine(std::string_view text, std::uint8_t* out, std::string* error);

// DecodeHex of a line that comes in pieces, as a long line read a buffer at
// a time does: the bytes are added to *bytes as each piece is read, so that
// the line's digits are never held whole. Finish gives DecodeHex's result
// for the pieces joined (its message counts the characters of the line).
class HexLineDecoder {
 public:
  // A new line, whose bytes replace what *bytes held.
  void Start(std::vector<std::uint8_t>* bytes);
  void Add(std::string_view piece);
  // True when the line decoded whole; else false with the message of its
  // first fault, and *bytes holds what was decoded before it.
  bool Finish(std::string* error);
  // Characters of the line added so far.
  std::size_t Read() const { return read_; }

 private:
  std::vector<std::uint8_t>* bytes_ = nullptr;
  std::size_t read_ = 0;
  char held_ = 0;  // a digit at the end of the last piece, not yet paired
  std::string fault_;
};

// UCS-2 to UTF-8; a surrogate unit is written as U+FFFD, so the result is
// always valid UTF-8.
std::string Utf8FromUcs2(std::u16string_view text);
std::string Utf8FromUcs2(const char16_t* text);  // NUL-terminated
// The same text appended to *Out; what Out held is kept. True when the text
// holds a control character (below U+0020, or U+007F), which a caller that
// writes lines may want to replace.
bool AppendUtf8FromUcs2(std::u16string_view text, std::string* out);
// The same text written at Out, which has room for three bytes a unit (the
// most that one takes): the bytes written, and whether a control character
// is among them in *Controls.
std::size_t WriteUtf8FromUcs2(std::u16string_view text, char* out, bool* controls);

// UTF-8 to UCS-2. On failure returns false with "invalid UTF-8 at byte N"
// (a stray, cut-off or overlong sequence, an encoded surrogate), "character at
// byte N is outside UCS-2" or "NUL character at byte N", and leaves *result
// alone.
bool Ucs2FromUtf8(std::string_view text, std::u16string* result, std::string* error);
bool Ucs2FromUtf8(std::string_view text, std::u16string* result);
// The same into a buffer kept from one text to the next, so that a run of
// texts allocates only for a text longer than every one before it. On
// failure the error is as above and *buffer is left empty.
bool Ucs2FromUtf8Reusing(std::string_view text, std::u16string* buffer, std::string* error);

// The UCS-2 of Text's units written at Out, which has room for Text.size()
// units, for a caller that keeps its own buffer: the units written, or false
// with the message of Ucs2FromUtf8 (Out then holds what was written before
// the fault). Nothing is written past the units of the text.
bool WriteUcs2FromUtf8(std::string_view text, char16_t* out, std::size_t* written, std::string* error);

// The line that Text starts with, when it is plain ASCII: every byte before
// the first "\n" below 0x80 and not a NUL. Its bytes are widened to UCS-2
// at Out, which has room for Text.size() units (the units after the line's
// may be written too, never past that room), and the result is the line's
// length, its "\n" not counted (a '\r' before it is a unit like any other).
// npos when Text holds no "\n" or another byte comes before it: the line is
// then the general conversion's to read. Reads Text once, sixteen bytes a
// step, with the line's end found in the same step.
std::size_t WidenAsciiLine(std::string_view text, char16_t* out);

// True when the text holds a surrogate unit, which no UTF-8 text can carry.
bool HoldsSurrogate(std::u16string_view text);

}  // namespace host
