// Loads a PE32+ EFI image on the host so that its entry point can be called
// with the firmware stand-in's system table.
//
// Everything in the file is checked before anything is mapped: the DOS and PE
// signatures, machine x86-64, the PE32+ optional header, an EFI driver
// subsystem (11 boot-service or 12 runtime driver), headers and every section
// inside the file and the image, a sane SizeOfImage, no imports (nothing
// resolves them in firmware), the entry point inside a code section, and every
// base-relocation block inside its directory with every fix-up inside the
// image; an image without relocation data is loaded only at its preferred
// base. Once relocated, each section is mapped with its own protection (code
// read-execute, writable data read-write, the rest read-only), never
// writable and executable. A file that fails any check is refused with a
// message saying which; it is never run.
#pragma once

#include "host/file_io.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "uefi/services.h"

namespace host {

class LoadedImage {
 public:
  // Checks the file's bytes and maps them, relocated to wherever the mapping
  // lands. Null with *error set when the image is refused.
  static std::unique_ptr<LoadedImage> Load(std::span<const std::uint8_t> file, std::string* error);
  // The same for a file on disk; the message names the file.
  static std::unique_ptr<LoadedImage> LoadFile(const std::string& path, std::string* error);

  ~LoadedImage();
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;

  EFI_IMAGE_ENTRY_POINT Entry() const { return entry_; }
  std::uint8_t* Base() const { return base_; }
  std::size_t Size() const { return size_; }
  std::uint16_t Subsystem() const { return subsystem_; }
  std::size_t HeadersSize() const { return headers_size_; }

  struct SectionInfo {
    std::string name;
    std::uint32_t rva;
    std::uint32_t size;
    bool writable;
    bool executable;
  };
  const std::vector<SectionInfo>& Sections() const { return sections_; }
  // An address as ".text+0x1234" when it lies in a section of the image,
  // "image+0x..." in its headers or gaps, else the plain address.
  std::string Describe(std::uintptr_t address) const;

 private:
  LoadedImage() = default;

  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_size_ = 0;
  EFI_IMAGE_ENTRY_POINT entry_ = nullptr;
  std::uint16_t subsystem_ = 0;
  std::vector<SectionInfo> sections_;
  std::size_t headers_size_ = 0;
};

}  // namespace host
