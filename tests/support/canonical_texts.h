// The canonical texts of tests/data/canonical_texts.txt, shared by the round
// trip, the allocation sweep and the fuzz seeds (the file says what each
// reads). A line that does not follow the file's form fails the test that
// reads it, naming the line.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct CanonicalText {
  std::string keyword;  // "-" for a text without one
  std::string text;
  bool round_trip = false;
  bool shortcuts = false;
  bool sweep = false;
};

// Reads the file's lines; false with a message naming the first bad line.
inline bool ReadCanonicalTexts(const std::string& path, std::vector<CanonicalText>* rows, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = path + ": cannot open";
    return false;
  }
  std::string line;
  for (unsigned number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    CanonicalText row;
    std::istringstream fields(line);
    std::string uses;
    fields >> row.keyword >> uses >> std::ws;
    std::getline(fields, row.text);
    if (row.text.empty()) {
      *error = where + "not KEYWORD USES TEXT";
      return false;
    }
    std::istringstream words(uses);
    for (std::string word; std::getline(words, word, ',');) {
      if (word == "round-trip") {
        row.round_trip = true;
      } else if (word == "shortcuts") {
        row.shortcuts = true;
      } else if (word == "sweep") {
        row.sweep = true;
      } else {
        *error = where + "unknown use '" + word + "'";
        return false;
      }
    }
    if (row.shortcuts && !row.round_trip) {
      *error = where + "shortcuts without round-trip";
      return false;
    }
    if (row.keyword != "-" && row.text.rfind(row.keyword + "(", 0) != 0) {
      *error = where + "the text does not start with " + row.keyword + "(";
      return false;
    }
    rows->push_back(std::move(row));
  }
  return true;
}

// The file's lines that have the use (&CanonicalText::round_trip or
// &CanonicalText::sweep), in file order.
inline std::vector<CanonicalText> CanonicalTexts(bool CanonicalText::*use) {
  std::vector<CanonicalText> rows;
  std::string error;
  if (!ReadCanonicalTexts(NVME_SOURCE_DIR "/tests/data/canonical_texts.txt", &rows, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  std::erase_if(rows, [&](const CanonicalText& row) { return !(row.*use); });
  if (rows.empty()) ADD_FAILURE() << "no canonical text has the use asked for";
  return rows;
}

}  // namespace test_support
