// Mutated images booted in the sandbox. Whatever the image does, the
// sandbox returns: a boot record, or a message saying what the image did;
// the fuzzing process itself never runs image code, never crashes and never
// hangs (each boot has a time limit of 2 seconds). Seeded with the driver
// image, so that most mutations still load and run.
//
// Each input costs a fork, and a fork copies the page tables of everything
// the fuzzing process has touched: AddressSanitizer's default quarantine of
// freed blocks (256 MiB) made the process four times larger than it needs to
// be and the fork as many times slower, so this target keeps a small one.
// The rate stays bound by the process per input (a few hundred a second).
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/sandbox.h"

extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  // A file the loader refuses comes back as a failed boot with the loader's
  // message, before any process is started.
  host::VariableStore store;
  host::Variable setup{u"Setup", EFI_GUID{0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}},
                       7, std::vector<std::uint8_t>(3382, 0)};
  setup.data[1738] = 1;
  store.Put(setup);
  const host::SandboxedBoot boot = host::RunImageBootSandboxed(
      file, store, host::BootPlan{}, [](host::Firmware&) {}, 2);
  if (!boot.ok) {
    fuzz::Check(!boot.error.empty(), "a failed sandboxed boot says why");
    return 0;
  }
  fuzz::Check(boot.record.outcome.entry_calls <= boot.record.calls.size(), "the record is consistent");
  return 0;
}
