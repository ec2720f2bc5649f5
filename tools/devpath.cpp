// devpath: converts device paths between their binary and text forms, reads
// and builds load options, and lists the boot configuration of a store
// directory (a copy of a machine's efivarfs). Each conversion runs on one
// input from the command line or, in line mode, on every line of standard
// input. `devpath --help` gives the synopsis.
//
// Exit status: 0 every input converted, 1 at least one failed, 2 usage error.

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_io.h"
#include "host/text.h"
#include "host/variable_store.h"
#include "lib/load_option.h"
#include "tools/cli.h"
#include "tools/conversions.h"
#include "tools/json.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Usage

constexpr const char* kSynopsis =
    "usage: devpath to-text     [--display-only] [--shortcuts] [--json] [HEX | --file FILE | --efivar FILE | -]\n"
    "       devpath from-text   [--strict] [--json] [--binary | -o FILE] [TEXT | -]\n"
    "       devpath load-option [--display-only] [--shortcuts] [--json] (HEX | --file FILE | --efivar FILE | -)\n"
    "       devpath make-load-option --description TEXT [--inactive] [--hidden] [--category boot|app]\n"
    "                           [--force-reconnect] [--optional-data HEX | --optional-text TEXT]\n"
    "                           [-o FILE [--efivar]] PATHTEXT...\n"
    "       devpath vars        [--display-only] [--shortcuts] [--json] DIR\n"
    "       devpath --help | --version        (and --help after any command)\n";

constexpr const char* kCommonHelp =
    "With no input argument, or with -, each line of standard input is one input and gives\n"
    "exactly one line of output, in order: the result or \"error: MESSAGE\".\n"
    "Options may be written --opt=value or --opt value; -- ends the options.\n"
    "\n"
    "Exit status: 0 every input converted, 1 at least one input failed (or output could\n"
    "not be written), 2 usage error.\n";

constexpr const char* kTextFlagsHelp =
    "  --display-only   the shorter display forms of the nodes that have one\n"
    "  --shortcuts      the shortcut forms (Uart, VenVt100 and the like) where they apply\n";

constexpr const char* kJsonHelp = "  --json           one JSON object per input instead of text\n";

const std::string kToTextHelp =
    std::string(
        "usage: devpath to-text [--display-only] [--shortcuts] [--json] [HEX | --file FILE | --efivar FILE | -]\n"
        "Prints the text of a binary device path.\n"
        "  HEX              the path's bytes in hexadecimal (blanks allowed between bytes)\n"
        "  --file FILE      the raw bytes of FILE (- for standard input)\n"
        "  --efivar FILE    a variable file (4 bytes of attributes, then the data); a load-option\n"
        "                   variable (Boot####, Driver####, SysPrep####, PlatformRecovery####)\n"
        "                   is decoded as load-option does\n") +
    kTextFlagsHelp + kJsonHelp +
    "  -h, --help       this text\n"
    "Bytes after the end-of-entire-path node are ignored, with a note on standard error.\n" +
    kCommonHelp;

const std::string kFromTextHelp =
    std::string(
        "usage: devpath from-text [--strict] [--json] [--binary | -o FILE] [TEXT | -]\n"
        "Prints the bytes of the path that TEXT describes, in upper-case hexadecimal.\n"
        "  --strict         refuse a text that the library would quietly read as something else\n"
        "                   (an unknown keyword, a number too big for its field, a word that is\n"
        "                   not one of its field's words, ...), naming the piece and parameter\n") +
    kJsonHelp +
    "                   (the findings of --strict are listed as \"warnings\" without it)\n"
    "  --binary         write the raw bytes to standard output (not to a terminal)\n"
    "  -o FILE          write the raw bytes to FILE, whole or not at all\n"
    "  -h, --help       this text\n"
    "--binary and -o take one TEXT.\n" +
    kCommonHelp;

const std::string kLoadOptionHelp =
    std::string(
        "usage: devpath load-option [--display-only] [--shortcuts] [--json] (HEX | --file FILE | --efivar FILE | -)\n"
        "Decodes an EFI load option into one line: NAME, '*' when active, a blank, the\n"
        "description with [hidden,force-reconnect,app,0xBITS] when they apply, then a tab and\n"
        "the text of each device path, then a tab and data=HEX when there is optional data.\n"
        "  HEX              the option's bytes in hexadecimal\n"
        "  --file FILE      the raw bytes of FILE (- for standard input)\n"
        "  --efivar FILE    a variable file; NAME is the variable's name\n") +
    kTextFlagsHelp + kJsonHelp + "  -h, --help       this text\n" + kCommonHelp;

const std::string kMakeLoadOptionHelp =
    std::string(
        "usage: devpath make-load-option --description TEXT [--inactive] [--hidden] [--category boot|app]\n"
        "                                [--force-reconnect] [--optional-data HEX | --optional-text TEXT]\n"
        "                                [-o FILE [--efivar]] PATHTEXT...\n"
        "Builds an EFI load option; each PATHTEXT is one device path, read as from-text --strict\n"
        "reads it. Prints the option in hexadecimal.\n"
        "  --description TEXT    the name a boot menu shows (required)\n"
        "  --inactive            leave the option inactive (default: active)\n"
        "  --hidden              hide the option from boot menus\n"
        "  --category boot|app   boot option (default) or application\n"
        "  --force-reconnect     have the firmware reconnect all drivers before it starts the option\n"
        "  --optional-data HEX   bytes handed to the loaded image\n"
        "  --optional-text TEXT  the same as a UCS-2 text with its NUL (a loader's command line)\n"
        "  -o FILE               write the raw option to FILE instead, whole or not at all\n"
        "  --efivar              with -o: write a variable file (attributes 7: non-volatile,\n"
        "                        boot-service and runtime access) ready to copy into a store\n") +
    kJsonHelp +
    "  -h, --help            this text\n"
    "\nExit status: 0 option built, 1 a path was refused or output could not be written,\n"
    "2 usage error.\n";

const std::string kVarsHelp =
    std::string(
        "usage: devpath vars [--display-only] [--shortcuts] [--json] DIR\n"
        "Lists the boot configuration held in DIR, a store directory of variable files\n"
        "(a copy of /sys/firmware/efi/efivars): BootCurrent, BootNext, Timeout, BootOrder, the\n"
        "Boot#### options (BootOrder's first), DriverOrder and Driver####, SysPrepOrder and\n"
        "SysPrep####, PlatformRecovery####, then ConIn, ConOut, ErrOut, ConInDev, ConOutDev and\n"
        "ErrOutDev. A variable that cannot be decoded gives \"error: NAME: MESSAGE\" in its place.\n") +
    kTextFlagsHelp + kJsonHelp +
    "  -h, --help       this text\n"
    "\nExit status: 0 every variable decoded, 1 a variable could not be decoded or DIR is not a\n"
    "store directory, 2 usage error.\n";

const std::string kMainHelp = std::string(kSynopsis) +
                              "\nConverts UEFI device paths between binary and text, decodes and builds load\n"
                              "options, and lists a machine's boot variables.\n"
                              "`devpath COMMAND --help` describes each command and its options.\n"
                              "\nExit status: 0 success, 1 an input failed or output could not be written,\n"
                              "2 usage error.\n";

int Help(const std::string& text) {
  cli::Output(text);
  return 0;
}

int Version() {
  cli::Output(cli::VersionLine("devpath"));
  return 0;
}

int UsageError(const std::string& message, const std::string& command) {
  std::fprintf(stderr, "devpath: %s\nTry 'devpath %s--help' for more.\n", message.c_str(),
               command.empty() ? "" : (command + " ").c_str());
  return 2;
}

// Error on bad input: the message on stderr, exit status 1.
int Fail(const std::string& message) {
  std::fprintf(stderr, "devpath: %s\n", message.c_str());
  return 1;
}

// getopt_long over a command's own arguments (argv[0] is the command). Returns
// -1 when the loop should go on, otherwise the exit status the command ends
// with (help, version or a usage error).
enum OptionId : int {
  kOptHelp = 'h',
  kOptOutput = 'o',
  kOptDisplayOnly = 256,
  kOptShortcuts,
  kOptJson,
  kOptFile,
  kOptEfivar,
  kOptStrict,
  kOptBinary,
  kOptDescription,
  kOptInactive,
  kOptHidden,
  kOptCategory,
  kOptForceReconnect,
  kOptOptionalData,
  kOptOptionalText,
  kOptVersion,
};

int CommonOption(int id, char** argv, const std::string& command, const std::string& help) {
  switch (id) {
    case kOptHelp:
      return Help(help);
    case kOptVersion:
      return Version();
    case ':':
      return UsageError(std::string("option '") + argv[optind - 1] + "' needs a value", command);
    case '?':
      if (optopt != 0 && optopt < 256)
        return UsageError(std::string("unknown option '-") + char(optopt) + "'", command);
      return UsageError(std::string("unknown or misused option '") + argv[optind - 1] + "'", command);
    default:
      return UsageError("unexpected option", command);
  }
}

// ---------------------------------------------------------------------------
// Bytes and text

// Hexadecimal digits, two per byte, with blanks allowed between bytes; and
// bytes as upper-case digits (host/text.h).
bool ParseHex(std::string_view text, Bytes* bytes, std::string* error) {
  return host::BytesFromHex(text, bytes, error);
}

std::string Hex(const std::uint8_t* bytes, std::size_t size) { return host::HexFromBytes(bytes, size); }
std::string Hex(const Bytes& bytes) { return Hex(bytes.data(), bytes.size()); }

std::string Hex4(unsigned value) {
  char out[8];
  std::snprintf(out, sizeof out, "%04X", value & 0xFFFF);
  return out;
}

// For text output: a control character (below U+0020, or U+007F) becomes
// U+FFFD, so that one input always gives one line. JSON escapes them instead.
std::string Printable(std::string_view text) {
  // Most texts hold no control character: they are taken as they are.
  std::size_t clean = 0;
  while (clean < text.size() && static_cast<unsigned char>(text[clean]) >= 0x20 && text[clean] != 0x7F) ++clean;
  if (clean == text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

// Printable for a text the caller gives up: a text without control
// characters is returned as it is, without a copy.
std::string Printable(std::string&& text) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return Printable(std::string_view(text));
  }
  return std::move(text);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ReadInputBytes(const std::string& name, Bytes* bytes, std::string* error) {
  if (name != "-") return host::ReadFileBytes(name, bytes, error);
  bytes->clear();
  std::uint8_t chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  if (std::ferror(stdin)) {
    *error = "cannot read standard input";
    return false;
  }
  return true;
}

// A variable file's name, NAME-GUID: NAME. A file named otherwise gives its
// whole base name.
std::string VariableName(const std::string& path) {
  std::string base = path;
  const std::size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  EFI_GUID guid;
  if (base.size() > 37 && base[base.size() - 37] == '-' &&
      host::GuidFromText(std::string_view(base).substr(base.size() - 36), &guid)) {
    base.resize(base.size() - 37);
  }
  return base;
}

// The data of a variable file: 4 bytes of attributes, then the data.
bool ReadVariableFile(const std::string& path, Bytes* data, std::string* error) {
  if (!ReadInputBytes(path, data, error)) return false;
  if (data->size() < 4) {
    *error = path + " is shorter than a variable's 4-byte attributes";
    return false;
  }
  data->erase(data->begin(), data->begin() + 4);
  return true;
}

// ---------------------------------------------------------------------------
// Results of one input

// One input's outcome: the output line (without its "\n") or, when it
// failed, the message; in JSON mode the line is the JSON object either way.
struct Outcome {
  bool ok = false;
  std::string line;
  std::string error;
  std::vector<std::string> notes;  // for stderr, whatever the outcome
};

struct TextFlags {
  bool display_only = false;
  bool shortcuts = false;
  bool json = false;
};

// Sets the flag of a --display-only, --shortcuts or --json option; false for
// any other option.
bool TakeTextFlag(int id, TextFlags* flags) {
  switch (id) {
    case kOptDisplayOnly:
      flags->display_only = true;
      return true;
    case kOptShortcuts:
      flags->shortcuts = true;
      return true;
    case kOptJson:
      flags->json = true;
      return true;
    default:
      return false;
  }
}

std::string IgnoredNote(std::size_t ignored, std::size_t end) {
  return "ignored " + std::to_string(ignored) + " bytes after the end of the path at byte " + std::to_string(end);
}

Outcome PathOutcome(std::string_view input, const Bytes& path, const TextFlags& flags) {
  Outcome outcome;
  conversions::TextResult result =
      conversions::PathToText(path.data(), path.size(), flags.display_only, flags.shortcuts);
  outcome.ok = result.ok;
  outcome.error = result.error;
  std::size_t ignored = 0;
  if (result.ok) {
    const std::size_t end = conversions::PathExtent(path.data(), path.size());
    ignored = path.size() - end;
    if (ignored != 0) outcome.notes.push_back(IgnoredNote(ignored, end));
  }
  if (flags.json) {
    json::Writer out;
    out.BeginObject();
    out.Key("input").String(Trimmed(input));
    out.Key("ok").Bool(result.ok);
    if (result.ok) {
      out.Key("text").String(result.text);
      out.Key("ignored_bytes").Unsigned(ignored);
    } else {
      out.Key("error").String(result.error);
    }
    out.EndObject();
    outcome.line = out.Text();
  } else if (result.ok) {
    outcome.line = Printable(std::move(result.text));
  }
  return outcome;
}

// A load option's decoded and printed parts.
struct OptionView {
  bool ok = false;
  std::string error;
  load_option::LoadOption option;
  std::vector<std::string> paths;  // UTF-8 texts
};

OptionView ViewOption(const Bytes& data, const TextFlags& flags) {
  OptionView view;
  if (!load_option::Decode(data.data(), data.size(), &view.option, &view.error)) return view;
  for (std::size_t index = 0; index < view.option.paths.size(); ++index) {
    const Bytes& path = view.option.paths[index];
    const conversions::TextResult text =
        conversions::PathToText(path.data(), path.size(), flags.display_only, flags.shortcuts);
    if (!text.ok) {
      view.error = "device path " + std::to_string(index + 1) + ": " + text.error;
      return view;
    }
    view.paths.push_back(text.text);
  }
  view.ok = true;
  return view;
}

std::string AttributeNotes(std::uint32_t attributes) {
  std::vector<std::string> notes;
  std::uint32_t known = load_option::kActive | load_option::kForceReconnect | load_option::kHidden;
  if (attributes & load_option::kHidden) notes.push_back("hidden");
  if (attributes & load_option::kForceReconnect) notes.push_back("force-reconnect");
  const std::uint32_t category = attributes & load_option::kCategoryMask;
  if (category == load_option::kCategoryApp) notes.push_back("app");
  if (category == load_option::kCategoryBoot || category == load_option::kCategoryApp)
    known |= load_option::kCategoryMask;
  if (const std::uint32_t other = attributes & ~known; other != 0) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", other);
    notes.push_back(text);
  }
  if (notes.empty()) return "";
  std::string out = " [";
  for (std::size_t index = 0; index < notes.size(); ++index) out += (index ? "," : "") + notes[index];
  return out + "]";
}

std::string OptionLine(const std::string& name, const OptionView& view) {
  const load_option::LoadOption& option = view.option;
  std::string line = name;
  line += option.attributes & load_option::kActive ? '*' : ' ';
  line += ' ';
  line += Printable(conversions::Utf8FromUcs2(option.description));
  line += AttributeNotes(option.attributes);
  for (const std::string& path : view.paths) line += "\t" + Printable(path);
  if (!option.optional_data.empty()) line += "\tdata=" + Hex(option.optional_data);
  return line;
}

void OptionJson(json::Writer* out, const std::optional<std::string>& name, const OptionView& view) {
  out->BeginObject();
  out->Key("name").OptionalString(name);
  if (!view.ok) {
    out->Key("ok").Bool(false);
    out->Key("error").String(view.error);
    out->EndObject();
    return;
  }
  const std::uint32_t attributes = view.option.attributes;
  out->Key("attributes").Unsigned(attributes);
  out->Key("active").Bool(attributes & load_option::kActive);
  out->Key("hidden").Bool(attributes & load_option::kHidden);
  out->Key("force_reconnect").Bool(attributes & load_option::kForceReconnect);
  const std::uint32_t category = attributes & load_option::kCategoryMask;
  out->Key("category");
  if (category == load_option::kCategoryBoot) {
    out->String("boot");
  } else if (category == load_option::kCategoryApp) {
    out->String("app");
  } else {
    out->Unsigned(category);
  }
  out->Key("description").String(conversions::Utf8FromUcs2(view.option.description));
  out->Key("paths").BeginArray();
  for (const std::string& path : view.paths) out->String(path);
  out->EndArray();
  out->Key("optional_data");
  if (view.option.optional_data.empty()) {
    out->Null();
  } else {
    out->String(Hex(view.option.optional_data));
  }
  out->Key("ok").Bool(true);
  out->EndObject();
}

// name: the variable's name, or nothing when the input is not a variable file.
Outcome OptionOutcome(const std::optional<std::string>& name, const Bytes& data, const TextFlags& flags) {
  const OptionView view = ViewOption(data, flags);
  Outcome outcome;
  outcome.ok = view.ok;
  outcome.error = (name ? *name : std::string("Option")) + ": " + view.error;
  if (flags.json) {
    json::Writer out;
    OptionJson(&out, name, view);
    outcome.line = out.Text();
  } else if (view.ok) {
    outcome.line = OptionLine(name ? *name : "Option", view);
  }
  return outcome;
}

// ---------------------------------------------------------------------------
// Single inputs and line mode

std::string ErrorLine(const Outcome& outcome) {
  return outcome.line.empty() ? "error: " + outcome.error : outcome.line;
}

int PrintOne(const Outcome& outcome) {
  for (const std::string& note : outcome.notes) std::fprintf(stderr, "devpath: %s\n", note.c_str());
  if (!outcome.ok) {
    std::fprintf(stderr, "devpath: %s\n", outcome.error.c_str());
    // A JSON result is written for a failure too: the object says why.
    if (!outcome.line.empty()) cli::Output(outcome.line + "\n");
    return 1;
  }
  cli::Output(outcome.line + "\n");
  return 0;
}

// Output is gathered and written in pieces of about this size.
constexpr std::size_t kOutputPiece = 1 << 17;

// Standard input is read this many bytes at a time; a line inside one read
// is at most this long.
constexpr std::size_t kReadSize = 1 << 17;

// What is left of standard input when it is a regular file, else 0: the
// most that a line running to the end of the input can hold.
std::uint64_t UnreadInput() {
  struct stat input {};
  if (fstat(STDIN_FILENO, &input) != 0 || !S_ISREG(input.st_mode)) return 0;
  const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
  return at >= 0 && input.st_size > at ? static_cast<std::uint64_t>(input.st_size - at) : 0;
}

// Reads standard input a buffer at a time and hands it over line by line.
// Where a line starts (at the start of a read that no line runs into, and
// after each "\n") Lines(data, size) is offered the rest of the read first:
// it takes the whole lines there that it can by itself and returns the
// characters they take, their "\n"s included. What it leaves goes to
// Piece(data, size, ended) in pieces: each piece that a "\n" ends (without
// the "\n") with ended set, then what follows the read's last "\n" without
// it. *unread goes down by every read. False after a read error.
template <typename Lines, typename Piece>
bool ReadPieces(std::vector<char>* buffer, std::uint64_t* unread, Lines lines, Piece piece) {
  std::size_t got;
  bool in_line = false;
  while ((got = std::fread(buffer->data(), 1, buffer->size(), stdin)) > 0) {
    *unread = *unread > got ? *unread - got : 0;
    char* const chunk = buffer->data();
    std::size_t start = in_line ? 0 : lines(chunk, got);
    while (const void* found = std::memchr(chunk + start, '\n', got - start)) {
      const std::size_t newline = static_cast<std::size_t>(static_cast<const char*>(found) - chunk);
      piece(chunk + start, newline - start, true);
      start = newline + 1;
      start += lines(chunk + start, got - start);
    }
    piece(chunk + start, got - start, false);
    in_line = start != got;
  }
  return !std::ferror(stdin);
}

// Hands each line of standard input, "\n" or "\r\n" removed, to Take(data,
// size) in order; the characters are the caller's to overwrite (to decode in
// place) until Take returns. A last line without its "\n" is taken whole: a
// '\r' there is a character of the input, not half of a line end. Reads with
// stdio: false after a read error, which is a message, not an exception.
template <typename Take, typename Lines>
bool ReadLines(Take take, Lines lines) {
  std::vector<char> input_buffer(kReadSize);
  std::string pending;
  // A line longer than a few reads is taken from a regular file in one
  // buffer of the size the rest of the file has, rather than one that
  // doubles: each doubling is fresh memory, and on a 64 MiB path its page
  // faults were a sixth of the run.
  std::uint64_t unread = UnreadInput();
  const auto hold = [&](const char* data, std::size_t size) {
    // unread is what follows this piece; the line can hold no more.
    if (pending.size() + size > pending.capacity() && pending.size() >= 4 * input_buffer.size() &&
        unread < SIZE_MAX / 2) {
      pending.reserve(pending.size() + size + static_cast<std::size_t>(unread));
    }
    pending.append(data, size);
  };
  auto line_end = [&](char* data, std::size_t size) {
    if (size != 0 && data[size - 1] == '\r') --size;
    take(data, size);
  };
  const bool read = ReadPieces(&input_buffer, &unread, lines, [&](char* data, std::size_t size, bool ended) {
    if (!ended) {
      hold(data, size);
    } else if (pending.empty()) {
      line_end(data, size);
    } else {
      hold(data, size);
      line_end(pending.data(), pending.size());
      pending.clear();
    }
  });
  if (!pending.empty()) take(pending.data(), pending.size());
  return read;
}
// The same, every line through Take.
template <typename Take>
bool ReadLines(Take take) {
  return ReadLines(take, [](char*, std::size_t) { return std::size_t{0}; });
}

// ReadLines for lines of hexadecimal: hands each line's bytes to Take(bytes,
// size, error), with error null, or the line's DecodeHex message in *error
// when it is not hexadecimal. A line inside one read is decoded as its end
// is found (DecodeHexLine), onto a buffer of half a read; a longer one is
// decoded a read at a time onto one buffer, which holds half as much as the
// line's digits and is kept for the next long line.
template <typename Take>
bool ReadHexLines(Take take) {
  std::vector<char> input_buffer(kReadSize);
  std::vector<std::uint8_t> decoded(input_buffer.size() / 2);
  std::vector<std::uint8_t> held;
  host::HexLineDecoder line;
  bool in_line = false;
  // A '\r' that ended the last read: half of a line end, or a character.
  bool carriage_return = false;
  std::uint64_t unread = UnreadInput();
  std::string error;
  const auto whole_lines = [&](char* data, std::size_t size) {
    std::size_t used = 0;
    while (used < size) {
      const host::HexLine hex = host::DecodeHexLine(std::string_view(data + used, size - used), decoded.data(), &error);
      if (hex.length == 0) break;
      if (hex.ok) {
        take(decoded.data(), hex.size, static_cast<const std::string*>(nullptr));
      } else {
        take(decoded.data(), std::size_t{0}, &error);
      }
      used += hex.length;
    }
    return used;
  };
  const auto add = [&](const char* data, std::size_t size) {
    if (!in_line) line.Start(&held);
    in_line = true;
    if (carriage_return) line.Add("\r");
    carriage_return = false;
    // As ReadLines does: a line longer than a few reads is given room for
    // the rest of a regular file at once, rather than room that doubles.
    if (held.size() + size / 2 > held.capacity() && line.Read() >= 4 * input_buffer.size() && unread < SIZE_MAX / 2) {
      held.reserve(held.size() + (size + static_cast<std::size_t>(unread)) / 2 + 1);
    }
    line.Add(std::string_view(data, size));
  };
  const auto finish = [&] {
    in_line = false;
    if (line.Finish(&error)) {
      take(held.data(), held.size(), static_cast<const std::string*>(nullptr));
    } else {
      take(held.data(), std::size_t{0}, &error);
    }
  };
  // Whole lines go to whole_lines; the pieces are those of a line that runs
  // past the end of a read.
  const bool read = ReadPieces(&input_buffer, &unread, whole_lines, [&](char* data, std::size_t size, bool ended) {
    if (!ended) {
      if (size == 0) return;
      const bool ends_in_return = data[size - 1] == '\r';
      add(data, size - (ends_in_return ? 1 : 0));
      carriage_return = ends_in_return;
    } else {
      if (size != 0 && data[size - 1] == '\r') {
        --size;
      } else if (size == 0) {
        carriage_return = false;  // the '\r' before this read ended the line
      }
      add(data, size);
      finish();
    }
  });
  if (in_line) {
    if (carriage_return) line.Add("\r");
    carriage_return = false;
    finish();
  }
  return read;
}

// Runs Convert on each line of standard input and writes one output line per
// input line, in order.
template <typename Convert>
int RunLines(Convert convert) {
  std::string output;
  int status = 0;
  unsigned long line_number = 0;
  const bool read = ReadLines([&](const char* data, std::size_t size) {
    ++line_number;
    const Outcome outcome = convert(std::string_view(data, size));
    for (const std::string& note : outcome.notes)
      std::fprintf(stderr, "devpath: line %lu: %s\n", line_number, note.c_str());
    if (outcome.ok && outcome.line.size() >= kOutputPiece) {
      // A long line goes out as it is instead of through a copy in the
      // output buffer: one copy less of the largest text alive.
      cli::Output(output);
      output.clear();
      cli::Output(outcome.line);
    } else if (outcome.ok) {
      output += outcome.line;
    } else {
      status = 1;
      output += ErrorLine(outcome);
      std::fprintf(stderr, "devpath: line %lu: %s\n", line_number, outcome.error.c_str());
    }
    output += '\n';
    if (output.size() >= kOutputPiece) {
      cli::Output(output);
      output.clear();
    }
  });
  cli::Output(output);
  if (!read) return Fail("cannot read standard input");
  return status;
}

// Output gathered in a buffer whose room is made once and written out a
// piece at a time, for line mode: to-text's text goes into it as UTF-8
// straight from the library's UCS-2, from-text's paths as hexadecimal
// straight from their bytes, and nothing in it is filled before it is
// written (as a string's growth would be).
class TextOutput {
 public:
  // UCS-2 units of text converted between two writes of the output.
  static constexpr std::size_t kTextPiece = 1 << 16;

  // Room that is never written is never touched.
  TextOutput() : buffer_(new char[kRoom]) {}

  // Text in UTF-8, a control character replaced as Printable does, a piece
  // at a time.
  void AppendText(std::u16string_view text) {
    for (std::size_t at = 0; at < text.size(); at += kTextPiece) {
      const std::u16string_view piece = text.substr(at, kTextPiece);
      // Each unit takes three bytes at most, and so does its printable form.
      char* const to = buffer_.get() + used_;
      bool controls = false;
      std::size_t written = conversions::WriteUtf8FromUcs2(piece, to, &controls);
      if (controls) {
        const std::string printable = Printable(std::string_view(to, written));
        std::memcpy(to, printable.data(), printable.size());
        written = printable.size();
      }
      used_ += written;
      FlushWhenFull();
    }
  }
  // Bytes in hexadecimal, a piece at a time: two characters a byte, so a
  // piece of kTextPiece bytes fits where a piece of text does.
  void AppendHex(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t at = 0; at < size; at += kTextPiece) {
      const std::size_t piece = std::min(kTextPiece, size - at);
      used_ = static_cast<std::size_t>(host::WriteHex(bytes + at, piece, buffer_.get() + used_) - buffer_.get());
      FlushWhenFull();
    }
  }
  // Leaves room for a line end.
  void Append(std::string_view text) {
    if (text.size() >= kRoom - used_) {
      Flush();
      if (text.size() >= kRoom) return cli::Output(text);
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
    FlushWhenFull();
  }
  void EndLine() {
    buffer_[used_++] = '\n';
    FlushWhenFull();
  }
  // AppendHex and EndLine, for a path of up to a piece in one step.
  void AppendHexLine(const std::uint8_t* bytes, std::size_t size) {
    if (size > kTextPiece) {
      AppendHex(bytes, size);
      return EndLine();
    }
    char* const end = host::WriteHex(bytes, size, buffer_.get() + used_);
    *end = '\n';
    used_ = static_cast<std::size_t>(end + 1 - buffer_.get());
    FlushWhenFull();
  }
  void Flush() {
    cli::Output(std::string_view(buffer_.get(), used_));
    used_ = 0;
  }

 private:
  // A piece of output, and room after it for a piece of text and a line end.
  static constexpr std::size_t kRoom = kOutputPiece + 3 * kTextPiece + 1;
  void FlushWhenFull() {
    if (used_ >= kOutputPiece) Flush();
  }
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;  // below kOutputPiece between two calls
};

// to-text's line mode as text, the tool's bulk work, without a string of its
// own per line: each line's hexadecimal is decoded as its end is found, and
// the library's UCS-2 text goes in UTF-8 straight into the output, a piece
// at a time, so that a long path's text is never held whole in UTF-8 (nor
// its digits beside its bytes). Lines, messages and notes are RunLines' with
// PathOutcome.
int RunPathTextLines(const TextFlags& flags) {
  TextOutput output;
  conversions::PrintedPath printed;
  std::string error;
  int status = 0;
  unsigned long line_number = 0;
  // Set when memory ran out in the middle of a line's text: its start is
  // out already, so the output goes no further.
  bool cut = false;
  bool taken = false;
  const auto take = [&](std::u16string_view text) {
    taken = true;
    output.AppendText(text);
  };
  const bool read = ReadHexLines([&](const std::uint8_t* bytes, std::size_t path_size, const std::string* fault) {
    if (cut) return;
    ++line_number;
    taken = false;
    if (fault != nullptr) error = *fault;
    if (fault != nullptr || !conversions::PrintPathInPieces(bytes, path_size, flags.display_only, flags.shortcuts,
                                                            &printed, take, &error)) {
      status = 1;
      std::fprintf(stderr, "devpath: line %lu: %s\n", line_number, error.c_str());
      if (taken) {
        cut = true;
        return;
      }
      output.Append("error: ");
      output.Append(error);
      output.EndLine();
      return;
    }
    const std::size_t end = conversions::PathExtent(bytes, path_size);
    if (end != path_size)
      std::fprintf(stderr, "devpath: line %lu: %s\n", line_number, IgnoredNote(path_size - end, end).c_str());
    output.EndLine();
  });
  output.Flush();
  if (cut) return Fail("the output stops inside that line");
  if (!read) return Fail("cannot read standard input");
  return status;
}

// The paths of from-text's lines, each handed to Write as the converter's
// ConvertPath gives it. From a regular file a line longer than a read is
// converted a read at a time (the converter's Begin, Add and Finish) and
// never held whole: when it fails, it is read again from the file for the
// whole text's message. From other input, ReadLines' lines.
template <typename Write>
bool ReadTextPathLines(conversions::TextToPathConverter* converter, Write write) {
  // The common line, plain ASCII inside one read, is widened to UCS-2 as its
  // end is found and converted from there (ascii_lines); any other goes
  // through ConvertPath. Every unit of the room is written before it is read.
  const std::unique_ptr<char16_t[]> wide(new char16_t[kReadSize + 1]);
  // Whole ASCII lines at DATA, converted in order: the characters they take,
  // their "\n"s included, up to the first line that is not one.
  const auto ascii_lines = [&](const char* data, std::size_t size) {
    std::size_t used = 0;
    while (used < size) {
      const std::size_t length = host::WidenAsciiLine(std::string_view(data + used, size - used), wide.get());
      if (length == std::string_view::npos) break;
      const bool cut_return = length != 0 && data[used + length - 1] == '\r';
      wide[length - (cut_return ? 1 : 0)] = u'\0';
      write(converter->ConvertUcs2(wide.get()));
      used += length + 1;
    }
    return used;
  };
  struct stat input {};
  const off_t base = lseek(STDIN_FILENO, 0, SEEK_CUR);
  if (fstat(STDIN_FILENO, &input) != 0 || !S_ISREG(input.st_mode) || base < 0) {
    return ReadLines(
        [&](const char* data, std::size_t size) { write(converter->ConvertPath(std::string_view(data, size))); },
        ascii_lines);
  }
  std::vector<char> input_buffer(kReadSize);
  // Not needed here: a long line gets the rest of the file as its room
  // (Begin) when it starts.
  std::uint64_t unread = 0;
  std::uint64_t offset = static_cast<std::uint64_t>(base);  // of the next piece's first byte in the file
  std::uint64_t line_start = 0;
  bool in_line = false;
  // A '\r' that ended the last read: half of a line end, or a character.
  bool carriage_return = false;
  bool read_again = true;
  // Cleared at the end of the read in which read_again was: later reads are
  // not looked at.
  bool reading = true;
  const auto add = [&](const char* data, std::size_t size) {
    if (carriage_return) converter->Add("\r");
    carriage_return = false;
    converter->Add(std::string_view(data, size));
  };
  // The line ends at byte END of the file, its line end not counted.
  const auto finish = [&](std::uint64_t end) {
    in_line = false;
    if (conversions::PathView path; converter->Finish(&path)) return write(path);
    std::string text(static_cast<std::size_t>(end - line_start), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t some =
          pread(STDIN_FILENO, text.data() + got, text.size() - got, static_cast<off_t>(line_start + got));
      if (some <= 0) break;
      got += static_cast<std::size_t>(some);
    }
    // The file no longer holds the line: nothing to say about it, nor about
    // what follows.
    if (got != text.size()) read_again = false;
    write(converter->ConvertPath(text));
  };
  // Lines are offered where a line starts; offset counts what they take.
  const auto lines = [&](char* data, std::size_t size) {
    if (!reading) return std::size_t{0};
    const std::size_t used = ascii_lines(data, size);
    offset += used;
    return used;
  };
  const bool read = ReadPieces(&input_buffer, &unread, lines, [&](char* data, std::size_t size, bool ended) {
    const std::uint64_t at = offset;
    offset += size + (ended ? 1 : 0);
    if (!reading) return;
    if (ended) {
      const bool cut_return = size != 0 && data[size - 1] == '\r';
      const std::size_t kept = size - (cut_return ? 1 : 0);
      if (!in_line) {
        write(converter->ConvertPath(std::string_view(data, kept)));
        return;
      }
      // A '\r' that ended the last read right before this '\n' ends the line.
      const bool ended_by_return = size == 0 && carriage_return;
      if (ended_by_return) carriage_return = false;
      add(data, kept);
      finish(at + size - (cut_return || ended_by_return ? 1 : 0));
      return;
    }
    if (size != 0) {
      if (!in_line) {
        in_line = true;
        line_start = at;
        const std::uint64_t most = static_cast<std::uint64_t>(input.st_size) - line_start;
        converter->Begin(most < SIZE_MAX / 2 ? static_cast<std::size_t>(most) : 0);
      }
      const bool ends_in_return = data[size - 1] == '\r';
      add(data, size - (ends_in_return ? 1 : 0));
      carriage_return = ends_in_return;
    }
    if (!read_again) reading = false;
  });
  if (in_line) {
    if (carriage_return) converter->Add("\r");
    carriage_return = false;
    finish(offset);
  }
  return read && read_again;
}

// from-text's line mode without --strict and --json, the bulk work the other
// way: each line's path goes in hexadecimal straight into the output
// buffer, a piece at a time, so that a long path's digits are never held
// whole. Lines and messages are RunLines' with FromTextOutcome.
int RunTextPathLines() {
  TextOutput output;
  conversions::TextToPathConverter converter;
  int status = 0;
  unsigned long line_number = 0;
  const auto write = [&](const conversions::PathView& path) {
    ++line_number;
    if (!path.ok) {
      status = 1;
      output.Append("error: ");
      output.Append(path.error);
      std::fprintf(stderr, "devpath: line %lu: %.*s\n", line_number, static_cast<int>(path.error.size()),
                   path.error.data());
    }
    output.AppendHexLine(path.bytes, path.size);
  };
  const bool read = ReadTextPathLines(&converter, write);
  output.Flush();
  if (!read) return Fail("cannot read standard input");
  return status;
}

// Fails an input that cannot be read as bytes at all (bad hexadecimal).
Outcome InputError(std::string_view input, const std::string& error, const TextFlags& flags, bool option) {
  Outcome outcome;
  outcome.error = error;
  if (flags.json) {
    json::Writer out;
    out.BeginObject();
    if (option) {
      out.Key("name").Null();
    } else {
      out.Key("input").String(Trimmed(input));
    }
    out.Key("ok").Bool(false);
    out.Key("error").String(error);
    out.EndObject();
    outcome.line = out.Text();
  }
  return outcome;
}

// ---------------------------------------------------------------------------
// to-text and load-option

int ToTextOrLoadOption(int argc, char** argv, bool load_option_command) {
  const std::string command = load_option_command ? "load-option" : "to-text";
  const std::string& help = load_option_command ? kLoadOptionHelp : kToTextHelp;
  static const option kOptions[] = {
      {"display-only", no_argument, nullptr, kOptDisplayOnly},
      {"shortcuts", no_argument, nullptr, kOptShortcuts},
      {"json", no_argument, nullptr, kOptJson},
      {"file", required_argument, nullptr, kOptFile},
      {"efivar", required_argument, nullptr, kOptEfivar},
      {"help", no_argument, nullptr, kOptHelp},
      {"version", no_argument, nullptr, kOptVersion},
      {nullptr, 0, nullptr, 0},
  };
  TextFlags flags;
  std::optional<std::string> file, efivar;
  int id;
  while ((id = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
    if (TakeTextFlag(id, &flags)) continue;
    switch (id) {
      case kOptFile:
      case kOptEfivar: {
        std::optional<std::string>& name = id == kOptFile ? file : efivar;
        if (name) return UsageError("more than one input", command);
        name = optarg;
        break;
      }
      default:
        return CommonOption(id, argv, command, help);
    }
  }
  const std::vector<std::string> operands(argv + optind, argv + argc);
  if (operands.size() + (file ? 1 : 0) + (efivar ? 1 : 0) > 1) return UsageError("more than one input", command);

  auto convert = [&](std::string_view input, const Bytes& bytes, const std::optional<std::string>& name) {
    if (load_option_command) return OptionOutcome(name, bytes, flags);
    if (name && load_option::IsLoadOptionName(*name)) return OptionOutcome(name, bytes, flags);
    return PathOutcome(input, bytes, flags);
  };
  std::string error;
  Bytes bytes;
  if (file || efivar) {
    const std::string& path = file ? *file : *efivar;
    const bool read = efivar ? ReadVariableFile(path, &bytes, &error) : ReadInputBytes(path, &bytes, &error);
    if (!read) return PrintOne(InputError(Hex(bytes), error, flags, load_option_command));
    std::optional<std::string> name;
    if (efivar) name = VariableName(path);
    return PrintOne(convert(Hex(bytes), bytes, name));
  }
  auto convert_hex = [&](std::string_view hex) {
    std::string problem;
    Bytes parsed;
    if (!ParseHex(hex, &parsed, &problem)) return InputError(hex, problem, flags, load_option_command);
    return convert(hex, parsed, std::nullopt);
  };
  if (!operands.empty() && operands[0] != "-") return PrintOne(convert_hex(operands[0]));
  if (!load_option_command && !flags.json) return RunPathTextLines(flags);
  return RunLines(convert_hex);
}

// ---------------------------------------------------------------------------
// from-text

struct StrictOutcome {
  const conversions::PathResult* result = nullptr;
  bool ok = false;
  std::string error;
};

// The library's conversion, and under strict a refusal of what it would
// quietly misread. The result is the converter's, valid until its next text.
StrictOutcome ParseStrict(conversions::TextToPathConverter* converter, std::string_view text, bool strict) {
  StrictOutcome outcome;
  outcome.result = &converter->Convert(text);
  outcome.ok = outcome.result->ok;
  outcome.error = outcome.result->error;
  if (outcome.ok && strict && !outcome.result->findings.empty()) {
    outcome.ok = false;
    outcome.error.clear();
    for (const conversions::Finding& finding : outcome.result->findings) {
      if (!outcome.error.empty()) outcome.error += "; ";
      outcome.error += conversions::FindingMessage(finding);
    }
  }
  return outcome;
}

Outcome FromTextOutcome(conversions::TextToPathConverter* converter, std::string_view text, bool strict, bool json) {
  const StrictOutcome parsed = ParseStrict(converter, text, strict);
  Outcome outcome;
  outcome.ok = parsed.ok;
  outcome.error = parsed.error;
  if (json) {
    json::Writer out;
    out.BeginObject();
    out.Key("input").String(text);
    out.Key("ok").Bool(parsed.ok);
    if (parsed.ok) {
      out.Key("hex").String(Hex(parsed.result->bytes));
      out.Key("warnings").BeginArray();
      for (const conversions::Finding& finding : parsed.result->findings)
        out.String(conversions::FindingMessage(finding));
      out.EndArray();
    } else {
      out.Key("error").String(parsed.error);
    }
    out.EndObject();
    outcome.line = out.Text();
  } else if (parsed.ok) {
    outcome.line = Hex(parsed.result->bytes);
  }
  return outcome;
}

int WriteFile(const std::string& path, std::string_view bytes) {
  cli::AtomicFile file(path);
  if (!file.Open()) return Fail(file.Error());
  file.Write(bytes);
  if (!file.Commit()) return Fail(file.Error());
  return 0;
}

std::string_view AsChars(const Bytes& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

int FromText(int argc, char** argv) {
  const std::string command = "from-text";
  static const option kOptions[] = {
      {"strict", no_argument, nullptr, kOptStrict},
      {"json", no_argument, nullptr, kOptJson},
      {"binary", no_argument, nullptr, kOptBinary},
      {"output", required_argument, nullptr, kOptOutput},
      {"help", no_argument, nullptr, kOptHelp},
      {"version", no_argument, nullptr, kOptVersion},
      {nullptr, 0, nullptr, 0},
  };
  bool strict = false, json = false, binary = false;
  std::optional<std::string> output;
  int id;
  while ((id = getopt_long(argc, argv, ":ho:", kOptions, nullptr)) != -1) {
    switch (id) {
      case kOptStrict:
        strict = true;
        break;
      case kOptJson:
        json = true;
        break;
      case kOptBinary:
        binary = true;
        break;
      case kOptOutput:
        output = optarg;
        break;
      default:
        return CommonOption(id, argv, command, kFromTextHelp);
    }
  }
  const std::vector<std::string> operands(argv + optind, argv + argc);
  if (operands.size() > 1) return UsageError("more than one input", command);
  const bool line_mode = operands.empty() || operands[0] == "-";
  if (binary && output) return UsageError("--binary and -o both name where the bytes go", command);
  if ((binary || output) && line_mode) return UsageError("--binary and -o take one TEXT", command);
  if (binary && json) return UsageError("--binary and --json both write to standard output", command);
  if (binary && cli::StdoutIsTerminal()) {
    return UsageError("refusing to write binary data to a terminal (redirect it, or use -o FILE)", command);
  }
  conversions::TextToPathConverter converter;
  if (line_mode && !strict && !json) return RunTextPathLines();
  if (line_mode) {
    return RunLines([&](std::string_view line) { return FromTextOutcome(&converter, line, strict, json); });
  }

  if (!binary && !output) return PrintOne(FromTextOutcome(&converter, operands[0], strict, json));
  if (json) PrintOne(FromTextOutcome(&converter, operands[0], strict, json));
  const StrictOutcome parsed = ParseStrict(&converter, operands[0], strict);
  if (!parsed.ok) return json ? 1 : Fail(parsed.error);
  if (binary) {
    cli::Output(AsChars(parsed.result->bytes));
    return 0;
  }
  return WriteFile(*output, AsChars(parsed.result->bytes));
}

// ---------------------------------------------------------------------------
// make-load-option

int MakeLoadOption(int argc, char** argv) {
  const std::string command = "make-load-option";
  static const option kOptions[] = {
      {"description", required_argument, nullptr, kOptDescription},
      {"inactive", no_argument, nullptr, kOptInactive},
      {"hidden", no_argument, nullptr, kOptHidden},
      {"category", required_argument, nullptr, kOptCategory},
      {"force-reconnect", no_argument, nullptr, kOptForceReconnect},
      {"optional-data", required_argument, nullptr, kOptOptionalData},
      {"optional-text", required_argument, nullptr, kOptOptionalText},
      {"output", required_argument, nullptr, kOptOutput},
      {"efivar", no_argument, nullptr, kOptEfivar},
      {"strict", no_argument, nullptr, kOptStrict},
      {"json", no_argument, nullptr, kOptJson},
      {"help", no_argument, nullptr, kOptHelp},
      {"version", no_argument, nullptr, kOptVersion},
      {nullptr, 0, nullptr, 0},
  };
  load_option::LoadOption option;
  option.attributes = load_option::kActive;
  std::optional<std::string> description, output, optional_data, optional_text;
  bool efivar = false, json = false;
  int id;
  while ((id = getopt_long(argc, argv, ":ho:", kOptions, nullptr)) != -1) {
    switch (id) {
      case kOptDescription:
        description = optarg;
        break;
      case kOptInactive:
        option.attributes &= ~load_option::kActive;
        break;
      case kOptHidden:
        option.attributes |= load_option::kHidden;
        break;
      case kOptForceReconnect:
        option.attributes |= load_option::kForceReconnect;
        break;
      case kOptCategory:
        option.attributes &= ~load_option::kCategoryMask;
        if (std::strcmp(optarg, "app") == 0) {
          option.attributes |= load_option::kCategoryApp;
        } else if (std::strcmp(optarg, "boot") != 0) {
          return UsageError(std::string("--category is boot or app, not '") + optarg + "'", command);
        }
        break;
      case kOptOptionalData:
        optional_data = optarg;
        break;
      case kOptOptionalText:
        optional_text = optarg;
        break;
      case kOptOutput:
        output = optarg;
        break;
      case kOptEfivar:
        efivar = true;
        break;
      case kOptStrict:
        break;  // path texts are always read strictly here
      case kOptJson:
        json = true;
        break;
      default:
        return CommonOption(id, argv, command, kMakeLoadOptionHelp);
    }
  }
  const std::vector<std::string> texts(argv + optind, argv + argc);
  if (!description) return UsageError("--description is required", command);
  if (texts.empty()) return UsageError("at least one PATHTEXT is required", command);
  if (optional_data && optional_text)
    return UsageError("--optional-data and --optional-text both give the data", command);
  if (efivar && !output) return UsageError("--efivar needs -o FILE", command);

  std::string error;
  if (!conversions::Ucs2FromUtf8(*description, &option.description, &error)) {
    return UsageError("--description: " + error, command);
  }
  if (optional_data && !ParseHex(*optional_data, &option.optional_data, &error)) {
    return UsageError("--optional-data: " + error, command);
  }
  if (optional_text) {
    std::u16string text;
    if (!conversions::Ucs2FromUtf8(*optional_text, &text, &error))
      return UsageError("--optional-text: " + error, command);
    for (const char16_t unit : text) {
      option.optional_data.push_back(static_cast<std::uint8_t>(unit));
      option.optional_data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    option.optional_data.insert(option.optional_data.end(), {0, 0});
  }
  conversions::TextToPathConverter converter;
  for (std::size_t index = 0; index < texts.size(); ++index) {
    const StrictOutcome parsed = ParseStrict(&converter, texts[index], true);
    if (!parsed.ok) return Fail("path " + std::to_string(index + 1) + ": " + parsed.error);
    option.paths.push_back(parsed.result->bytes);
  }
  Bytes bytes;
  if (!load_option::Encode(option, &bytes, &error)) return Fail(error);

  if (json) {
    TextFlags flags;
    OptionView view = ViewOption(bytes, flags);
    json::Writer out;
    OptionJson(&out, std::nullopt, view);
    std::string line = out.Text();
    line.insert(line.size() - 1, ",\"hex\":" + json::Writer::Quoted(Hex(bytes)));
    cli::Output(line + "\n");
  }
  if (!output) {
    if (!json) cli::Output(Hex(bytes) + "\n");
    return 0;
  }
  if (efivar) bytes.insert(bytes.begin(), {7, 0, 0, 0});
  return WriteFile(*output, AsChars(bytes));
}

// ---------------------------------------------------------------------------
// vars

constexpr EFI_GUID kGlobalVariableGuid = {0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};

std::string CountOfBytes(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// The listing of a store's boot configuration, built in text and JSON at once.
class VarsListing {
 public:
  explicit VarsListing(const TextFlags& flags) : flags_(flags) {}

  void Error(const std::string& name, const std::string& message) {
    failed_ = true;
    std::fprintf(stderr, "devpath: %s: %s\n", name.c_str(), message.c_str());
    text_ += "error: " + name + ": " + message + "\n";
    errors_.push_back({name, message});
  }
  void Line(const std::string& line) { text_ += line + "\n"; }

  // A 16-bit number (BootCurrent, BootNext, Timeout).
  std::optional<unsigned> Number(const std::string& name, const Bytes& data) {
    if (data.size() != 2) {
      Error(name, "holds " + CountOfBytes(data.size()) + ", not a 16-bit number");
      return std::nullopt;
    }
    return data[0] | data[1] << 8;
  }

  std::optional<std::vector<unsigned>> Order(const std::string& name, const Bytes& data) {
    if (data.size() % 2 != 0) {
      Error(name, "holds " + CountOfBytes(data.size()) + ", an odd size for a list of 16-bit option numbers");
      return std::nullopt;
    }
    std::vector<unsigned> order;
    std::string line = name + ": ";
    for (std::size_t index = 0; index < data.size(); index += 2) {
      order.push_back(data[index] | data[index + 1] << 8);
      line += (index ? "," : "") + Hex4(order.back());
    }
    Line(line);
    return order;
  }

  void Option(const std::string& name, const Bytes& data) {
    const OptionView view = ViewOption(data, flags_);
    json::Writer out;
    OptionJson(&out, name, view);
    options_.push_back(out.Text());
    if (view.ok) {
      Line(OptionLine(name, view));
    } else {
      Error(name, view.error);
    }
  }

  void DevicePath(const std::string& name, const Bytes& data) {
    const conversions::TextResult result =
        conversions::PathToText(data.data(), data.size(), flags_.display_only, flags_.shortcuts);
    if (!result.ok) {
      Error(name, result.error);
      return;
    }
    Line(name + ": " + Printable(result.text));
    device_paths_.emplace_back(name, result.text);
  }

  std::optional<unsigned> boot_current, boot_next, timeout;
  std::optional<std::vector<unsigned>> boot_order, driver_order, sysprep_order;

  bool Failed() const { return failed_; }
  const std::string& Text() const { return text_; }

  std::string Json() const {
    json::Writer out;
    out.BeginObject();
    auto number = [&](const char* key, const std::optional<unsigned>& value) {
      out.Key(key);
      value ? out.Unsigned(*value) : out.Null();
    };
    auto order = [&](const char* key, const std::optional<std::vector<unsigned>>& value) {
      out.Key(key);
      if (!value) {
        out.Null();
        return;
      }
      out.BeginArray();
      for (const unsigned number : *value) out.Unsigned(number);
      out.EndArray();
    };
    number("boot_current", boot_current);
    number("boot_next", boot_next);
    number("timeout", timeout);
    order("boot_order", boot_order);
    order("driver_order", driver_order);
    order("sysprep_order", sysprep_order);
    std::string text = out.Text();
    // The option objects were written on their own; they go in whole.
    text += ",\"options\":[";
    for (std::size_t index = 0; index < options_.size(); ++index) text += (index ? "," : "") + options_[index];
    text += "],\"device_paths\":{";
    for (std::size_t index = 0; index < device_paths_.size(); ++index) {
      text += (index ? "," : "") + json::Writer::Quoted(device_paths_[index].first) + ":" +
              json::Writer::Quoted(device_paths_[index].second);
    }
    text += "},\"errors\":[";
    for (std::size_t index = 0; index < errors_.size(); ++index) {
      text += std::string(index ? "," : "") + "{\"name\":" + json::Writer::Quoted(errors_[index].first) +
              ",\"error\":" + json::Writer::Quoted(errors_[index].second) + "}";
    }
    return text + "]}";
  }

 private:
  TextFlags flags_;
  bool failed_ = false;
  std::string text_;
  std::vector<std::string> options_;
  std::vector<std::pair<std::string, std::string>> device_paths_;
  std::vector<std::pair<std::string, std::string>> errors_;
};

int Vars(int argc, char** argv) {
  const std::string command = "vars";
  static const option kOptions[] = {
      {"display-only", no_argument, nullptr, kOptDisplayOnly},
      {"shortcuts", no_argument, nullptr, kOptShortcuts},
      {"json", no_argument, nullptr, kOptJson},
      {"help", no_argument, nullptr, kOptHelp},
      {"version", no_argument, nullptr, kOptVersion},
      {nullptr, 0, nullptr, 0},
  };
  TextFlags flags;
  int id;
  while ((id = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
    if (!TakeTextFlag(id, &flags)) return CommonOption(id, argv, command, kVarsHelp);
  }
  const std::vector<std::string> operands(argv + optind, argv + argc);
  if (operands.size() != 1) return UsageError("vars takes one DIR", command);

  host::VariableStore store;
  std::string error;
  if (!host::ReadStoreDirectory(operands[0], &store, &error)) return Fail(error);
  std::map<std::string, const Bytes*> variables;
  for (const host::Variable* variable : store.All()) {
    if (std::memcmp(&variable->guid, &kGlobalVariableGuid, sizeof kGlobalVariableGuid) != 0) continue;
    variables[host::Utf8FromUcs2(variable->name)] = &variable->data;
  }
  auto find = [&](const std::string& name) -> const Bytes* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second;
  };

  VarsListing listing(flags);
  if (const Bytes* data = find("BootCurrent")) {
    if ((listing.boot_current = listing.Number("BootCurrent", *data)))
      listing.Line("BootCurrent: " + Hex4(*listing.boot_current));
  }
  if (const Bytes* data = find("BootNext")) {
    if ((listing.boot_next = listing.Number("BootNext", *data))) listing.Line("BootNext: " + Hex4(*listing.boot_next));
  }
  if (const Bytes* data = find("Timeout")) {
    if ((listing.timeout = listing.Number("Timeout", *data))) {
      listing.Line("Timeout: " + std::to_string(*listing.timeout) + " seconds");
    }
  }
  // The options of one kind: those its order variable names first, in that
  // order, then the rest by number.
  auto list_options = [&](const std::string& prefix, const std::optional<std::vector<unsigned>>& order) {
    std::set<std::string> listed;
    if (order) {
      for (const unsigned number : *order) {
        const std::string name = prefix + Hex4(number);
        if (listed.count(name) != 0) continue;
        if (const Bytes* data = find(name)) {
          listed.insert(name);
          listing.Option(name, *data);
        }
      }
    }
    for (const auto& [name, data] : variables) {
      if (name.compare(0, prefix.size(), prefix) == 0 && load_option::IsLoadOptionName(name) &&
          name.size() == prefix.size() + 4 && listed.count(name) == 0) {
        listing.Option(name, *data);
      }
    }
  };
  if (const Bytes* data = find("BootOrder")) listing.boot_order = listing.Order("BootOrder", *data);
  list_options("Boot", listing.boot_order);
  if (const Bytes* data = find("DriverOrder")) listing.driver_order = listing.Order("DriverOrder", *data);
  list_options("Driver", listing.driver_order);
  if (const Bytes* data = find("SysPrepOrder")) listing.sysprep_order = listing.Order("SysPrepOrder", *data);
  list_options("SysPrep", listing.sysprep_order);
  list_options("PlatformRecovery", std::nullopt);
  for (const char* name : {"ConIn", "ConOut", "ErrOut", "ConInDev", "ConOutDev", "ErrOutDev"}) {
    if (const Bytes* data = find(name)) listing.DevicePath(name, *data);
  }
  cli::Output(flags.json ? listing.Json() + "\n" : listing.Text());
  return listing.Failed() ? 1 : 0;
}

int Run(int argc, char** argv) {
  if (argc < 2) return UsageError("missing command", "");
  const std::string command = argv[1];
  // Each command parses its own options, with the command in argv[0].
  optind = 0;
  opterr = 0;
  if (command == "to-text") return ToTextOrLoadOption(argc - 1, argv + 1, false);
  if (command == "load-option") return ToTextOrLoadOption(argc - 1, argv + 1, true);
  if (command == "from-text") return FromText(argc - 1, argv + 1);
  if (command == "make-load-option") return MakeLoadOption(argc - 1, argv + 1);
  if (command == "vars") return Vars(argc - 1, argv + 1);
  if (command == "--help" || command == "-h" || command == "help") return Help(kMainHelp);
  if (command == "--version") return Version();
  return UsageError("unknown command '" + command + "'", "");
}

}  // namespace

int main(int argc, char** argv) { return cli::ExitStatus("devpath", Run(argc, argv)); }
