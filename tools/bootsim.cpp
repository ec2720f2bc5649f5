// bootsim: simulates boots of a platform that loads the NVMe presence
// driver, and tells each boot's story on stdout: what the entry point
// returned, whether it left a notification, how often that ran, and the
// variable store afterwards.
//
//   bootsim [--image FILE] [--vars DIR] [--boots K] [--nvme-at-load N]
//           [--nvme-later M] [--no-lock-protocol] [--fail SERVICE[@CALL]]... [--trace]
//
// Exit status: 0 the simulation ran; 1 bad input (store, variable file or
// image), with the store untouched; 2 usage error.
#include <climits>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/nvme_presence.h"
#include "host/boot.h"
#include "host/firmware.h"
#include "host/pe_loader.h"
#include "host/sandbox.h"
#include "host/store_write.h"
#include "host/variable_store.h"

namespace {

constexpr const char* kUsage =
    "usage: bootsim [--image FILE] [--vars DIR] [--boots K] [--nvme-at-load N]\n"
    "               [--nvme-later M] [--no-lock-protocol] [--fail SERVICE[@CALL]]... [--trace]\n"
    "               [--timeout S]\n"
    "  --image FILE        start this PE32+ image instead of the driver linked into bootsim\n"
    "  --vars DIR          variable store directory (efivarfs layout), written back after each boot;\n"
    "                      without it, a built-in Setup variable with the presence option set\n"
    "  --boots K           boots to simulate (1 to 1000000, default 1)\n"
    "  --nvme-at-load N    NVMe pass-thru handles present when the driver starts (default 0)\n"
    "  --nvme-later M      pass-thru instances installed after it, one at a time (default 1)\n"
    "  --no-lock-protocol  the platform has no variable-lock protocol\n"
    "  --fail SERVICE[@CALL]  SERVICE fails on its CALL-th call in the run, or on every call;\n"
    "                      SERVICE is one of LocateHandleBuffer, HandleProtocol, AllocatePool,\n"
    "                      FreePool, LocateProtocol, CreateEvent, RegisterProtocolNotify,\n"
    "                      CloseEvent, GetVariable, SetVariable, RequestLock\n"
    "  --trace             print every firmware call the driver makes\n"
    "  --timeout S         seconds an image may take for one boot (default 10)\n";

constexpr unsigned long kMaxCount = 1000000;

struct FaultRequest {
  host::Service service;
  unsigned long call;  // 0: every call
};

struct Options {
  std::optional<std::string> image;
  std::optional<std::string> vars;
  unsigned long boots = 1;
  host::BootPlan plan;
  std::vector<FaultRequest> faults;
  bool trace = false;
  unsigned long timeout = 10;  // seconds an image may take for one boot
};

bool ParseCount(const std::string& text, unsigned long minimum, unsigned long* value) {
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
  if (text.empty()) return false;
  unsigned long result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const unsigned long digit = static_cast<unsigned long>(c - '0');
    result = result > (ULONG_MAX - digit) / 10 ? ULONG_MAX : result * 10 + digit;
  }
  if (result == 0) return false;
  *value = result;
  return true;
}

bool ParseFault(const std::string& text, FaultRequest* fault) {
  const std::size_t at = text.find('@');
  if (!host::ServiceFromName(text.substr(0, at), &fault->service)) return false;
  fault->call = 0;
  return at == std::string::npos || ParseCallNumber(text.substr(at + 1), &fault->call);
}

// Usage problems are reported here and end the program with status 2.
std::optional<Options> ParseOptions(int argc, char** argv, std::string* problem) {
  Options options;
  for (int index = 1; index < argc; ++index) {
    const std::string option = argv[index];
    auto value = [&](std::string* text) {
      if (index + 1 >= argc) {
        *problem = option + " needs a value";
        return false;
      }
      *text = argv[++index];
      return true;
    };
    std::string text;
    unsigned long count = 0;
    if (option == "--image") {
      if (!value(&text)) return std::nullopt;
      options.image = text;
    } else if (option == "--vars") {
      if (!value(&text)) return std::nullopt;
      options.vars = text;
    } else if (option == "--boots" || option == "--nvme-at-load" || option == "--nvme-later") {
      if (!value(&text)) return std::nullopt;
      if (!ParseCount(text, option == "--boots" ? 1 : 0, &count)) {
        *problem = option + " takes a number from " + (option == "--boots" ? "1" : "0") + " to 1000000, not '" +
                   text + "'";
        return std::nullopt;
      }
      if (option == "--boots") options.boots = count;
      if (option == "--nvme-at-load") options.plan.nvme_at_load = static_cast<unsigned>(count);
      if (option == "--nvme-later") options.plan.nvme_later = static_cast<unsigned>(count);
    } else if (option == "--no-lock-protocol") {
      options.plan.lock_protocol = false;
    } else if (option == "--fail") {
      if (!value(&text)) return std::nullopt;
      FaultRequest fault;
      if (!ParseFault(text, &fault)) {
        *problem = "--fail takes SERVICE or SERVICE@CALL with CALL a number from 1, not '" + text + "'";
        return std::nullopt;
      }
      options.faults.push_back(fault);
    } else if (option == "--timeout") {
      if (!value(&text)) return std::nullopt;
      if (!ParseCount(text, 1, &count) || count > 86400) {
        *problem = "--timeout takes a number of seconds from 1 to 86400, not '" + text + "'";
        return std::nullopt;
      }
      options.timeout = count;
    } else if (option == "--trace") {
      options.trace = true;
    } else {
      *problem = "unknown option '" + option + "'";
      return std::nullopt;
    }
  }
  return options;
}

// The store a platform fresh from the factory would boot with, but with the
// presence option set: a 3382-byte Setup, attributes 7, all zero but the
// option byte, which is 1.
host::VariableStore DefaultStore() {
  host::Variable setup;
  setup.name = SetupVariableName;
  setup.guid = SetupVariableGuid;
  setup.attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  setup.data.assign(SetupVariableSize, 0);
  setup.data[PresenceRequestOptionOffset] = 1;
  host::VariableStore store;
  store.Put(std::move(setup));
  return store;
}

std::string HexText(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::string VariableLine(const host::Variable& variable, bool locked) {
  char attributes[16];
  std::snprintf(attributes, sizeof attributes, "0x%X", variable.attributes);
  return "var " + host::VariableFileName(variable.name, variable.guid) + " attrs=" + attributes +
         " size=" + std::to_string(variable.data.size()) + " locked=" + (locked ? "yes" : "no") +
         " data=" + HexText(variable.data);
}

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  const std::optional<Options> parsed = ParseOptions(argc, argv, &problem);
  if (!parsed) {
    std::cerr << "bootsim: " << problem << "\n" << kUsage;
    return 2;
  }
  const Options& options = *parsed;

  // Every input is checked before the first boot, so that bad input leaves
  // the store untouched.
  std::vector<std::uint8_t> image_file;
  if (options.image) {
    std::string error;
    if (!host::ReadFileBytes(*options.image, &image_file, &error)) {
      std::cerr << "bootsim: " << error << "\n";
      return 1;
    }
    if (host::LoadedImage::Load(image_file, &error) == nullptr) {
      std::cerr << "bootsim: " << *options.image << ": " << error << "\n";
      return 1;
    }
  }
  host::VariableStore store;
  if (options.vars) {
    std::string error;
    std::vector<std::string> notes;
    const bool read = host::ReadStoreDirectory(*options.vars, &store, &error, &notes);
    for (const std::string& note : notes) std::cerr << "bootsim: note: " << note << "\n";
    // A store that could not be written back as it is is refused before the
    // first boot.
    if (!read || !host::CheckStoreDirectoryWritable(*options.vars, &error)) {
      std::cerr << "bootsim: " << error << "\n";
      return 1;
    }
  } else {
    store = DefaultStore();
  }

  // Fault call numbers count over the whole run; each boot has a fresh
  // firmware, so each is told the faults still ahead of it.
  unsigned long calls_so_far[host::ServiceCount] = {};
  for (unsigned long boot = 1; boot <= options.boots; ++boot) {
    const auto prepare = [&](host::Firmware& firmware) {
      for (const FaultRequest& fault : options.faults) {
        const unsigned long done = calls_so_far[static_cast<std::size_t>(fault.service)];
        if (fault.call == 0) {
          firmware.FailOn(fault.service);
        } else if (fault.call > done && fault.call - done <= UINT_MAX) {
          // A call further ahead than one boot's counter reaches is not in
          // this boot.
          firmware.FailOn(fault.service, static_cast<unsigned>(fault.call - done));
        }
      }
    };
    // The linked driver runs here; an image is untrusted code and runs in a
    // sandboxed child, which hands back what its boot left.
    host::BootRecord record;
    if (options.image) {
      host::SandboxedBoot sandboxed =
          host::RunImageBootSandboxed(image_file, store, options.plan, prepare, options.timeout);
      if (!sandboxed.ok) {
        std::cerr << "bootsim: " << *options.image << ": " << sandboxed.error << "\n";
        return 1;
      }
      record = std::move(sandboxed.record);
    } else {
      host::Firmware firmware;
      firmware.Variables() = store;
      prepare(firmware);
      const host::BootOutcome outcome = host::RunBoot(firmware, DriverEntry, options.plan);
      record = host::RecordOfBoot(firmware, outcome);
    }

    const host::BootOutcome& outcome = record.outcome;
    std::vector<std::string> lines;
    {
      const std::string prefix = "boot " + std::to_string(boot) + ": ";
      // The entry point's calls, what it returned and left behind, then the
      // calls of the notifications that ran while controllers arrived.
      const auto& calls = record.calls;
      auto trace = [&](std::size_t from, std::size_t to) {
        for (std::size_t index = from; options.trace && index < to; ++index) {
          lines.push_back(host::TraceLine(calls[index]));
        }
      };
      trace(0, outcome.entry_calls);
      lines.push_back(prefix + "entry returned " + host::StatusText(outcome.entry_status));
      lines.push_back(prefix + (outcome.notification_registered ? "notification registered" : "no notification"));
      trace(outcome.entry_calls, calls.size());
      lines.push_back(prefix + "notification ran " + std::to_string(outcome.notifications_run) + " times");

      // The reset at the end of the boot: volatile variables are gone.
      record.store.DropVolatile();
      for (const host::Variable* variable : record.store.All()) {
        lines.push_back(VariableLine(*variable, record.LockRequested(*variable)));
      }
      lines.push_back(prefix + "pool blocks outstanding " + std::to_string(outcome.pool_blocks_outstanding));

      for (std::size_t index = 0; index < host::ServiceCount; ++index) {
        calls_so_far[index] += record.call_counts[index];
      }
      store = record.store;
    }

    for (const std::string& line : lines) std::cout << line << "\n";
    std::cout.flush();
    if (options.vars) {
      const host::StoreWriteResult written = host::WriteStoreDirectory(*options.vars, store);
      for (const std::string& note : written.notes) std::cerr << "bootsim: note: " << note << "\n";
      if (!written.written) {
        std::cerr << "bootsim: " << written.error << "\n";
        return 1;
      }
    }
  }
  return 0;
}
