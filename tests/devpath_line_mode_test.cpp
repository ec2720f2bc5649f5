// `devpath to-text` line mode decodes each line as its end is found and
// writes the text onto its output in pieces; one input at a time goes the
// general way. Line
// by line the two must agree: the text (control characters replaced), the
// error lines, the notes and messages on stderr, and the exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <devpath.h>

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

const std::string kInstanceEnd = "7FFF0100";
const std::string kShortFilePath = FilePathHex(u"A");  // 8 bytes

// A path with an instance end that ends at byte BOUNDARY and one that starts
// at byte 2 * BOUNDARY, file-path nodes between them.
std::string InstanceEndsAround(std::size_t boundary) {
  std::string hex = kInstanceEnd;
  for (std::size_t at = 4; at < boundary - 4; at += 8) hex += kShortFilePath;
  hex += kInstanceEnd;
  for (std::size_t at = boundary; at < 2 * boundary; at += 8) hex += kShortFilePath;
  return hex + kInstanceEnd + kShortFilePath + kShortFilePath + kEnd;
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
      // Long paths are printed a run of nodes at a time: an instance end as
      // the last node before a power of two of bytes and as the first one
      // after the next, wherever the runs end.
      InstanceEndsAround(1 << 16),
      InstanceEndsAround(1 << 17),
      InstanceEndsAround(1 << 18),
      InstanceEndsAround(1 << 19),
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

// devpath reads its input this many bytes at a time.
constexpr std::size_t kRead = 1 << 17;

// COUNT characters of file-path nodes, with blanks between bytes where the
// nodes' digits do not make up the count.
std::string Digits(std::size_t count) {
  std::string hex;
  while (hex.size() + kShortFilePath.size() <= count) hex += kShortFilePath;
  return hex + std::string(count - hex.size(), ' ');
}

// What a line gives: the library's text, or the error line.
std::string ExpectedText(const std::string& hex, std::string* message) {
  std::vector<std::uint8_t> bytes;
  if (!host::BytesFromHex(hex, &bytes, message)) return "error: " + *message;
  devpath_error error;
  char* text = devpath_format(bytes.data(), bytes.size(), 0, &error);
  if (text == nullptr) {
    *message = error.message;
    return "error: " + *message;
  }
  std::string result = text;
  devpath_free(text);
  message->clear();
  return result;
}

TEST(DevpathLineMode, ToTextReadsALongLineAPieceAtATime) {
  // Each line placed against the reads of the input: a fault or a line end
  // where one read ends and the next begins.
  std::string input;
  std::vector<std::string> lines;  // without their line ends
  // The characters from the end of the input to the last of a read, at
  // least one read's worth.
  const auto to_read_end = [&] { return (input.size() / kRead + 2) * kRead - 1 - input.size(); };
  const auto add = [&](const std::string& line, const std::string& end) {
    lines.push_back(line);
    input += line + end;
  };
  add(Digits(to_read_end()) + kEnd, "\r\n");                // the '\r' of "\r\n" last in a read
  add(Digits(to_read_end()) + "\r" + kEnd, "\n");           // a '\r' last in a read, the line going on
  add(Digits(to_read_end()) + "7" + "FFF0400", "\n");       // a byte cut by the reads
  add(Digits(to_read_end()) + "7 FFF0400", "\n");           // a digit alone last in a read
  add(Digits(to_read_end() - 1) + "7" + " FFF0400", "\n");  // a digit alone first in a read
  add(Digits(3 * kRead) + "0G" + kEnd, "\n");
  add(Digits(3 * kRead) + kEnd + "7", "\n");
  add(Digits(kRead) + kEnd + "\r", "");  // the last line, without "\n": its '\r' is a character
  std::string out, err;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    std::string message;
    out += ExpectedText(lines[index], &message) + "\n";
    if (!message.empty()) err += "devpath: line " + std::to_string(index + 1) + ": " + message + "\n";
  }
  const test_support::ProcessResult all = RunProgram(kDevpath, {"to-text"}, input);
  EXPECT_EQ(all.exit_code, 1);
  EXPECT_TRUE(all.out == out) << "line mode's output differs (" << all.out.size() << " bytes, " << out.size()
                              << " expected)";
  EXPECT_EQ(all.err, err);
}

TEST(DevpathLineMode, ToTextShortLinesCutByTheReadsAnywhere) {
  // A line inside one read is decoded as the read's digits stop; one that a
  // read ends inside goes on in the next. Each short line here is placed so
  // that a read ends after each of its characters in turn, its line end's
  // among them.
  const struct {
    std::string line;  // without its end
    std::string end;
  } kLines[] = {
      {"01010600021F" + kEnd, "\n"},
      {"0101060002 1f\t" + kEnd, "\r\n"},
      {"0101060002 1G" + kEnd, "\n"},
      {"01010600021", "\r\n"},
      {"", "\r\n"},
      {"01010600021F\r" + kEnd, "\n"},
  };
  std::string input;
  std::vector<std::string> lines;
  const auto add = [&](const std::string& line, const std::string& end) {
    lines.push_back(line);
    input += line + end;
  };
  for (const auto& entry : kLines) {
    for (std::size_t cut = 1; cut <= entry.line.size() + entry.end.size(); ++cut) {
      // Up to CUT characters before the end of a read: a line of digits
      // (blanks making up the count) and its "\n" before it.
      const std::size_t read_end = ((input.size() + cut + 1) / kRead + 1) * kRead;
      const std::size_t filler = read_end - cut - input.size() - 1;
      add(Digits(filler), "\n");
      add(entry.line, entry.end);
    }
  }
  std::string out, err;
  int status = 0;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    std::string message;
    out += ExpectedText(lines[index], &message) + "\n";
    if (!message.empty()) {
      err += "devpath: line " + std::to_string(index + 1) + ": " + message + "\n";
      status = 1;
    }
  }
  const test_support::ProcessResult all = RunProgram(kDevpath, {"to-text"}, input);
  EXPECT_EQ(all.exit_code, status);
  EXPECT_TRUE(all.out == out) << "line mode's output differs (" << all.out.size() << " bytes, " << out.size()
                              << " expected)";
  EXPECT_EQ(all.err, err);
}

// `devpath from-text` converts a long text a run of pieces at a time; the
// path, or the message, is the whole text's.
TEST(DevpathLineMode, FromTextGivesForALongTextWhatTheLibraryGives) {
  const auto repeat = [](const std::string& unit, std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) text += unit;
    return text;
  };
  const std::size_t many = 80000;  // over a MiB of text
  const std::vector<std::string> lines = {
      repeat("Pci(0x1,0x2)/", many) + "Pci(0x3,0x4)", repeat("Pci(0x1,0x2),", many) + "Pci(0x3,0x4)",
      repeat("Pci(0x1,0x2)/Pci(0,0),caf\xC3\xA9/", many),  // ends with an empty piece
      repeat("Pci(0x1,0x2),,Pci(0,0)//", many) + ",",
      repeat("VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,0102)/a(b,c)/", many / 4),
      // Most of the '/' inside parentheses.
      repeat("Uri(http://a/b/c/d/e/f/g/h/i)/", many / 2), repeat("a(b/c/d/e/f/g/h/i/j/k/l/m/n)/", many / 2),
      // Faults far into the text, and before one far into it.
      repeat("Pci(0x1,0x2)/", many) + "Dns()", repeat("Pci(0x1,0x2)/", many) + "Pci(0x3",
      repeat("Pci(0x1,0x2)/", many) + ")/Pci(0,0)", repeat("Pci(0x1,0x2)/", many) + "\xFF",
      "Dns()/" + repeat("Pci(0x1,0x2)/", many) + ")",
      "Pci(0,0)/" + std::string(1 << 21, 'A'),  // a file path too long for a node
  };
  std::string input, out, err;
  std::size_t number = 0;
  const auto add = [&](const std::string& line, const std::string& end) {
    input += line + end;
    ++number;
    std::string message;
    if (line.find('\0') != std::string::npos) {
      // No C string carries a NUL: the message is the conversion's first.
      message = "NUL character at byte " + std::to_string(line.find('\0'));
    } else {
      devpath_error error;
      std::size_t size = 0;
      void* path = devpath_parse(line.c_str(), &size, 0, &error);
      if (path != nullptr) {
        out += host::HexFromBytes(path, size) + "\n";
        devpath_free(path);
        return;
      }
      message = error.message;
    }
    out += "error: " + message + "\n";
    err += "devpath: line " + std::to_string(number) + ": " + message + "\n";
  };
  for (const std::string& line : lines) add(line, "\n");
  add(repeat("Pci(0x1,0x2)/", many) + std::string(1, '\0') + "Pci(0,0)", "\n");
  // Lines placed against the reads of the input, as in to-text.
  const auto to_read_end = [&] { return (input.size() / kRead + 2) * kRead - 1 - input.size(); };
  const auto text_of = [&](std::size_t count) {
    std::string text = repeat("Pci(0,0)/", count / 9);
    return text + std::string(count - text.size(), 'A');
  };
  add(text_of(to_read_end()), "\r\n");
  add(text_of(to_read_end()) + "\r" + "Pci(0,0)", "\n");
  add(text_of(to_read_end() - 1) + "\r", "\r\n");
  // Failing lines, which are read again: the message counts the characters
  // of the file path, which the line end is not one of.
  add("Pci(0,0)/" + std::string(to_read_end() - 9, 'A'), "\r\n");
  add("Pci(0,0)/" + std::string(to_read_end() - 20, 'A'), "\r\n");
  add(text_of(kRead) + "\r", "");  // the last line, without "\n": its '\r' is a character
  // From the file, which a failing line is read again from, and from a pipe.
  for (const bool piped : {false, true}) {
    const test_support::ProcessResult all =
        piped ? RunProgram("/bin/sh", {"-c", "cat | exec \"$0\" from-text", kDevpath}, input)
              : RunProgram(kDevpath, {"from-text"}, input);
    EXPECT_EQ(all.exit_code, 1) << piped;
    EXPECT_TRUE(all.out == out) << "line mode's output differs (" << all.out.size() << " bytes, " << out.size()
                                << " expected; piped " << piped << ")";
    EXPECT_EQ(all.err, err) << piped;
  }
}

// The path or message that from-text gives for one line, by the library's
// C API; an error line's message goes to *Message.
std::string ExpectedPath(const std::string& line, std::string* message) {
  message->clear();
  if (line.find('\0') != std::string::npos) {
    // No C string carries a NUL: the message is the conversion's first.
    *message = "NUL character at byte " + std::to_string(line.find('\0'));
    return "error: " + *message;
  }
  devpath_error error;
  std::size_t size = 0;
  void* path = devpath_parse(line.c_str(), &size, 0, &error);
  if (path == nullptr) {
    *message = error.message;
    return "error: " + *message;
  }
  std::string hex = host::HexFromBytes(path, size);
  devpath_free(path);
  return hex;
}

TEST(DevpathLineMode, FromTextShortLinesCutByTheReadsAnywhere) {
  // A plain ASCII line inside one read is converted as its end is found; any
  // other line, and one that a read ends inside, goes the general way, and
  // the lines after it the quick way again. Each short line here is placed
  // so that a read ends after each of its characters in turn, its line end's
  // among them, from a file and through a pipe.
  const struct {
    std::string line;  // without its end
    std::string end;
  } kLines[] = {
      {"Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)", "\n"},
      {"Pci(0x1F,0x2)", "\r\n"},
      {"caf\xC3\xA9/Pci(0,0)", "\n"},
      {"Pci(0,0)/x" + std::string(1, '\0') + "y", "\n"},
      {"Pci(0,0)\r/Pci(1,1)", "\r\n"},
      {"", "\n"},
      {"", "\r\n"},
      {"Pci(0x1F", "\n"},
      {"Pci(0,0)/\xFF", "\r\n"},
  };
  std::string input;
  std::vector<std::string> lines;
  const auto add = [&](const std::string& line, const std::string& end) {
    lines.push_back(line);
    input += line + end;
  };
  for (const auto& entry : kLines) {
    for (std::size_t cut = 1; cut <= entry.line.size() + entry.end.size(); ++cut) {
      // Up to CUT characters before the end of a read: a file path and its
      // "\n" before it.
      const std::size_t read_end = ((input.size() + cut + 1) / kRead + 1) * kRead;
      const std::size_t filler = read_end - cut - input.size() - 1;
      add("Pci(0,0)/" + std::string(filler - 9, 'A'), "\n");
      add(entry.line, entry.end);
      // Short lines of every kind after it, inside the same read.
      for (const auto& other : kLines) add(other.line, other.end);
    }
  }
  std::string out, err;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    std::string message;
    out += ExpectedPath(lines[index], &message) + "\n";
    if (!message.empty()) err += "devpath: line " + std::to_string(index + 1) + ": " + message + "\n";
  }
  for (const bool piped : {false, true}) {
    const test_support::ProcessResult all =
        piped ? RunProgram("/bin/sh", {"-c", "cat | exec \"$0\" from-text", kDevpath}, input)
              : RunProgram(kDevpath, {"from-text"}, input);
    EXPECT_EQ(all.exit_code, 1) << piped;
    EXPECT_TRUE(all.out == out) << "line mode's output differs (" << all.out.size() << " bytes, " << out.size()
                                << " expected; piped " << piped << ")";
    EXPECT_EQ(all.err, err) << piped;
  }
}

}  // namespace
