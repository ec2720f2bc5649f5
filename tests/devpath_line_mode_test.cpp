// `devpath to-text` line mode decodes each line in place and writes the text
// onto its output in pieces; one input at a time goes the general way. Line
// by line the two must agree: the text (control characters replaced), the
// error lines, the notes and messages on stderr, and the exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "host/text.h"
#include "tests/support/process.h"

namespace {

using test_support::RunProgram;

const std::string kDevpath = std::string(NVME_BIN_DIR) + "/devpath";
const std::string kEnd = "7FFF0400";

// A file-path node of TEXT, as upper-case hexadecimal.
std::string FilePathHex(const std::u16string& text) {
  std::vector<std::uint8_t> node = {0x04, 0x04, 0, 0};
  for (const char16_t unit : text) {
    node.push_back(static_cast<std::uint8_t>(unit));
    node.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  node.insert(node.end(), {0, 0});
  node[2] = static_cast<std::uint8_t>(node.size());
  node[3] = static_cast<std::uint8_t>(node.size() >> 8);
  return host::HexFromBytes(node);
}

// Lines of every kind line mode tells apart.
std::vector<std::string> Lines() {
  std::u16string long_name(30000, u'x');
  long_name[100] = u'\x01';
  long_name[29990] = 0xE9;
  std::u16string boundary_name(30000, u'y');
  boundary_name[5525] = 0x7F;  // about where the text's first piece of 65536 characters ends
  boundary_name[5533] = 0x20AC;
  boundary_name[5534] = 0x20AC;
  return {
      "01010600021F" + kEnd,
      "0101060002 1f\t" + kEnd,
      "01010600021F" + kEnd + "AABB",  // a note
      "01010200",                      // malformed
      "0101060002 1G",                 // not a digit
      "01010600021",                   // incomplete byte
      "",                              // the empty path
      "01010600021F" + kEnd + "\r",    // "\r\n" line end
      FilePathHex(u"\\EFI\\boot\\bootx64.efi") + kEnd,
      FilePathHex(u"caf\u00E9 \u20AC \xD800") + kEnd,  // 2- and 3-byte forms, a surrogate
      FilePathHex(u"tab\there\x1F"
                  u"del\x7F"
                  u"end") +
          kEnd,                                                // control characters
      FilePathHex(long_name) + FilePathHex(long_name) + kEnd,  // long, above one piece
      FilePathHex(long_name) + FilePathHex(long_name) + FilePathHex(boundary_name) + kEnd,
      // Longer than four reads: held in one buffer sized from the file.
      FilePathHex(long_name) + FilePathHex(long_name) + FilePathHex(long_name) + FilePathHex(long_name) +
          FilePathHex(long_name) + kEnd,
      "02010C00D041030A00000000 01010600021F 03120A000100FFFF0000 " + kEnd,
  };
}

TEST(DevpathLineMode, ToTextGivesLineByLineWhatOneInputGives) {
  const std::vector<std::string> lines = Lines();
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  char directory[] = "/tmp/devpath-lines-XXXXXX";
  const std::string dir = mkdtemp(directory);
  const std::string raw = dir + "/path";
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{}, {"--display-only"}, {"--shortcuts"}, {"--display-only", "--shortcuts"}}) {
    std::string out, err;
    int status = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
      std::string hex = lines[index];
      if (!hex.empty() && hex.back() == '\r') hex.pop_back();
      std::vector<std::string> args = {"to-text"};
      args.insert(args.end(), flags.begin(), flags.end());
      std::vector<std::uint8_t> bytes;
      std::string ignored;
      if (host::BytesFromHex(hex, &bytes, &ignored)) {
        // Raw bytes: the long lines do not fit in one argument.
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        args.insert(args.end(), {"--file", raw});
      } else {
        args.push_back(hex);
      }
      const test_support::ProcessResult one = RunProgram(kDevpath, args);
      std::string message;
      for (std::size_t at = 0; at < one.err.size();) {
        const std::size_t end = one.err.find('\n', at);
        ASSERT_EQ(one.err.compare(at, 9, "devpath: "), 0) << one.err;
        message = one.err.substr(at + 9, end - at - 9);
        err += "devpath: line " + std::to_string(index + 1) + ": " + message + "\n";
        at = end + 1;
      }
      if (one.exit_code == 0) {
        out += one.out;
      } else {
        ASSERT_EQ(one.exit_code, 1);
        out += "error: " + message + "\n";
        status = 1;
      }
    }
    std::vector<std::string> args = {"to-text"};
    args.insert(args.end(), flags.begin(), flags.end());
    const test_support::ProcessResult all = RunProgram(kDevpath, args, input);
    EXPECT_EQ(all.exit_code, status);
    EXPECT_TRUE(all.out == out) << "line mode's output differs (" << all.out.size() << " bytes, " << out.size()
                                << " expected)";
    EXPECT_EQ(all.err, err);
  }
  std::remove(raw.c_str());
  rmdir(dir.c_str());
}

}  // namespace
