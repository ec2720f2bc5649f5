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

#include "base/memory.h"
#include "devpath/device_path_text.h"
#include "host/file_io.h"
#include "host/firmware.h"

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

void AppendUtf8(std::string* out, char32_t code) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UCS-2 to UTF-8. A lone surrogate unit has no UTF-8 form and is written as
// U+FFFD, so the output is always valid UTF-8.
std::string ToUtf8(const CHAR16* text) {
  std::string out;
  for (; *text != 0; ++text) {
    const char16_t unit = *text;
    AppendUtf8(&out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : char32_t{unit});
  }
  return out;
}

// UTF-8 to UCS-2; characters beyond U+FFFF have no UCS-2 form.
std::optional<std::u16string> FromUtf8(std::string_view text, std::string* error) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t index = 0;
  while (index < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[index]);
    char32_t code;
    std::size_t length;
    if (lead < 0x80) {
      code = lead, length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F, length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F, length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07, length = 4;
    } else {
      *error = "invalid UTF-8 at byte " + std::to_string(index);
      return std::nullopt;
    }
    if (index + length > text.size()) {
      *error = "invalid UTF-8 at byte " + std::to_string(index);
      return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[index + k]);
      if ((next & 0xC0) != 0x80) {
        *error = "invalid UTF-8 at byte " + std::to_string(index);
        return std::nullopt;
      }
      code = code << 6 | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      *error = "invalid UTF-8 at byte " + std::to_string(index);
      return std::nullopt;
    }
    if (code > 0xFFFF) {
      *error = "character at byte " + std::to_string(index) + " is outside UCS-2";
      return std::nullopt;
    }
    if (code == 0) {
      *error = "NUL character at byte " + std::to_string(index);
      return std::nullopt;
    }
    out += static_cast<char16_t>(code);
    index += length;
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits, two per byte, with blanks allowed between bytes.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text, std::string* error) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  std::size_t index = 0;
  while (index < text.size()) {
    const char c = text[index];
    if (c == ' ' || c == '\t') {
      ++index;
      continue;
    }
    const int high = HexValue(c);
    if (high < 0) {
      *error = "not a hexadecimal digit at character " + std::to_string(index);
      return std::nullopt;
    }
    if (index + 1 >= text.size() || HexValue(text[index + 1]) < 0) {
      *error = "incomplete byte at character " + std::to_string(index);
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | HexValue(text[index + 1])));
    index += 2;
  }
  return bytes;
}

std::string Narrow(const CHAR16* text) {
  std::string out;
  for (; *text != 0; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
  return out;
}

Conversion ConvertToText(const std::vector<std::uint8_t>& path, bool display_only, bool shortcuts) {
  DevicePathError error;
  CHAR16* text = DevicePathToText(path.data(), path.size(), display_only, shortcuts, &error);
  if (text == nullptr) return {false, Narrow(error.Message)};
  Conversion result{true, ToUtf8(text)};
  PoolFree(text);
  return result;
}

Conversion ConvertFromText(std::string_view utf8) {
  std::string problem;
  std::optional<std::u16string> text = FromUtf8(utf8, &problem);
  if (!text) return {false, problem};
  DevicePathError error;
  UINTN size = 0;
  EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text->c_str(), &size, &error);
  if (path == nullptr) return {false, Narrow(error.Message)};
  static const char kDigits[] = "0123456789ABCDEF";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(path);
  Conversion result{true, std::string(size * 2, '0')};
  for (UINTN index = 0; index < size; ++index) {
    result.text[2 * index] = kDigits[bytes[index] >> 4];
    result.text[2 * index + 1] = kDigits[bytes[index] & 15];
  }
  PoolFree(path);
  return result;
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
  host::Firmware firmware;
  if (command == "to-text") return ToText(args);
  if (command == "from-text") return FromText(args);
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return UsageError("unknown command " + command);
}
