// Helpers for node-level tests: node bytes from hexadecimal text, printing a
// node with its NodeToTextTable row, parsing parameters with a TextToNodeTable
// row. Node bytes are copied into a block of exactly their size, so that the
// sanitizers report any read past the node.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/memory.h"
#include "devpath/from_text/parsers.h"
#include "devpath/to_text/printers.h"
#include "host/text.h"
#include "print/text_accumulator.h"
#include "tests/support/accumulator.h"
#include "tests/support/bytes.h"
#include "tests/support/text.h"

namespace test_support {

// "01 01 06 00 02 1F" (blanks optional) to bytes.
inline Bytes HexBytes(const std::string& text) {
  Bytes bytes;
  int high = -1;
  for (char c : text) {
    int value;
    if (c >= '0' && c <= '9')
      value = c - '0';
    else if (c >= 'a' && c <= 'f')
      value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      value = c - 'A' + 10;
    else
      continue;
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  return bytes;
}

inline std::string ToHex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  for (std::size_t index = 0; index < count; ++index) {
    if (index != 0) text += ' ';
    host::AppendHex(&text, bytes + index, 1);
  }
  return text;
}
inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

inline NodePrinter FindPrinter(std::uint8_t type, std::uint8_t sub_type) {
  for (const NodeToTextRow* row = NodeToTextTable; row->Printer != nullptr; ++row) {
    if (row->Type == type && row->SubType == sub_type) return row->Printer;
  }
  return nullptr;
}

// The text that the node's own printer (found in NodeToTextTable by the
// node's Type and SubType) appends to an empty accumulator.
inline std::string PrintNode(const Bytes& node, bool display_only = false, bool allow_shortcuts = false) {
  NodePrinter printer = node.size() >= 2 ? FindPrinter(node[0], node[1]) : nullptr;
  if (printer == nullptr) return "<no printer>";
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[node.size()]);
  std::copy(node.begin(), node.end(), exact.get());
  TextAccumulator accumulator{};
  printer(&accumulator, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(exact.get()), display_only, allow_shortcuts);
  return TakeText(accumulator);
}

inline const TextToNodeRow* FindParser(const std::u16string& keyword) {
  for (const TextToNodeRow* row = TextToNodeTable; row->Keyword != nullptr; ++row) {
    if (std::u16string(row->Keyword) == keyword) return row;
  }
  return nullptr;
}

// The node that the keyword's parser builds from the parameter text, or
// nullopt when it returns null. The parameter text is handed over in a
// writable block of exactly its size.
inline std::optional<Bytes> ParseNode(const std::string& keyword, const std::u16string& parameters) {
  const TextToNodeRow* parser = FindParser(Widen(keyword));
  if (parser == nullptr) return std::nullopt;
  std::unique_ptr<char16_t[]> text(new char16_t[parameters.size() + 1]);
  std::copy(parameters.begin(), parameters.end(), text.get());
  text[parameters.size()] = 0;
  EFI_DEVICE_PATH_PROTOCOL* node = ParseKeywordNode(parser, text.get());
  if (node == nullptr) return std::nullopt;
  const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(node);
  Bytes result(bytes, bytes + (bytes[2] | bytes[3] << 8));
  PoolFree(node);
  return result;
}
inline std::optional<Bytes> ParseNode(const std::string& keyword, const std::string& parameters) {
  return ParseNode(keyword, Widen(parameters));
}

}  // namespace test_support
