// bootsim's run: the options it was given, the boots it simulates, and the
// facts each boot leaves for the reports (text, lines, JSON) to tell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/firmware.h"
#include "host/variable_store.h"

namespace bootsim {

enum class Format { Text, Lines, Json };

struct FaultRequest {
  host::Service service;
  unsigned long call;  // 0: every call
};

struct Options {
  std::optional<std::string> image;
  std::optional<std::string> vars;
  bool in_place = false;           // write the store back to --vars after each boot
  std::optional<std::string> out;  // write the store to this directory after the last boot
  unsigned long boots = 1;
  host::BootPlan plan;
  std::vector<FaultRequest> faults;
  bool trace = false;
  Format format = Format::Text;
  // The time limit of an image's run, in seconds; handed on to whatever runs
  // the image.
  double timeout_seconds = 10;
};

// How one variable fared in a boot: before is the variable at the start of
// the boot, after the one left once volatile variables are dropped.
enum class Change { Created, Changed, Deleted, Unchanged };
struct VariableChange {
  const host::Variable* before = nullptr;
  const host::Variable* after = nullptr;
  bool locked = false;
  Change change = Change::Unchanged;
  // The variable as it is listed: after, or before for a deleted one.
  const host::Variable& Shown() const { return after != nullptr ? *after : *before; }
};

struct BootRecord {
  unsigned long number = 0;
  host::BootOutcome outcome;
  std::vector<host::ServiceCall> calls;  // in call order; the first outcome.entry_calls are the entry point's
  host::VariableStore before;
  host::VariableStore after;
  std::vector<std::string> locked;  // NAME-GUID of every variable of before or after locked in this boot
  // Every variable of before and after, sorted by name then GUID.
  std::vector<VariableChange> Changes() const;
};

struct FailureOutcome {
  FaultRequest request;
  bool fired = false;
  unsigned long calls = 0;  // calls of the service in the whole run
};

// Receives the run as it happens, so that a long run is told boot by boot
// rather than held in memory.
class Report {
 public:
  virtual ~Report() = default;
  virtual void Begin(const Options&) {}
  virtual void Boot(const Options& options, const BootRecord& boot) = 0;
  virtual void End(const Options&, const std::vector<FailureOutcome>&) {}
};

// The store written to a directory. Every write of a store goes through
// here, so that how a store is written is decided in one place.
bool SaveStore(const std::string& directory, const host::VariableStore& store, std::string* error);

// Simulates the boots: each starts from the store the one before left,
// tells the report, and, with --in-place, is written back; with --out the
// store is written after the last boot. image_file is the checked image
// (empty for the linked driver). Returns the exit status: 0, or 1 after a
// message on stderr.
int SimulateBoots(const Options& options, const std::vector<std::uint8_t>& image_file, host::VariableStore store,
                  Report& report);

}  // namespace bootsim
