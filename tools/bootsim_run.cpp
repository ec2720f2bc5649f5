#include "tools/bootsim_run.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <tuple>

#include "driver/nvme_presence.h"
#include "host/pe_loader.h"
#include "host/sandbox.h"
#include "host/store_write.h"

namespace bootsim {

namespace {

// The order of the listings: by name, then by the GUID's text.
bool ListedBefore(const host::Variable& left, const host::Variable& right) {
  return std::forward_as_tuple(left.name, host::GuidText(left.guid)) <
         std::forward_as_tuple(right.name, host::GuidText(right.guid));
}

bool Same(const host::Variable& left, const host::Variable& right) {
  return left.attributes == right.attributes && left.data == right.data;
}

}  // namespace

std::vector<VariableChange> BootRecord::Changes() const {
  const std::vector<const host::Variable*> old_variables = before.All();
  const std::vector<const host::Variable*> new_variables = after.All();
  const std::set<std::string> locks(locked.begin(), locked.end());
  std::vector<VariableChange> changes;
  std::size_t old_index = 0, new_index = 0;
  while (old_index < old_variables.size() || new_index < new_variables.size()) {
    VariableChange change;
    const bool take_old =
        new_index == new_variables.size() ||
        (old_index < old_variables.size() && !ListedBefore(*new_variables[new_index], *old_variables[old_index]));
    const bool take_new =
        old_index == old_variables.size() ||
        (new_index < new_variables.size() && !ListedBefore(*old_variables[old_index], *new_variables[new_index]));
    if (take_old) change.before = old_variables[old_index++];
    if (take_new) change.after = new_variables[new_index++];
    if (change.before == nullptr) {
      change.change = Change::Created;
    } else if (change.after == nullptr) {
      change.change = Change::Deleted;
    } else {
      change.change = Same(*change.before, *change.after) ? Change::Unchanged : Change::Changed;
    }
    const host::Variable& shown = change.Shown();
    change.locked = locks.count(host::VariableFileName(shown.name, shown.guid)) != 0;
    changes.push_back(change);
  }
  return changes;
}

bool SaveStore(const std::string& directory, const host::VariableStore& store, std::string* error) {
  // All or nothing: the directory holds the whole old store or the whole
  // new one (host/store_write.h).
  const host::StoreWriteResult written = host::WriteStoreDirectory(directory, store);
  for (const std::string& note : written.notes) std::cerr << "bootsim: note: " << note << "\n";
  if (!written.written) *error = written.error;
  return written.written;
}

int SimulateBoots(const Options& options, const std::vector<std::uint8_t>& image_file, host::VariableStore store,
                  Report& report) {
  report.Begin(options);
  // Fault call numbers count over the whole run; each boot has a fresh
  // firmware, so each is told the faults still ahead of it.
  unsigned long calls_so_far[host::ServiceCount] = {};
  for (unsigned long boot = 1; boot <= options.boots; ++boot) {
    BootRecord record;
    record.number = boot;
    record.before = store;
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
    // The linked driver runs here; an image is untrusted code and boots in
    // a sandboxed child, which hands back what the boot left.
    host::BootRecord booted;
    if (options.image) {
      host::SandboxedBoot sandboxed =
          host::RunImageBootSandboxed(image_file, store, options.plan, prepare, options.timeout_seconds);
      if (!sandboxed.ok) {
        std::cerr << "bootsim: " << *options.image << ": " << sandboxed.error << "\n";
        return 1;
      }
      booted = std::move(sandboxed.record);
    } else {
      host::Firmware firmware;
      firmware.Variables() = store;
      prepare(firmware);
      const host::BootOutcome outcome = host::RunBoot(firmware, DriverEntry, options.plan);
      booted = host::RecordOfBoot(firmware, outcome, store);
    }
    record.outcome = booted.outcome;
    record.calls = std::move(booted.calls);
    // The reset at the end of the boot: volatile variables are gone.
    booted.store.DropVolatile();
    record.after = std::move(booted.store);
    for (const host::VariableStore* side : {&record.before, &record.after}) {
      for (const host::Variable* variable : side->All()) {
        if (booted.LockRequested(*variable)) {
          record.locked.push_back(host::VariableFileName(variable->name, variable->guid));
        }
      }
    }
    for (std::size_t index = 0; index < host::ServiceCount; ++index) calls_so_far[index] += booted.call_counts[index];
    store = record.after;

    report.Boot(options, record);
    std::fflush(stdout);
    if (options.in_place) {
      std::string error;
      if (!SaveStore(*options.vars, store, &error)) {
        std::cerr << "bootsim: " << error << "\n";
        return 1;
      }
    }
  }

  if (options.out) {
    // The writer creates a missing directory with its content in one rename.
    std::string error;
    if (!SaveStore(*options.out, store, &error)) {
      std::cerr << "bootsim: " << error << "\n";
      return 1;
    }
  }

  std::vector<FailureOutcome> failures;
  for (const FaultRequest& fault : options.faults) {
    const unsigned long calls = calls_so_far[static_cast<std::size_t>(fault.service)];
    failures.push_back(FailureOutcome{fault, fault.call == 0 ? calls > 0 : calls >= fault.call, calls});
  }
  report.End(options, failures);
  return 0;
}

}  // namespace bootsim
