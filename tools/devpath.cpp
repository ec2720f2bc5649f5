// devpath: converts device paths between their binary and text forms, one
// at a time from the command line or in bulk, one per line of standard input.
//
//   devpath to-text   [--display-only] [--shortcuts] [HEX | --file FILE | --efivar FILE]
//   devpath from-text [TEXT]
//
// Exit status: 0 every input converted, 1 at least one failed, 2 usage error.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_io.h"
#include "host/text.h"
#include "lib/devpath_library.h"
#include "tools/cli.h"

namespace {

constexpr const char* kUsage =
    "usage: devpath to-text   [--display-only] [--shortcuts] [HEX | --file FILE | --efivar FILE]\n"
    "       devpath from-text [TEXT]\n"
    "With no input argument, each line of standard input is one input and gives one line of output.\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "devpath: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Result of converting one input: its output line, or why it failed.
struct Conversion {
  bool ok;
  std::string text;
};

// Conversions through libdevpath's C++ side: the texts and messages of the
// library's C API.
Conversion ConvertToText(const std::vector<std::uint8_t>& path, bool display_only, bool shortcuts) {
  const unsigned flags = (display_only ? libdevpath::kDisplayOnly : 0) | (shortcuts ? libdevpath::kShortcuts : 0);
  Conversion result{false, {}};
  std::string error;
  result.ok = libdevpath::PathToText(path.data(), path.size(), flags, &result.text, &error);
  if (!result.ok) result.text = error;
  return result;
}

Conversion ConvertFromText(std::string_view utf8) {
  std::vector<std::uint8_t> path;
  std::string error;
  if (!libdevpath::TextToPath(utf8, 0, &path, &error)) return {false, error};
  return {true, host::HexFromBytes(path)};
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!host::BytesFromHex(text, &bytes, error)) return std::nullopt;
  return bytes;
}

// Reads with stdio: a read error (a directory, an I/O fault) is then an
// ordinary failed input, where a stream buffer would throw out of main.
// Runs Convert on each line of standard input ("\n" or "\r\n" removed) and
// writes one output line per input line, in order. A last line without its
// "\n" is taken whole: a '\r' there is a character of the input, not half of
// a line end.
template <typename Convert>
int RunLines(Convert convert) {
  std::vector<char> input_buffer(1 << 16);
  std::string output;
  std::string pending;
  int status = 0;
  unsigned long line_number = 0;
  auto handle_line = [&](std::string_view line, bool ended_by_newline) {
    ++line_number;
    if (ended_by_newline && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    Conversion result = convert(line);
    if (result.ok) {
      output += result.text;
    } else {
      status = 1;
      output += "error: ";
      output += result.text;
      std::fprintf(stderr, "devpath: line %lu: %s\n", line_number, result.text.c_str());
    }
    output += '\n';
    if (output.size() >= (1 << 16)) {
      std::fwrite(output.data(), 1, output.size(), stdout);
      output.clear();
    }
  };
  std::size_t got;
  while ((got = std::fread(input_buffer.data(), 1, input_buffer.size(), stdin)) > 0) {
    std::string_view chunk(input_buffer.data(), got);
    std::size_t start = 0;
    for (std::size_t newline; (newline = chunk.find('\n', start)) != std::string_view::npos; start = newline + 1) {
      if (pending.empty()) {
        handle_line(chunk.substr(start, newline - start), true);
      } else {
        pending.append(chunk.substr(start, newline - start));
        handle_line(pending, true);
        pending.clear();
      }
    }
    pending.append(chunk.substr(start));
  }
  if (!pending.empty()) handle_line(pending, false);
  std::fwrite(output.data(), 1, output.size(), stdout);
  return status;
}

int PrintOne(const Conversion& result) {
  if (!result.ok) {
    std::fprintf(stderr, "devpath: %s\n", result.text.c_str());
    return 1;
  }
  std::fwrite(result.text.data(), 1, result.text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

int ToText(const std::vector<std::string>& args) {
  bool display_only = false;
  bool shortcuts = false;
  std::optional<std::string> hex, file, efivar;
  for (std::size_t index = 0; index < args.size(); ++index) {
    const std::string& arg = args[index];
    if (arg == "--display-only") {
      display_only = true;
    } else if (arg == "--shortcuts") {
      shortcuts = true;
    } else if (arg == "--file" || arg == "--efivar") {
      if (index + 1 >= args.size()) return UsageError(arg + " needs a file name");
      std::optional<std::string>& name = arg == "--file" ? file : efivar;
      if (name) return UsageError("more than one input");
      name = args[++index];
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      return UsageError("unknown option " + arg);
    } else {
      if (hex) return UsageError("more than one input");
      hex = arg;
    }
  }
  if ((hex ? 1 : 0) + (file ? 1 : 0) + (efivar ? 1 : 0) > 1) return UsageError("more than one input");

  std::string error;
  if (hex) {
    std::optional<std::vector<std::uint8_t>> bytes = ParseHex(*hex, &error);
    if (!bytes) return PrintOne({false, error});
    return PrintOne(ConvertToText(*bytes, display_only, shortcuts));
  }
  if (file || efivar) {
    std::optional<std::vector<std::uint8_t>> bytes(std::in_place);
    if (!host::ReadFileBytes(file ? *file : *efivar, &*bytes, &error)) return PrintOne({false, error});
    if (efivar) {
      // A variable file: 4 bytes of attributes, then the variable's data.
      if (bytes->size() < 4) return PrintOne({false, *efivar + " is shorter than a variable's 4-byte attributes"});
      bytes->erase(bytes->begin(), bytes->begin() + 4);
    }
    return PrintOne(ConvertToText(*bytes, display_only, shortcuts));
  }
  return RunLines([&](std::string_view line) {
    std::string problem;
    std::optional<std::vector<std::uint8_t>> bytes = ParseHex(line, &problem);
    if (!bytes) return Conversion{false, problem};
    return ConvertToText(*bytes, display_only, shortcuts);
  });
}

int FromText(const std::vector<std::string>& args) {
  if (args.size() > 1) return UsageError("more than one input");
  if (args.size() == 1) return PrintOne(ConvertFromText(args[0]));
  return RunLines([](std::string_view line) { return ConvertFromText(line); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageError("missing command");
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "to-text") return ToText(args);
  if (command == "from-text") return FromText(args);
  if (command == "--version") {
    std::fputs(cli::VersionLine("devpath").c_str(), stdout);
    return 0;
  }
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return UsageError("unknown command " + command);
}
