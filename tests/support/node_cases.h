// The rows of the printer and parser tables, how a failing row is named, and
// the fixtures that run them: one pool-checked test per row.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "tests/support/pool_fixture.h"
#include "tests/support/text.h"

namespace test_support {

// A node, as hexadecimal text (blanks ignored), and the text its printer
// appends under the two flags.
struct PrinterCase {
  std::string name;
  std::string node;
  bool display_only;
  bool allow_shortcuts;
  std::string expected;
};

// A keyword, its parameter text and the node its parser builds, as
// hexadecimal text (blanks ignored); each table says how it writes "no node".
// Parameters written as ASCII text are widened.
struct ParserCase {
  ParserCase(std::string name, std::string keyword, std::u16string parameters, std::string expected)
      : name(std::move(name)),
        keyword(std::move(keyword)),
        parameters(std::move(parameters)),
        expected(std::move(expected)) {}
  ParserCase(std::string name, std::string keyword, const std::string& parameters, std::string expected)
      : ParserCase(std::move(name), std::move(keyword), Widen(parameters), std::move(expected)) {}

  std::string name;
  std::string keyword;
  std::u16string parameters;
  std::string expected;
};

inline void PrintTo(const PrinterCase& row, std::ostream* out) { *out << row.name; }
inline void PrintTo(const ParserCase& row, std::ostream* out) { *out << row.name; }

// Names each instantiated row after its name field.
struct CaseNameGenerator {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};
inline constexpr CaseNameGenerator CaseName{};

class PrinterTest : public PoolTest, public ::testing::WithParamInterface<PrinterCase> {};
class ParserTest : public PoolTest, public ::testing::WithParamInterface<ParserCase> {};

}  // namespace test_support
