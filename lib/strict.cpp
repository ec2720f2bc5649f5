// The strict conversion from text: what it refuses that the lenient one
// quietly turns into something other than the text says. Every strict check
// lives here; each adds its findings in text order.
#include "devpath/from_text/parsers.h"
#include "lib/devpath_library.h"

namespace libdevpath {

namespace {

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
std::vector<Finding> FindingsOf(std::string_view text) {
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

std::vector<Finding> StrictFindings(std::string_view text) { return FindingsOf(text); }

}  // namespace libdevpath
