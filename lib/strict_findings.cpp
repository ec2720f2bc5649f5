#include "lib/strict_findings.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "base/memory.h"
#include "devpath/core/node.h"
#include "devpath/from_text/parsers.h"
#include "devpath/nodes/media_bbs.h"
#include "devpath/text_notes.h"

namespace strict_findings {
namespace {

// Longest quote of the text in a message, in characters: a message stays one
// readable line whatever the text holds.
constexpr std::size_t kQuoteCharacters = 48;

// A part of the text as UTF-8 for a message. A control character or a lone
// surrogate becomes U+FFFD, so that one input gives one line of output.
std::string Utf8(std::u16string_view text) {
  std::string out;
  const std::size_t count = text.size() < kQuoteCharacters ? text.size() : kQuoteCharacters;
  for (std::size_t index = 0; index < count; ++index) {
    char32_t code = text[index];
    if (code < 0x20 || code == 0x7F || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  if (count < text.size()) out += "...";
  return out;
}

std::string Quoted(std::u16string_view text) { return "\"" + Utf8(text) + "\""; }

bool IsKeyword(std::u16string_view keyword) {
  return FindTextToNodeRow(reinterpret_cast<const CHAR16*>(keyword.data()), keyword.size()) != nullptr;
}

// One piece of the text as the conversion splits it, with the keyword and
// parameter list of a keyword node.
struct Piece {
  std::u16string_view text;
  std::u16string_view keyword;     // before the first "("; empty without one
  std::u16string_view parameters;  // between the parentheses of a keyword node
  bool has_open = false;
  bool keyword_node = false;
};

Piece Split(std::u16string_view text) {
  Piece piece{text, {}, {}, false, false};
  const std::size_t open = text.find(u'(');
  if (open == std::u16string_view::npos) return piece;
  piece.has_open = true;
  piece.keyword = text.substr(0, open);
  std::size_t depth = 0;
  std::size_t close = open;
  for (; close < text.size(); ++close) {
    if (text[close] == u'(') ++depth;
    if (text[close] == u')' && --depth == 0) break;
  }
  piece.keyword_node = close + 1 == text.size() && IsKeyword(piece.keyword);
  if (piece.keyword_node) piece.parameters = text.substr(open + 1, close - open - 1);
  return piece;
}

// Parameter Number (from 1) of a parameter list split as the parser's cursor
// splits it, at every ","; with the rest of the list after it when Rest.
std::u16string_view Parameter(std::u16string_view list, std::size_t number, bool rest) {
  std::size_t start = 0;
  for (std::size_t index = 1; index < number; ++index) {
    const std::size_t comma = list.find(u',', start);
    if (comma == std::u16string_view::npos) return {};
    start = comma + 1;
  }
  if (rest) return list.substr(start);
  const std::size_t comma = list.find(u',', start);
  return list.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start);
}

// What the library decides at the level of a whole piece: a piece with "("
// that is not Keyword(Params) of a keyword in the table becomes a file-path
// node without a word said.
void CheckPiece(const Piece& piece, std::size_t number, std::vector<Finding>* findings) {
  if (piece.keyword_node || !piece.has_open) return;
  const std::string keyword = Utf8(piece.keyword);
  if (!IsKeyword(piece.keyword)) {
    findings->push_back({number, 0, "\"" + keyword + "\" is not a node keyword (it would become a file path)"});
  } else {
    findings->push_back(
        {number, 0, "text after the parenthesis that closes " + keyword + "( (it would become a file path)"});
  }
}

// Why a parser's note is a refusal, quoting the parameter it names.
std::string Why(const Piece& piece, const TextNote& note) {
  const std::u16string_view text = Parameter(piece.parameters, note.Parameter, false);
  const std::string keyword = Utf8(piece.keyword);
  switch (note.Kind) {
    case TextNoteKind::NumberNotParsed:
      return Quoted(text) + " is not a number or a known word (it would be read as 0)";
    case TextNoteKind::NumberTrailingText:
      return Quoted(text) + " has text after its number (only the number would be kept)";
    case TextNoteKind::NumberTooWide:
      return Quoted(text) + " does not fit its field (it would be cut)";
    case TextNoteKind::UnknownWord:
      return Quoted(text) + " is not one of the words " + keyword + " takes here";
    case TextNoteKind::GuidNotParsed:
      return Quoted(text) + " is not a GUID in 8-4-4-4-12 form";
    case TextNoteKind::Ipv4NotParsed:
      return Quoted(text) + " is not an IPv4 address";
    case TextNoteKind::Ipv6NotParsed:
      return Quoted(text) + " is not an IPv6 address";
    case TextNoteKind::HexAddressNotParsed:
      return Quoted(text) + " is not an address of two hexadecimal digits per byte";
    case TextNoteKind::ExtraParameters:
      return "more parameters than " + keyword + " takes (" +
             Quoted(Parameter(piece.parameters, note.Parameter, true)) + " would be ignored)";
  }
  return "not read as written";
}

// Collects the parsers' notes. The conversion is image code, which no
// exception may cross: a failed allocation is kept and thrown after it.
struct NoteList {
  std::vector<TextNote> notes;
  bool out_of_memory = false;
};

void Record(void* context, const TextNote* note) {
  auto* list = static_cast<NoteList*>(context);
  try {
    list->notes.push_back(*note);
  } catch (const std::bad_alloc&) {
    list->out_of_memory = true;
  }
}

// The findings of a converted text: each piece's own, then its parameters'
// in the order the parser noted them. Pieces are split as whole-text
// conversion splits them (at "/" and "," outside parentheses, empty pieces
// skipped and not counted).
void AddFindings(std::u16string_view text, const std::vector<TextNote>& notes, std::vector<Finding>* findings) {
  std::size_t depth = 0;
  std::size_t start = 0;
  std::size_t number = 0;
  std::size_t next_note = 0;
  for (std::size_t index = 0; index <= text.size(); ++index) {
    const char16_t c = index < text.size() ? text[index] : u'\0';
    if (c == u'(') ++depth;
    if (c == u')' && depth > 0) --depth;
    const bool separator = index == text.size() || (depth == 0 && (c == u'/' || c == u','));
    if (!separator) continue;
    if (index > start) {
      const Piece piece = Split(text.substr(start, index - start));
      CheckPiece(piece, ++number, findings);
      for (; next_note < notes.size() && notes[next_note].Node == number; ++next_note) {
        findings->push_back({number, notes[next_note].Parameter, Why(piece, notes[next_note])});
      }
    }
    start = index + 1;
  }
}

// Whether the path that the conversion built holds a file-path node with a
// "(" in its name. A piece that has a "(" but is not Keyword(Params) of a
// keyword in the table becomes exactly such a node, its characters copied
// as they are; so a path without one, from a conversion that noted nothing,
// has no finding, and its text need not be split again. A path that cannot
// be walked to its end answers true, which only costs the full reading.
bool HoldsFilePathWithParenthesis(const EFI_DEVICE_PATH_PROTOCOL* path, std::size_t size) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(path);
  std::size_t offset = 0;
  while (size - offset >= NodeHeaderSize) {
    const std::uint8_t* node = bytes + offset;
    const std::size_t length = node[2] | static_cast<std::size_t>(node[3]) << 8;
    if (length < NodeHeaderSize || length > size - offset) return true;
    if (node[0] == FilePathNode::Type && node[1] == FilePathNode::SubType) {
      // The name's characters as the conversion copied them, at any
      // alignment.
      for (std::size_t at = NodeHeaderSize; at + 1 < length; at += 2) {
        char16_t unit;
        std::memcpy(&unit, node + at, sizeof unit);
        if (unit == u'(') return true;
      }
    }
    offset += length;
  }
  return offset != size;  // a part of a node left over
}

}  // namespace

std::string FindingMessage(const Finding& finding) {
  std::string message = "piece " + std::to_string(finding.piece);
  if (finding.parameter != 0) message += ", parameter " + std::to_string(finding.parameter);
  return message + ": " + finding.why;
}

std::string RefusalMessage(const std::vector<Finding>& findings) {
  std::string message;
  for (const Finding& finding : findings) {
    if (!message.empty()) message += "; ";
    message += FindingMessage(finding);
  }
  return message;
}

EFI_DEVICE_PATH_PROTOCOL* TextToDevicePathFindings(const std::u16string& text, UINTN* size, DevicePathError* error,
                                                   std::vector<Finding>* findings) {
  NoteList list;
  const TextNoteSink sink = {Record, &list};
  EFI_DEVICE_PATH_PROTOCOL* path =
      TextToDevicePathNoted(reinterpret_cast<const CHAR16*>(text.c_str()), size, error, &sink);
  if (path == nullptr) return nullptr;
  try {
    if (list.out_of_memory) throw std::bad_alloc();
    // Most texts have nothing to report: no parser's note and no piece
    // turned into a file path. That is known from the path alone.
    if (list.notes.empty() && size != nullptr && !HoldsFilePathWithParenthesis(path, *size)) return path;
    // The conversion reads the text up to its first NUL, and so do these.
    AddFindings(std::u16string_view(text.c_str()), list.notes, findings);
  } catch (...) {
    PoolFree(path);
    throw;
  }
  return path;
}

}  // namespace strict_findings
