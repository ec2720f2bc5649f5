// Mutated images booted in the sandbox. Whatever the image does, the
// sandbox returns: a boot record, or a message saying what the image did;
// the fuzzing process itself never runs image code, never crashes and never
// hangs. Seeded with the driver image, so that most mutations still load
// and run.
//
// The images boot one after another in one sandboxed child (a
// host::SandboxWorker), which lives on through crashes and interrupted
// hangs: a fork of this process costs more than ten boots (the kernel
// copies its page tables and tears them down again), so a child per image
// held the target to a few hundred images a second. bootsim still starts a
// child per boot. A boot of the driver takes a few tenths of a millisecond
// here, and one or two mutated images in a hundred spin: the time limit of
// 2 ms is what each of those costs (a boot that a loaded machine delays
// past it is reported as a hang, which the checks below accept as well).
// The worker is made at initialisation, before libFuzzer reads the corpus,
// so that its spawner, which forks every child that replaces one, is a copy
// of a small process; a small quarantine keeps this process small too.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/sandbox.h"

extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }

namespace {

host::SandboxWorker& Worker() {
  static host::SandboxWorker worker;
  return worker;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Worker();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  // A file the loader refuses comes back as a failed boot with the loader's
  // message, before any process is started.
  host::VariableStore store;
  host::Variable setup{u"Setup", EFI_GUID{0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}},
                       7, std::vector<std::uint8_t>(3382, 0)};
  setup.data[1738] = 1;
  store.Put(setup);
  const host::SandboxedBoot boot = Worker().Boot(file, store, host::BootPlan{}, 0.002);
  if (!boot.ok) {
    fuzz::Check(!boot.error.empty(), "a failed sandboxed boot says why");
    return 0;
  }
  fuzz::Check(boot.record.outcome.entry_calls <= boot.record.calls.size(), "the record is consistent");
  return 0;
}
