// The Uart and AcpiAdr printers write their common text in place when the
// room left holds their longest text, and otherwise through an append that
// grows the accumulator. Both ways must give the same text, and the
// accumulator must end as one AppendFormatted of that text leaves it: the
// same Count, Capacity and Failed mark, whatever the room, and nothing
// written into a failed accumulator.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/memory.h"
#include "devpath/to_text/printers.h"
#include "print/text_accumulator.h"
#include "tests/support/accumulator.h"
#include "tests/support/devpath_support.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::Bytes;
using test_support::HeldText;
using test_support::PrintNode;
using test_support::ReleaseText;

struct UartFields {
  std::uint64_t rate;
  std::uint8_t data_bits;
  std::uint8_t parity;
  std::uint8_t stop_bits;
};

Bytes UartNodeBytes(const UartFields& fields) {
  Bytes node = {0x03, 0x0E, 0x13, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int shift = 0; shift < 64; shift += 8) node.push_back(static_cast<std::uint8_t>(fields.rate >> shift));
  node.insert(node.end(), {fields.data_bits, fields.parity, fields.stop_bits});
  return node;
}

// The text from the fields, spelled out independently of the printer.
std::string UartText(const UartFields& fields) {
  static const char* const kStopBits[] = {"D", "1", "1.5", "2"};
  std::string text = "Uart(";
  text += fields.rate == 0 ? "DEFAULT" : std::to_string(fields.rate);
  text += ",";
  text += fields.data_bits == 0 ? "DEFAULT" : std::to_string(fields.data_bits);
  text += ",";
  text += fields.parity < 6 ? "DNEOMS"[fields.parity] : 'x';
  text += ",";
  text += fields.stop_bits < 4 ? kStopBits[fields.stop_bits] : "x";
  return text + ")";
}

Bytes AcpiAdrNodeBytes(const std::vector<std::uint32_t>& values) {
  const std::size_t length = 4 + 4 * values.size();
  Bytes node = {0x02, 0x03, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
  for (const std::uint32_t value : values) {
    for (int shift = 0; shift < 32; shift += 8) node.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  return node;
}

std::string AcpiAdrText(const std::vector<std::uint32_t>& values) {
  std::string text = "AcpiAdr(";
  for (std::size_t index = 0; index < values.size(); ++index) {
    char piece[16];
    std::snprintf(piece, sizeof piece, "%s0x%X", index == 0 ? "" : ",", values[index]);
    text += piece;
  }
  return text + ")";
}

// An accumulator of Capacity characters holding Count of them ('<' ... '>').
TextAccumulator Holding(std::size_t count, std::size_t capacity) {
  TextAccumulator text{static_cast<CHAR16*>(PoolAllocate(capacity * sizeof(CHAR16))), count, capacity * sizeof(CHAR16),
                       0};
  for (std::size_t index = 0; index < count; ++index) text.Str[index] = index == 0 ? u'<' : u'>';
  text.Str[count] = 0;
  return text;
}

class PrinterInPlaceTest : public PoolTest {
 protected:
  // Prints the node after Count characters in an accumulator of Capacity,
  // and checks it against AppendFormatted of the expected text there.
  void ExpectAsFormatted(const Bytes& node, const std::string& expected, std::size_t count, std::size_t capacity,
                         bool failed) {
    SCOPED_TRACE(testing::Message() << "Count " << count << ", capacity " << capacity << (failed ? ", failed" : ""));
    TextAccumulator printed = Holding(count, capacity);
    TextAccumulator formatted = Holding(count, capacity);
    printed.Failed = formatted.Failed = failed;
    const NodePrinter printer = test_support::FindPrinter(node[0], node[1]);
    ASSERT_NE(printer, nullptr);
    printer(&printed, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data()), 0, 0);
    AppendFormatted(&formatted, u"%a", expected.c_str());
    EXPECT_EQ(printed.Count, formatted.Count);
    EXPECT_EQ(printed.Capacity, formatted.Capacity);
    EXPECT_EQ(printed.Failed, formatted.Failed);
    EXPECT_EQ(HeldText(printed), HeldText(formatted));
    EXPECT_EQ(printed.Str[printed.Count], 0);
    ReleaseText(printed);
    ReleaseText(formatted);
  }

  // The node in place (room to spare) and through an empty accumulator.
  void ExpectBothWays(const Bytes& node, const std::string& expected) {
    SCOPED_TRACE(expected);
    ExpectAsFormatted(node, expected, 3, 256, false);
    EXPECT_EQ(PrintNode(node), expected);
  }

  // Every room from more than the printer's bound to less than the text,
  // and a failed accumulator.
  void ExpectEveryRoom(const Bytes& node, const std::string& expected) {
    SCOPED_TRACE(expected);
    constexpr std::size_t kCapacity = 128;
    for (std::size_t count = kCapacity - 70; count < kCapacity - expected.size() + 4; ++count) {
      ExpectAsFormatted(node, expected, count, kCapacity, false);
    }
    ExpectAsFormatted(node, expected, 3, kCapacity, true);
  }
};

// Rates at every count of digits (the powers of ten and one below), at the
// 32-bit bound and past it, including a low half of zero under a high half
// that is not; every data-bits, parity and stop-bits form: a digit, a
// number, "DEFAULT", every word and "x" for codes without one.
TEST_F(PrinterInPlaceTest, UartMatchesItsFieldsInPlaceAndThroughAnAppend) {
  std::vector<std::uint64_t> rates = {
      0, 1, 9, 115200, 4294967295u, 4294967296u, 4294967297u, 0x100000000ull * 0xFFFFFFFF, 18446744073709551615ull};
  for (std::uint64_t power = 10; power <= 10000000000000000000ull; power *= 10) {
    rates.insert(rates.end(), {power - 1, power});
    if (power > 18446744073709551615ull / 10) break;
  }
  for (const std::uint64_t rate : rates) {
    for (const std::uint8_t data_bits : {0, 1, 8, 9, 10, 99, 100, 255}) {
      ExpectBothWays(UartNodeBytes({rate, data_bits, 1, 1}), UartText({rate, data_bits, 1, 1}));
    }
  }
  for (unsigned parity = 0; parity < 256; parity += parity < 8 ? 1 : 31) {
    for (unsigned stop_bits = 0; stop_bits < 256; stop_bits += stop_bits < 8 ? 1 : 31) {
      const UartFields fields = {9600, 7, static_cast<std::uint8_t>(parity), static_cast<std::uint8_t>(stop_bits)};
      ExpectBothWays(UartNodeBytes(fields), UartText(fields));
    }
  }
}

TEST_F(PrinterInPlaceTest, UartGrowsAsOneAppendWhateverTheRoom) {
  for (const UartFields& fields : {UartFields{115200, 8, 1, 1}, UartFields{18446744073709551615ull, 0, 9, 2}}) {
    ExpectEveryRoom(UartNodeBytes(fields), UartText(fields));
  }
}

// One value at every count of hexadecimal digits (the powers of sixteen and
// one below), and nodes of further values.
TEST_F(PrinterInPlaceTest, AcpiAdrMatchesItsValuesInPlaceAndThroughAnAppend) {
  std::vector<std::vector<std::uint32_t>> nodes = {{0}, {0xFFFFFFFF}, {0x80010100}, {0x12345678, 0x9ABCDEF}, {1, 0, 3}};
  for (unsigned shift = 4; shift < 32; shift += 4) {
    const std::uint32_t power = 1u << shift;
    nodes.push_back({power - 1});
    nodes.push_back({power});
  }
  for (const std::vector<std::uint32_t>& values : nodes) ExpectBothWays(AcpiAdrNodeBytes(values), AcpiAdrText(values));
}

TEST_F(PrinterInPlaceTest, AcpiAdrGrowsAsOneAppendWhateverTheRoom) {
  for (const std::vector<std::uint32_t>& values : {std::vector<std::uint32_t>{0xFFFFFFFF}, {0x7}}) {
    ExpectEveryRoom(AcpiAdrNodeBytes(values), AcpiAdrText(values));
  }
}

}  // namespace
