// Mutated images booted in the sandbox. Whatever the image does, the
// sandbox returns: a boot record, or a message saying what the image did;
// the fuzzing process itself never runs image code, never crashes and never
// hangs (each boot has a time limit of 2 seconds). Seeded with the driver
// image, so that most mutations still load and run.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/pe_loader.h"
#include "host/sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  std::string error;
  // Only images the loader accepts reach the sandbox; refusals are the
  // PE loader target's concern.
  if (host::LoadedImage::Load(file, &error) == nullptr) return 0;
  host::VariableStore store;
  host::Variable setup{u"Setup", EFI_GUID{0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}},
                       7, std::vector<std::uint8_t>(3382, 0)};
  setup.data[1738] = 1;
  store.Put(setup);
  const host::SandboxedBoot boot =
      host::RunImageBootSandboxed(file, store, host::BootPlan{}, [](host::Firmware&) {}, 2);
  if (!boot.ok) {
    fuzz::Check(!boot.error.empty(), "a failed sandboxed boot says why");
    return 0;
  }
  fuzz::Check(boot.record.outcome.entry_calls <= boot.record.calls.size(), "the record is consistent");
  return 0;
}
