#include "tools/conversions.h"

#include <optional>

#include "base/memory.h"
#include "devpath/device_path_text.h"
#include "devpath/from_text/parsers.h"
#include "host/firmware.h"

namespace conversions {
namespace {

// The library allocates from the pool of a firmware's boot services; the
// stand-in provides them for the whole run of the tool.
void NeedFirmware() {
  static host::Firmware* firmware = new host::Firmware();
  (void)firmware;
}

void AppendUtf8(std::string* out, char32_t code) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Narrow(const CHAR16* text) {
  std::string out;
  for (; *text != 0; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
  return out;
}

bool IsKeyword(std::string_view keyword) {
  for (const TextToNodeRow* row = TextToNodeTable; row->Keyword != nullptr; ++row) {
    std::size_t index = 0;
    while (index < keyword.size() && row->Keyword[index] == static_cast<unsigned char>(keyword[index])) ++index;
    if (index == keyword.size() && row->Keyword[index] == 0) return true;
  }
  return false;
}

// What the library decides at the level of a whole piece: a piece with "("
// that is not Keyword(Params) of a keyword in the table becomes a file-path
// node without a word said.
void CheckPiece(std::string_view piece, std::size_t number, std::vector<Finding>* findings) {
  const std::size_t open = piece.find('(');
  if (open == std::string_view::npos) return;
  std::size_t depth = 0;
  std::size_t close = open;
  for (; close < piece.size(); ++close) {
    if (piece[close] == '(') ++depth;
    if (piece[close] == ')' && --depth == 0) break;
  }
  const std::string keyword(piece.substr(0, open));
  if (!IsKeyword(keyword)) {
    findings->push_back({number, 0, "\"" + keyword + "\" is not a node keyword (it would become a file path)"});
  } else if (close + 1 != piece.size()) {
    findings->push_back({number, 0, "text after the parenthesis that closes " + keyword + "( (it would become a file path)"});
  }
}

// The strict findings of a text the library has converted: the pieces split
// as whole-text conversion splits them (at '/' and ',' outside parentheses,
// empty pieces skipped and not counted).
std::vector<Finding> StrictFindings(std::string_view text) {
  std::vector<Finding> findings;
  std::size_t depth = 0;
  std::size_t start = 0;
  std::size_t number = 0;
  for (std::size_t index = 0; index <= text.size(); ++index) {
    const char c = index < text.size() ? text[index] : '\0';
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    const bool separator = index == text.size() || (depth == 0 && (c == '/' || c == ','));
    if (!separator) continue;
    if (index > start) CheckPiece(text.substr(start, index - start), ++number, &findings);
    start = index + 1;
  }
  // The per-parameter findings (numbers, GUIDs, addresses, words, parameter
  // counts) are the parsers' own notes; they join these here.
  return findings;
}

}  // namespace

std::string FindingMessage(const Finding& finding) {
  std::string message = "piece " + std::to_string(finding.piece);
  if (finding.parameter != 0) message += ", parameter " + std::to_string(finding.parameter);
  return message + ": " + finding.why;
}

TextResult PathToText(const std::uint8_t* path, std::size_t size, bool display_only, bool shortcuts) {
  NeedFirmware();
  DevicePathError error;
  CHAR16* text = DevicePathToText(path, size, display_only, shortcuts, &error);
  TextResult result;
  if (text == nullptr) {
    result.error = Narrow(error.Message);
    return result;
  }
  result.ok = true;
  result.text = Utf8FromUcs2(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
  PoolFree(text);
  return result;
}

PathResult TextToPath(std::string_view utf8) {
  NeedFirmware();
  PathResult result;
  std::u16string text;
  if (!Ucs2FromUtf8(utf8, &text, &result.error)) return result;
  DevicePathError error;
  UINTN size = 0;
  EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(reinterpret_cast<const CHAR16*>(text.c_str()), &size, &error);
  if (path == nullptr) {
    result.error = Narrow(error.Message);
    return result;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(path);
  result.ok = true;
  result.bytes.assign(bytes, bytes + size);
  PoolFree(path);
  result.findings = StrictFindings(utf8);
  return result;
}

std::string Utf8FromUcs2(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char16_t unit : text) {
    AppendUtf8(&out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : char32_t{unit});
  }
  return out;
}

bool Ucs2FromUtf8(std::string_view text, std::u16string* result, std::string* error) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t index = 0;
  while (index < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[index]);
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
    if (index + length > text.size()) {
      *error = "invalid UTF-8 at byte " + std::to_string(index);
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[index + k]);
      if ((next & 0xC0) != 0x80) {
        *error = "invalid UTF-8 at byte " + std::to_string(index);
        return false;
      }
      code = code << 6 | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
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
    out += static_cast<char16_t>(code);
    index += length;
  }
  *result = std::move(out);
  return true;
}

}  // namespace conversions
