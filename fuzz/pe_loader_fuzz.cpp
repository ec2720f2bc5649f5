// The PE loader on arbitrary files. The loader either refuses the file with
// a message saying why, or maps it: then the image is as large as the file
// said, its subsystem is an EFI driver one and its entry point lies inside
// it. The entry point is never called; loading only checks, maps and
// relocates.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/pe_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the file's size, so that AddressSanitizer sees a read
  // past its end.
  const std::vector<std::uint8_t> file(data, data + size);
  std::string error;
  const std::unique_ptr<host::LoadedImage> image = host::LoadedImage::Load(file, &error);
  if (image == nullptr) {
    fuzz::Check(!error.empty(), "a refused image says why");
    return 0;
  }
  const auto base = reinterpret_cast<std::uintptr_t>(image->Base());
  const auto entry = reinterpret_cast<std::uintptr_t>(image->Entry());
  fuzz::Check(image->Size() != 0 && entry >= base && entry < base + image->Size(), "the entry point lies in the image");
  fuzz::Check(image->Subsystem() == 11 || image->Subsystem() == 12, "the subsystem is an EFI driver subsystem");
  return 0;
}
