// bootsim: simulates boots of a platform that loads the NVMe presence
// driver, and tells what the driver did: as a story for a person (text), as
// stable lines for scripts, or as one JSON document.
//
//   bootsim [--image FILE] [--vars DIR [--in-place | --out DIR2]] [--boots K]
//           [--nvme-at-load N] [--nvme-later M] [--no-lock-protocol]
//           [--fail SERVICE[@CALL]]... [--trace] [--format text|lines|json] [--timeout S]
//
// Exit status: 0 the simulation ran; 1 bad input (store, variable file or
// image) or a failed write, with the store untouched; 2 usage error.
#include <getopt.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "driver/nvme_presence.h"
#include "host/file_io.h"
#include "host/pe_loader.h"
#include "host/store_write.h"
#include "host/variable_store.h"
#include "tools/bootsim_report.h"
#include "tools/bootsim_run.h"
#include "tools/cli.h"

namespace {

using bootsim::FaultRequest;
using bootsim::Format;
using bootsim::Options;

// Goes to stderr after a usage error and also opens the --help output, where kUsage follows it
// directly; the newline that starts kUsage makes the blank line between the two.
constexpr const char* kSynopsis =
    "usage: bootsim [--image FILE] [--vars DIR [--in-place | --out DIR2]] [--boots K]\n"
    "               [--nvme-at-load N] [--nvme-later M] [--no-lock-protocol]\n"
    "               [--fail SERVICE[@CALL]]... [--trace] [--format text|lines|json] [--timeout S]\n"
    "       bootsim --help | --version\n";

// The limits and defaults quoted in this text are copies. The 1 to 1000000 range is enforced
// through kMaxCount and ParseCount, so a change there must be repeated here and in the messages of
// ParseOptions.
constexpr const char* kUsage =
    "\n"
    "Boots a platform that loads the NVMe presence driver on a firmware stand-in and tells\n"
    "what the driver did to the variable store.\n"
    "\n"
    "  --image FILE          start this PE32+ driver image (subsystem 11 or 12) instead of the\n"
    "                        driver linked into bootsim\n"
    "  --vars DIR            variable store directory (efivarfs layout: NAME-GUID files holding\n"
    "                        4 bytes of attributes, then the data); only read, unless:\n"
    "  --in-place            write the store back to DIR after each boot\n"
    "  --out DIR2            write the store after the last boot to DIR2 (created; refused if it\n"
    "                        exists and is not empty)\n"
    "                        Without --vars: a built-in Setup variable with the presence option set.\n"
    "  --boots K             boots to simulate, each from the store the one before left\n"
    "                        (1 to 1000000, default 1)\n"
    "  --nvme-at-load N      NVMe pass-thru handles present when the driver starts (default 0)\n"
    "  --nvme-later M        pass-thru instances installed after it, one at a time (default 1)\n"
    "  --no-lock-protocol    the platform has no variable-lock protocol\n"
    "  --fail SERVICE[@CALL] SERVICE fails on its CALL-th call in the run, or on every call;\n"
    "                        may be given more than once. SERVICE is one of LocateHandleBuffer,\n"
    "                        HandleProtocol, AllocatePool, FreePool, LocateProtocol, CreateEvent,\n"
    "                        RegisterProtocolNotify, CloseEvent, GetVariable, SetVariable, RequestLock\n"
    "  --trace               also list every firmware call the driver makes, in order\n"
    "  --format FORMAT       text (default): each boot told for a person; lines: the stable line\n"
    "                        format for scripts; json: one JSON document\n"
    "  --timeout S           time limit in seconds for a run of --image (default 10)\n"
    "  --help                print this help and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "Exit status: 0 the simulation ran, whatever the driver returned; 1 bad input (an unreadable\n"
    "store, a malformed variable file, an image that is not an x86-64 PE32+ EFI driver) or a\n"
    "failed write, with a message on stderr; 2 usage error.\n";

// Upper bound for --boots, --nvme-at-load and --nvme-later alike. It has seven digits, and the
// length check in ParseCount relies on that.
constexpr unsigned long kMaxCount = 1000000;

// Takes plain decimal digits only, so a sign, a space or a hex prefix is refused. *value is
// written only on success.
bool ParseCount(const std::string& text, unsigned long minimum, unsigned long* value) {
  // Seven characters hold at most 9999999, so the sum below cannot overflow. Leading zeros count
  // towards the length: 0000001 passes, 00000001 does not.
  if (text.empty() || text.size() > 7) return false;
  unsigned long result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<unsigned long>(c - '0');
  }
  if (result < minimum || result > kMaxCount) return false;
  *value = result;
  return true;
}

// A call number is any positive number: one beyond the calls the run makes
// never fails anything. Numbers too large to hold count as the largest.
bool ParseCallNumber(const std::string& text, unsigned long* value) {
  // Refuses a fault that ends in its '@', such as GetVariable@.
  if (text.empty()) return false;
  unsigned long result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const unsigned long digit = static_cast<unsigned long>(c - '0');
    // result * 10 + digit fits exactly when result is at most (ULONG_MAX - digit) / 10, so the
    // test comes before the multiplication. Once the result has reached ULONG_MAX, each further
    // digit leaves it there.
    result = result > (ULONG_MAX - digit) / 10 ? ULONG_MAX : result * 10 + digit;
  }
  // Zero must not get through, because a call of 0 in a FaultRequest means every call: SERVICE@0
  // would otherwise fail them all.
  if (result == 0) return false;
  *value = result;
  return true;
}

// Splits SERVICE[@CALL] at the first '@'. GetVariable@2 gives the service GetVariable and call 2;
// GetVariable alone gives call 0, which stands for every call. On failure *fault may be half
// filled, so the caller must drop it.
bool ParseFault(const std::string& text, FaultRequest* fault) {
  const std::size_t at = text.find('@');
  // Without an '@', at is npos and substr(0, npos) is the whole text, so both forms pass through
  // this one line.
  if (!host::ServiceFromName(text.substr(0, at), &fault->service)) return false;
  fault->call = 0;
  return at == std::string::npos || ParseCallNumber(text.substr(at + 1), &fault->call);
}

// Seconds: digits with an optional fraction, above 0 and at most a day.
bool ParseSeconds(const std::string& text, double* seconds) {
  // Twelve characters of digits and points stay far below the largest double, so std::stod cannot
  // throw for a value out of range.
  if (text.empty() || text.size() > 12) return false;
  std::size_t digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      // Letters and signs end here, so forms that std::stod would accept, such as 1e5, inf, nan or
      // 0x10, never reach it.
      return false;
    }
  }
  // A lone "." has no digit and would make std::stod throw. In 1.2.3 it would stop after 1.2
  // without complaint, hence the count of points. Both 5. and .5 pass.
  if (digits == 0 || points > 1) return false;
  const double value = std::stod(text);
  // Catches 0 and 0.0, which pass the character checks.
  if (!(value > 0) || value > 86400) return false;
  *seconds = value;
  return true;
}

// The ids start at 256, above the character codes, so none can be mistaken for the ':' and '?'
// that getopt_long returns for problems.
enum OptionId {
  kImage = 256,
  kVars,
  kInPlace,
  kOut,
  kBoots,
  kNvmeAtLoad,
  kNvmeLater,
  kNoLockProtocol,
  kFail,
  kTrace,
  kFormat,
  kTimeout,
  kHelp,
  kVersion,
};

// The null flag pointer in each entry makes getopt_long return the id instead of storing it. The
// entry of nulls at the end is required: it is how getopt_long finds the end of the table.
constexpr option kLongOptions[] = {
    {"image", required_argument, nullptr, kImage},
    {"vars", required_argument, nullptr, kVars},
    {"in-place", no_argument, nullptr, kInPlace},
    {"out", required_argument, nullptr, kOut},
    {"boots", required_argument, nullptr, kBoots},
    {"nvme-at-load", required_argument, nullptr, kNvmeAtLoad},
    {"nvme-later", required_argument, nullptr, kNvmeLater},
    {"no-lock-protocol", no_argument, nullptr, kNoLockProtocol},
    {"fail", required_argument, nullptr, kFail},
    {"trace", no_argument, nullptr, kTrace},
    {"format", required_argument, nullptr, kFormat},
    {"timeout", required_argument, nullptr, kTimeout},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// What the command line asks main to do. ParseOptions returns no value at all for a usage error.
enum class Request { Run, Help, Version };

// Usage problems are reported through *problem and end the program with
// status 2.
std::optional<Request> ParseOptions(int argc, char** argv, Options* options, std::string* problem) {
  // Keeps getopt_long from printing messages of its own; the text in *problem is the one the user
  // sees.
  opterr = 0;
  optind = 0;  // a full reset of getopt's state
  Request request = Request::Run;
  for (;;) {
    // Set afresh for each option, because getopt_long fills it only when it recognises a long
    // option. Left at -1 it gives an empty name rather than the name of the option before.
    int index = -1;
    // The leading ':' makes a missing value come back as ':' instead of '?', so the two problems
    // get different messages. No short options are defined.
    const int id = getopt_long(argc, argv, ":", kLongOptions, &index);
    if (id == -1) break;
    // The name comes from the table, so messages show the full option even when the user typed an
    // abbreviation such as --boo.
    const std::string name = index >= 0 ? std::string("--") + kLongOptions[index].name : "";
    // optarg is null for options that take no value, and a std::string must not be built from a
    // null pointer.
    const std::string value = optarg != nullptr ? optarg : "";
    unsigned long count = 0;
    switch (id) {
      case kImage:
        options->image = value;
        break;
      case kVars:
        options->vars = value;
        break;
      case kInPlace:
        options->in_place = true;
        break;
      case kOut:
        options->out = value;
        break;
      case kBoots:
      case kNvmeAtLoad:
      case kNvmeLater:
        // Zero controllers is a valid scenario, but a run needs at least one boot; that is the
        // only difference between the three counts.
        if (!ParseCount(value, id == kBoots ? 1 : 0, &count)) {
          *problem = name + " takes a number from " + (id == kBoots ? "1" : "0") + " to 1000000, not '" + value + "'";
          return std::nullopt;
        }
        if (id == kBoots) options->boots = count;
        // Narrowing to unsigned loses nothing, since ParseCount has capped the count at 1000000.
        if (id == kNvmeAtLoad) options->plan.nvme_at_load = static_cast<unsigned>(count);
        if (id == kNvmeLater) options->plan.nvme_later = static_cast<unsigned>(count);
        break;
      case kNoLockProtocol:
        options->plan.lock_protocol = false;
        break;
      case kFail: {
        FaultRequest fault;
        if (!ParseFault(value, &fault)) {
          *problem = "--fail takes SERVICE or SERVICE@CALL with CALL a number from 1, not '" + value + "'";
          return std::nullopt;
        }
        // Repeated --fail options add up, while for the other options that take a value the last
        // one given wins.
        options->faults.push_back(fault);
        break;
      }
      case kTrace:
        options->trace = true;
        break;
      case kFormat:
        if (value == "text") {
          options->format = Format::Text;
        } else if (value == "lines") {
          options->format = Format::Lines;
        } else if (value == "json") {
          options->format = Format::Json;
        } else {
          *problem = "--format takes text, lines or json, not '" + value + "'";
          return std::nullopt;
        }
        break;
      case kTimeout:
        if (!ParseSeconds(value, &options->timeout_seconds)) {
          *problem = "--timeout takes a number of seconds above 0 and at most 86400, not '" + value + "'";
          return std::nullopt;
        }
        break;
      case kHelp:
        request = Request::Help;
        break;
      case kVersion:
        // Help wins over version in either order: --help replaces an earlier --version, and this
        // test keeps --version from replacing an earlier --help.
        if (request == Request::Run) request = Request::Version;
        break;
      case ':':
        *problem = std::string(argv[optind - 1]) + " needs a value";
        return std::nullopt;
      default:
        *problem = "unknown option '" + std::string(argv[optind - 1]) + "'";
        return std::nullopt;
    }
  }
  // Help and version skip the checks below, so --help still works beside a stray argument or a bad
  // pair of options. A malformed option value has already been refused inside the loop.
  if (request != Request::Run) return request;
  // Whatever is left from optind on is not an option, and bootsim takes no plain arguments.
  if (optind < argc) {
    *problem = "unexpected argument '" + std::string(argv[optind]) + "'";
    return std::nullopt;
  }
  // Checked after the loop so that the order of the options on the command line does not matter.
  // SimulateBoots and the reports can then rely on at most one of the two being set.
  if (options->in_place && options->out) {
    *problem = "--in-place and --out exclude each other";
    return std::nullopt;
  }
  if ((options->in_place || options->out) && !options->vars) {
    *problem = std::string(options->in_place ? "--in-place" : "--out") + " needs --vars DIR";
    return std::nullopt;
  }
  return request;
}

// The store a platform fresh from the factory would boot with, but with the
// presence option set: a 3382-byte Setup, attributes 7, all zero but the
// option byte, which is 1.
host::VariableStore DefaultStore() {
  host::Variable setup;
  setup.name = SetupVariableName;
  setup.guid = SetupVariableGuid;
  // The three flags are 1, 2 and 4 and make up the 7 named above.
  setup.attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  // The data must get its size before the option byte is set, because indexing does not grow a
  // vector.
  setup.data.assign(SetupVariableSize, 0);
  setup.data[PresenceRequestOptionOffset] = 1;
  host::VariableStore store;
  store.Put(std::move(setup));
  return store;
}

// Every input is checked before the first boot, so that bad input leaves
// the store untouched.
bool CheckInputs(const Options& options, std::vector<std::uint8_t>* image_file, host::VariableStore* store) {
  std::string error;
  if (options.image) {
    if (!host::ReadFileBytes(*options.image, image_file, &error)) {
      std::cerr << "bootsim: " << error << "\n";
      return false;
    }
    // The loaded image is dropped at once: this call only tells whether the bytes can be loaded.
    // main hands the raw bytes to SimulateBoots.
    if (host::LoadedImage::Load(*image_file, &error) == nullptr) {
      std::cerr << "bootsim: " << *options.image << ": " << error << "\n";
      return false;
    }
  }
  if (options.vars) {
    std::vector<std::string> notes;
    const bool read = host::ReadStoreDirectory(*options.vars, store, &error, &notes);
    // Notes are printed whether or not the read succeeded, and before the error if there is one.
    for (const std::string& note : notes) std::cerr << "bootsim: note: " << note << "\n";
    // A store that is to be written back but could not be kept as it is
    // (a symlinked variable file, say) is refused before the first boot.
    if (!read || (options.in_place && !host::CheckStoreDirectoryWritable(*options.vars, &error))) {
      std::cerr << "bootsim: " << error << "\n";
      return false;
    }
  } else {
    *store = DefaultStore();
  }
  if (options.out) {
    std::error_code failure;
    // symlink_status does not follow a link. A symlink given as --out therefore counts as existing
    // and not as a directory, even if it points to one, and is refused below.
    const std::filesystem::file_status status = std::filesystem::symlink_status(*options.out, failure);
    std::filesystem::path parent = std::filesystem::path(*options.out).parent_path();
    // A bare name such as out has an empty parent path, which means the current directory.
    if (parent.empty()) parent = ".";
    // Only the last part of the path may be missing: with neither a nor a/b in place, --out a/b is
    // refused.
    if (!std::filesystem::exists(status) && !std::filesystem::is_directory(parent, failure)) {
      std::cerr << "bootsim: --out " << *options.out << ": " << parent.string() << " is not a directory\n";
      return false;
    }
    if (std::filesystem::exists(status)) {
      if (!std::filesystem::is_directory(status)) {
        std::cerr << "bootsim: --out " << *options.out << ": exists and is not a directory\n";
        return false;
      }
      // is_empty must run first, because it sets failure. A directory that cannot be read is
      // refused like one with content, but with the system's message.
      if (!std::filesystem::is_empty(*options.out, failure) || failure) {
        std::cerr << "bootsim: --out " << *options.out << ": "
                  << (failure ? failure.message() : std::string("exists and is not empty")) << "\n";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Runs in a fixed order: parse, answer help or version, check the inputs, then simulate. Nothing
// is simulated or reported unless CheckInputs has passed.
int main(int argc, char** argv) {
  Options options;
  std::string problem;
  const std::optional<Request> request = ParseOptions(argc, argv, &options, &problem);
  if (!request) {
    std::cerr << "bootsim: " << problem << "\n" << kSynopsis << "Try 'bootsim --help' for more.\n";
    return 2;
  }
  if (*request == Request::Help) {
    cli::Output(std::string(kSynopsis) + kUsage);
    return cli::ExitStatus("bootsim", 0);
  }
  if (*request == Request::Version) {
    cli::Output(cli::VersionLine("bootsim"));
    return cli::ExitStatus("bootsim", 0);
  }
  std::vector<std::uint8_t> image_file;
  host::VariableStore store;
  if (!CheckInputs(options, &image_file, &store)) return 1;
  const std::unique_ptr<bootsim::Report> report = bootsim::MakeReport(options.format);
  // The store is moved into the simulation and must not be used here afterwards.
  const int status = bootsim::SimulateBoots(options, image_file, std::move(store), *report);
  return cli::ExitStatus("bootsim", status);
}
