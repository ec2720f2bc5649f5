// One boot of an untrusted image, in a child process.
//
// The child loads the image (each section with its own protection, nothing
// writable and executable), builds the firmware stand-in with the store,
// checks every pointer the image passes against the image's own memory, its
// stack and the pool blocks handed to it (host/guest_memory.h), installs a
// seccomp filter that allows only the system calls the stand-in needs, and
// runs the boot. What the boot produced (its outcome, the call log, the
// store afterwards, the locks) comes back over a pipe; the parent alone
// writes anything to disk. A crash, an illegal instruction, an exit, a
// forbidden system call or a hang inside the image ends the child and is
// reported as bad input: "the image crashed with SIGILL at .text+0x1234",
// "the image did not return within 10 s".
//
// The result is itself untrusted (the image shares the child with the
// stand-in and could write to the pipe): it is parsed with every length
// checked, and is never more than what a driver could have done through the
// services anyway.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/firmware.h"
#include "host/variable_store.h"

namespace host {

// What one boot left behind, as the boot simulator reports it.
struct BootRecord {
  BootOutcome outcome;
  std::vector<ServiceCall> calls;
  // The store after the boot; volatile variables are still in it.
  VariableStore store;
  // NAME-GUID of each variable whose lock was granted in the boot.
  std::set<std::string> locked;
  unsigned call_counts[ServiceCount] = {};

  bool LockRequested(const Variable& variable) const {
    return locked.count(VariableFileName(variable.name, variable.guid)) != 0;
  }
};

// Collects the record of a boot that ran on this firmware, which started
// from the store before (whose variables count for the locks as well).
BootRecord RecordOfBoot(const Firmware& firmware, const BootOutcome& outcome, const VariableStore& before);

struct SandboxedBoot {
  bool ok = false;
  std::string error;  // when not ok: what the image did
  BootRecord record;
};

// Runs one boot of the image (a file the loader accepts) on a fresh firmware
// holding the store; prepare is called on that firmware in the child before
// the boot (to arm injected faults).
SandboxedBoot RunImageBootSandboxed(std::span<const std::uint8_t> image_file, const VariableStore& store,
                                    const BootPlan& plan, const std::function<void(Firmware&)>& prepare,
                                    double timeout_seconds);

}  // namespace host
