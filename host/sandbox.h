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

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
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

// Boots images one after another in one sandboxed child, for callers that
// boot thousands of images (the fuzzing of images): a fork costs more than
// ten boots. Each image is still loaded and checked by the parent first,
// runs in the child under the seccomp filter and the time limit, and comes
// back with the messages RunImageBootSandboxed gives. What is weaker: the
// child goes on after a crash in a boot, and after a boot that ran out of
// time, which the parent interrupts (the handler reports it and jumps back
// to the child's loop, letting the boot's firmware go without its
// destructor), an image that damages the child's memory without ending
// its boot can change what later boots in the same child do, and the filter
// lets the child map executable memory (it loads each image itself). The
// child is replaced after a boot that ends any other way, after
// boots_per_child boots, and when it ends before answering (that boot is
// then run once more in a fresh child). The boot simulator does not use
// this.
//
// The children are not forked from the caller, whose fork grows with it (a
// fuzzing process copies page tables for its corpus, its tables and the
// sanitizer's shadow each time), but from a spawner: a small process forked
// once, when the worker is made, that forks each new child on request and
// hands back its pid and its socket end. The caller still talks to the
// child, times it and signals it by pid; the spawner reaps a child only
// when told, once the caller is done with it, so the pid is never reused
// under a signal. Make the worker early, while the process is small.
class SandboxWorker {
 public:
  explicit SandboxWorker(std::function<void(Firmware&)> prepare = {}, unsigned boots_per_child = 1000);
  ~SandboxWorker();
  SandboxWorker(const SandboxWorker&) = delete;
  SandboxWorker& operator=(const SandboxWorker&) = delete;

  SandboxedBoot Boot(std::span<const std::uint8_t> image_file, const VariableStore& store, const BootPlan& plan,
                     double timeout_seconds);
  // Children started so far.
  unsigned ChildrenStarted() const { return children_started_; }

 private:
  bool Start(std::string* error);
  void Stop();
  bool StartSpawner(std::string* error);
  void StopSpawner();
  // Asks the spawner for a new child: its pid and the socket to it.
  bool Spawn(std::string* error);
  void Signal(int signal) const;
  // Has the spawner wait for the child, which is ending, until the deadline
  // (then end it), and reap it: its status, or nothing when the spawner is
  // gone.
  std::optional<int> EndChild(double deadline);

  std::function<void(Firmware&)> prepare_;
  unsigned boots_per_child_;
  unsigned boots_ = 0;
  unsigned children_started_ = 0;
  pid_t child_ = -1;
  int socket_ = -1;
  int pidfd_ = -1;  // the child's, for its signals
  pid_t spawner_ = -1;
  int spawner_socket_ = -1;
};

}  // namespace host
