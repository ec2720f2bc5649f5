// libdevpath's C API (include/devpath.h), through the shared library as other
// programs link it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <devpath.h>

#include "host/text.h"
#include "project/version.h"
#include "tests/support/process.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A bad literal fails the test through EXPECT_TRUE but does not stop it, so the caller goes on
// with whatever bytes were decoded. The tables below put spaces between groups of digits, which
// the decoder has to accept.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  std::string error;
  EXPECT_TRUE(host::BytesFromHex(hex, &bytes, &error)) << error;
  return bytes;
}

// "text" or "error: message", as `devpath` prints a line in line mode.
std::string Format(const Bytes& path, unsigned flags) {
  // Left uninitialized on purpose of the check below: on success the library itself has to write
  // an empty message, or EXPECT_STREQ would read garbage.
  devpath_error error;
  char* text = devpath_format(path.data(), path.size(), flags, &error);
  if (text == nullptr) return std::string("error: ") + error.message;
  EXPECT_STREQ(error.message, "");
  // The text belongs to the library's allocation, so it is copied before devpath_free releases it.
  std::string result = text;
  devpath_free(text);
  return result;
}

std::string Parse(const std::string& text, unsigned flags = 0) {
  devpath_error error;
  // A nonzero start value makes the check on failure meaningful: size reads 0 there only if
  // devpath_parse wrote it.
  size_t size = 1234;
  void* path = devpath_parse(text.c_str(), &size, flags, &error);
  if (path == nullptr) {
    EXPECT_EQ(size, 0u);
    return std::string("error: ") + error.message;
  }
  std::string hex = host::HexFromBytes(path, size);
  devpath_free(path);
  return hex;
}

// Well-formed and malformed paths are mixed, since errors have to agree as well as texts. The
// empty entry stands for a path of no bytes and becomes an empty input line. No entry may contain
// a newline, because each one is fed to the program as one line.
const char* const kPathHex[] = {
    "02010C00D041030A000000007FFF0400",
    "02010C00D041030A0000000001010600021F7FFF0400",
    "030A1400 6560A6DF19B4D3119A2D0090273FC14D",
    "03010800 0100 0000",
    "0101060002 1F 7F01 0400 0101060003 1F 7FFF0400",
    "04040800E9000000 7FFF0400",
    "04040800 00D8 0000",  // a file path holding a lone surrogate unit
    "",
    "01010200",
    "0101",
    "01010600021F 0101 0800",
    "63 05 0600 AB CD",
};
// These go through Parse, and the same one-line rule holds. Among them are an unclosed
// parenthesis, a cut UTF-8 sequence (C3 alone), an encoded surrogate (ED A0 80) and a four-byte
// character, so the error messages are compared too.
const char* const kTexts[] = {
    "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)",
    "Pci(0x1F,0x2),Pci(0x1,0x0)",
    "\\EFI\\BOOT\\BOOTX64.EFI",
    "\xC3\xA9",
    "",
    "Pci(0x1F",
    "Msg(1",
    "\xF0\x9F\x98\x80",
    "\xC3",
    "\xED\xA0\x80",
    "MAC(001122334455,0x1)/IPv4(192.168.0.1)",
    "VenHw(12345678-1234-1234-1234-123456789ABC,00FF)",
};

// The library and `devpath` give the same text and the same message for
// every input: the program's line mode prints either as one line.
TEST(Library, TextsAndMessagesAreThoseOfDevpath) {
  // The flag sets are tried one at a time, never combined. Each round runs the program once over
  // the whole table, so the library's lines must be collected in the same order as the input
  // lines.
  for (unsigned flags : {0u, DEVPATH_DISPLAY_ONLY, DEVPATH_SHORTCUTS}) {
    std::string input, expected;
    for (const char* hex : kPathHex) {
      input += std::string(hex) + "\n";
      expected += Format(FromHex(hex), flags) + "\n";
    }
    std::vector<std::string> args = {"to-text"};
    if (flags & DEVPATH_DISPLAY_ONLY) args.push_back("--display-only");
    if (flags & DEVPATH_SHORTCUTS) args.push_back("--shortcuts");
    // Only standard output is compared, so the program's "error: " lines have to appear there, in
    // sequence with the converted texts.
    EXPECT_EQ(test_support::RunProgram(std::string(NVME_BIN_DIR) + "/devpath", args, input).out, expected)
        << "flags " << flags;
  }
  std::string input, expected;
  for (const char* text : kTexts) {
    input += std::string(text) + "\n";
    expected += Parse(text) + "\n";
  }
  EXPECT_EQ(test_support::RunProgram(std::string(NVME_BIN_DIR) + "/devpath", {"from-text"}, input).out, expected);
}

// Covers both directions with literal results, independent of the program. Bytes after an end node
// are ignored (7FFF0400 FFFF gives an empty text), and the lone surrogate D800 comes out as
// U+FFFD, which is EF BF BD in UTF-8. Byte offsets in the messages count from 0.
TEST(Library, ConversionsAndTheirErrors) {
  struct Case {
    const char* hex;
    unsigned flags;
    const char* expected;
  } const to_text[] = {
      {"02010C00D041030A000000007FFF0400", 0, "PciRoot(0x0)"},
      {"030A1400 6560A6DF19B4D3119A2D0090273FC14D", DEVPATH_SHORTCUTS, "VenVt100()"},
      {"7FFF0400 FFFF", 0, ""},
      {"04040800 00D8 0000", 0, "\xEF\xBF\xBD"},
      {"0101", 0, "error: truncated node header at byte 0"},
      {"01010200", 0, "error: node at byte 0 has length 2, below 4"},
      {"01010800 0000", 0, "error: node at byte 0 has length 8 but only 6 bytes remain"},
      {"7FFF0400", 0x80, "error: unknown flags 0x80"},
  };
  for (const Case& c : to_text) EXPECT_EQ(Format(FromHex(c.hex), c.flags), c.expected) << c.hex;

  // Each successful result ends with the end node 7FFF0400, so an empty text still gives four
  // bytes. For "é" the node length is 8: a 4-byte header, E9 00 and a two-byte NUL. Positions
  // count from 0: the open parenthesis of "Pci(0x1F" is character 3.
  struct TextCase {
    const char* text;
    const char* expected;
  } const from_text[] = {
      {"Pci(0x1F,0x2)", "01010600021F7FFF0400"},
      {"", "7FFF0400"},
      {"\xC3\xA9", "04040800E90000007FFF0400"},
      {"Pci(0x1F", "error: unbalanced parenthesis at character 3"},
      {"\xC3", "error: invalid UTF-8 at byte 0"},
      {"a\xED\xA0\x80", "error: invalid UTF-8 at byte 1"},
      {"\xF0\x9F\x98\x80", "error: character at byte 0 is outside UCS-2"},
  };
  for (const TextCase& c : from_text) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
  // Strict: what the lenient conversion quietly turns into a file path is
  // refused, with the message `devpath from-text --strict` gives.
  EXPECT_EQ(Parse("Pci(0x1F,0x2)", DEVPATH_STRICT), "01010600021F7FFF0400");
  // Pieces count from 1, so Foo is piece 2 although Pci before it is valid; one refused piece
  // fails the whole text.
  const std::string strict = Parse("Pci(0x1F,0x2)/Foo(1)", DEVPATH_STRICT);
  EXPECT_EQ(strict, "error: piece 2: \"Foo\" is not a node keyword (it would become a file path)");
  const test_support::ProcessResult tool = test_support::RunProgram(
      std::string(NVME_BIN_DIR) + "/devpath", {"from-text", "--strict"}, "Pci(0x1F,0x2)/Foo(1)\n");
  EXPECT_EQ(tool.out, strict + "\n");
  // A parameter the parsers read past, as the tool names it.
  EXPECT_EQ(Parse("Pci(0x100,0x0)", DEVPATH_STRICT),
            "error: piece 1, parameter 1: \"0x100\" does not fit its field (it would be cut)");
  // Without the strict flag the same text succeeds and 0x100 is cut to its low 8 bits, giving 00
  // in the node.
  EXPECT_EQ(Parse("Pci(0x100,0x0)"),
            "010106000000"
            "7FFF0400");

  // A null error pointer, a null text.
  void* path = devpath_parse("Pci(0x1F", nullptr, 0, nullptr);
  // The size pointer is null here too, so the failure path must skip both outputs.
  EXPECT_EQ(path, nullptr);
  devpath_error error;
  EXPECT_EQ(devpath_parse(nullptr, nullptr, 0, &error), nullptr);
  EXPECT_STREQ(error.message, "no text");
  devpath_free(nullptr);
  EXPECT_STREQ(devpath_version(), PROJECT_VERSION_TEXT);
}

// Boot0001-like option: attributes, list length, "Disk\0", two paths, data.
struct LoadOptionFixture : ::testing::Test {
  // The pointers are not const, so a test can aim an entry at another text before calling Build.
  // The array bounds the count argument at 2, and data bounds data_size at 3. The 00 inside data
  // shows that its length comes from the size and not from a terminator.
  const char* paths[2] = {"PciRoot(0x0)/Pci(0x1F,0x2)", "\\EFI\\BOOT\\BOOTX64.EFI"};
  const std::uint8_t data[3] = {0xAB, 0x00, 0xCD};

  // Returns the built option, or an empty vector on failure. The message is written only on
  // failure, so a string reused across calls keeps its old text when a build succeeds.
  Bytes Build(std::uint32_t attributes, const char* description, size_t count, size_t data_size,
              std::string* message = nullptr) {
    devpath_error error;
    size_t size = 0;
    void* option = devpath_load_option_build(attributes, description, paths, count, data, data_size, 0, &size, &error);
    if (option == nullptr) {
      if (message) *message = error.message;
      return {};
    }
    // Copies the bytes out first, because the option must be released with devpath_free.
    Bytes bytes(static_cast<std::uint8_t*>(option), static_cast<std::uint8_t*>(option) + size);
    devpath_free(option);
    return bytes;
  }
  // Flattens a decoded option into one string: attributes in hex, a space, the description, then a
  // tab before each path and before the data. One comparison thus covers the fields and their
  // order.
  std::string Decode(const Bytes& option) {
    devpath_load_option decoded;
    devpath_error error;
    if (!devpath_load_option_decode(option.data(), option.size(), 0, &decoded, &error)) {
      // The struct was never initialized, so a null description proves that a failed decode clears
      // it.
      EXPECT_EQ(decoded.description, nullptr);
      return std::string("error: ") + error.message;
    }
    char attributes[16];
    std::snprintf(attributes, sizeof attributes, "%X", decoded.attributes);
    std::string text = std::string(attributes) + " " + decoded.description;
    for (size_t index = 0; index < decoded.path_count; ++index) text += std::string("\t") + decoded.paths[index];
    // A null pointer means no optional data, and then no "data=" part appears.
    if (decoded.optional_data != nullptr) {
      text += "\tdata=" + host::HexFromBytes(decoded.optional_data, decoded.optional_data_size);
    }
    // Bytes 4 and 5 hold the list length in little-endian order. Reading them is in bounds because
    // a successful decode implies the 6-byte header is present.
    EXPECT_EQ(decoded.file_path_list_size, option[4] | option[5] << 8);
    devpath_load_option_free(&decoded);
    // Freeing also resets the pointers in the struct, which is checked here on paths.
    EXPECT_EQ(decoded.paths, nullptr);
    return text;
  }
};

TEST_F(LoadOptionFixture, BuildsWhatDecodeReadsBack) {
  // The path sizes are 12 + 6 + 4 = 22 for the two nodes and their end node, and 4 + 22 * 2 + 4 =
  // 52 for the 21-character file path with its NUL. Their sum 74 is 0x4A. The first 20 bytes are 4
  // + 2 plus seven 16-bit characters.
  const Bytes option = Build(DEVPATH_LOAD_OPTION_ACTIVE | DEVPATH_LOAD_OPTION_HIDDEN, "Disk \xC3\xA9", 2, 3);
  // Attributes, FilePathListLength (22 + 52), "Disk é" and its NUL.
  EXPECT_EQ(host::HexFromBytes(option.data(), 20), "090000004A004400690073006B002000E9000000");
  EXPECT_EQ(Decode(option), "9 Disk \xC3\xA9\tPciRoot(0x0)/Pci(0x1F,0x2)\t\\EFI\\BOOT\\BOOTX64.EFI\tdata=AB00CD");
  // A high attribute bit survives the round trip, and an empty description leaves just the space
  // before the tab.
  EXPECT_EQ(Decode(Build(0x80000100, "", 1, 0)), "80000100 \tPciRoot(0x0)/Pci(0x1F,0x2)");

  std::string message;
  // The first path stays valid, so the message has to name the second one; paths count from 1.
  paths[1] = "Pci(0x1";
  EXPECT_TRUE(Build(1, "x", 2, 0, &message).empty());
  EXPECT_EQ(message, "path 2: unbalanced parenthesis at character 3");
  EXPECT_TRUE(Build(1, "\xC3", 1, 0, &message).empty());
  EXPECT_EQ(message, "description: invalid UTF-8 at byte 0");
  EXPECT_TRUE(Build(1, "x", 0, 0, &message).empty());
  EXPECT_EQ(message, "no path: an option needs at least one");
  // Each text becomes one file path node of 4 + 30001 * 2 = 60006 bytes, which still fits a 16-bit
  // node length. With its end node a path takes 60010 bytes, and two take 120020, so it is the
  // list that overflows.
  const std::string long_path(30000, 'a');
  paths[0] = paths[1] = long_path.c_str();
  EXPECT_TRUE(Build(1, "x", 2, 0, &message).empty());
  EXPECT_EQ(message, "the device paths take 120020 bytes, more than the 65535 a load option holds");
}

TEST_F(LoadOptionFixture, MalformedOptionsNameTheOffset) {
  paths[0] = "PciRoot(0x0)";
  const Bytes good = Build(1, "D", 1, 0);  // header 6, "D" and NUL 4, path 16 at byte 10
  // The changes below use absolute offsets into this layout, so a different size ends the test at
  // once. The PciRoot node fills bytes 10 to 21 and the end node bytes 22 to 25.
  ASSERT_EQ(good.size(), 26u);
  // Patches single bytes of a copy and then sets its size. Resizing comes last: a smaller size
  // cuts the tail, and a larger one appends zero bytes, which is where "data=0000" comes from.
  auto with = [&](std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes, std::size_t size) {
    Bytes bytes = good;
    for (auto [offset, value] : changes) {
      if (offset < bytes.size()) bytes[offset] = value;
    }
    bytes.resize(size);
    return bytes;
  };
  // Offset 4 is the low byte of the list length and offset 12 that of the first node's length. A
  // list of 17 from byte 10 would end at 27, past 26. A list of 14 leaves 2 bytes after the
  // 12-byte node, too few for a header, while 12 ends exactly after the node with no end node.
  const struct {
    const char* name;
    Bytes option;
    const char* expected;
  } cases[] = {
      {"ShortHeader", with({}, 5), "error: data ends at byte 5, inside the 6-byte header"},
      {"DescriptionWithoutNul", with({}, 9), "error: description at byte 6 has no NUL inside the 9 bytes of data"},
      {"ListPastTheData", with({{4, 17}}, 26),
       "error: file path list at byte 10 of 17 bytes runs past the end of the 26 bytes of data"},
      {"EmptyListLeavesTheRestAsOptionalData", with({{4, 0}}, 26), "1 D\tdata=02010C00D041030A000000007FFF0400"},
      {"NodeBelowFour", with({{12, 2}}, 26), "error: node at byte 10 has length 2, below 4"},
      {"NodePastTheList", with({{12, 20}}, 26),
       "error: node at byte 10 has length 20 but only 16 bytes remain in the file path list"},
      {"TruncatedHeader", with({{4, 14}}, 26), "error: truncated node header at byte 22"},
      {"NoEndNode", with({{4, 12}}, 26),
       "error: device path at byte 10 does not end with an end node inside the 12-byte file path list"},
      {"BytesAfterTheListAreOptionalData", with({}, 28), "1 D\tPciRoot(0x0)\tdata=0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.option), c.expected) << c.name;
}

// Several threads converting at once get exactly what one thread gets: the
// library keeps no state (run under ThreadSanitizer by the tsan preset).
TEST(LibraryThreads, ConversionsFromSeveralThreadsAgree) {
  // The reference results are computed before any thread starts, paths first and then texts; the
  // threads only read them.
  std::vector<std::string> expected;
  for (const char* hex : kPathHex) expected.push_back(Format(FromHex(hex), DEVPATH_SHORTCUTS));
  for (const char* text : kTexts) expected.push_back(Parse(text));
  constexpr int kThreads = 8;
  // One element per thread, sized up front, so no two threads write the same counter and the
  // vector never reallocates.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    // The thread number is captured by value because the loop changes it while threads run. The
    // rest is captured by reference and stays alive until the joins below.
    threads.emplace_back([&, thread] {
      for (int round = 0; round < 200; ++round) {
        // Runs on across both tables, so they must be walked in the order in which expected was
        // filled.
        std::size_t index = 0;
        for (const char* hex : kPathHex)
          mismatches[thread] += Format(FromHex(hex), DEVPATH_SHORTCUTS) != expected[index++];
        for (const char* text : kTexts) mismatches[thread] += Parse(text) != expected[index++];
      }
    });
  }
  // Every thread must be joined before the counters are read, or the reads would race with the
  // writes.
  for (std::thread& thread : threads) thread.join();
  for (int thread = 0; thread < kThreads; ++thread) EXPECT_EQ(mismatches[thread], 0) << "thread " << thread;
}

}  // namespace
