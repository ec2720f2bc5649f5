#include "host/pe_loader.h"

#include "host/file_io.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace host {

namespace {

// Offsets and values of the PE32+ format.
constexpr std::size_t kDosHeaderSize = 0x40;
constexpr std::size_t kNewHeaderOffsetField = 0x3C;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kOptionalHeaderFixedSize = 112;  // up to NumberOfRvaAndSizes
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint16_t kRelocationsStripped = 0x0001;
constexpr std::uint16_t kExecutableImage = 0x0002;
constexpr std::uint32_t kSectionContainsCode = 0x00000020;
constexpr std::uint32_t kSectionExecutable = 0x20000000;
constexpr std::uint32_t kSectionReadable = 0x40000000;
constexpr std::uint32_t kSectionWritable = 0x80000000;
constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kBaseRelocationDirectory = 5;
constexpr std::uint32_t kMaxDataDirectories = 16;
constexpr std::uint16_t kMaxSections = 96;
constexpr std::uint64_t kMaxImageSize = 64ull << 20;  // far above any driver
constexpr unsigned kRelocationAbsolute = 0;
constexpr unsigned kRelocationDir64 = 10;

std::uint16_t Read16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }
std::uint32_t Read32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
std::uint64_t Read64(const std::uint8_t* bytes) {
  return static_cast<std::uint64_t>(Read32(bytes)) | static_cast<std::uint64_t>(Read32(bytes + 4)) << 32;
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

struct Section {
  std::string name;
  std::uint32_t virtual_address;
  std::uint32_t virtual_size;  // bytes the section occupies in the image
  std::uint32_t raw_offset;
  std::uint32_t raw_size;      // bytes copied from the file
  std::uint32_t characteristics;
};

struct Layout {
  std::uint64_t image_base = 0;
  std::uint32_t size_of_image = 0;
  std::uint32_t size_of_headers = 0;
  std::uint32_t entry_point = 0;
  std::uint16_t subsystem = 0;
  std::uint32_t relocation_rva = 0;
  std::uint32_t relocation_size = 0;
  std::vector<Section> sections;
};

// Every check on the file's own bytes. Reads only inside the file.
bool CheckHeaders(std::span<const std::uint8_t> file, Layout* layout, std::string* error) {
  const std::uint8_t* bytes = file.data();
  const std::uint64_t size = file.size();
  if (size < kDosHeaderSize) {
    *error = "truncated: " + std::to_string(size) + " bytes, shorter than a DOS header";
    return false;
  }
  if (bytes[0] != 'M' || bytes[1] != 'Z') {
    *error = "not a PE image: no MZ signature";
    return false;
  }
  const std::uint64_t pe = Read32(bytes + kNewHeaderOffsetField);
  if (pe + 4 + kFileHeaderSize > size) {
    *error = "truncated: the PE header at " + Hex(pe) + " lies past the end of the file";
    return false;
  }
  if (std::memcmp(bytes + pe, "PE\0\0", 4) != 0) {
    *error = "not a PE image: no PE signature at " + Hex(pe);
    return false;
  }
  const std::uint8_t* file_header = bytes + pe + 4;
  const std::uint16_t machine = Read16(file_header);
  const std::uint16_t section_count = Read16(file_header + 2);
  const std::uint16_t optional_size = Read16(file_header + 16);
  const std::uint16_t characteristics = Read16(file_header + 18);
  if (machine != kMachineX64) {
    *error = "machine " + Hex(machine) + " is not x86-64 (0x8664)";
    return false;
  }
  if ((characteristics & kExecutableImage) == 0) {
    *error = "not an executable image";
    return false;
  }
  if ((characteristics & kRelocationsStripped) != 0) {
    *error = "base relocations stripped: the image cannot be moved";
    return false;
  }
  const std::uint64_t optional = pe + 4 + kFileHeaderSize;
  if (optional + 2 > size) {
    *error = "truncated: no optional header";
    return false;
  }
  const std::uint16_t magic = Read16(bytes + optional);
  if (magic != kPe32PlusMagic) {
    *error = "optional header magic " + Hex(magic) + " is not PE32+ (0x20B)";
    return false;
  }
  if (optional_size < kOptionalHeaderFixedSize) {
    *error = "optional header of " + std::to_string(optional_size) + " bytes is too small for PE32+";
    return false;
  }
  if (optional + optional_size > size) {
    *error = "truncated: the optional header runs past the end of the file";
    return false;
  }
  const std::uint8_t* header = bytes + optional;
  layout->entry_point = Read32(header + 16);
  layout->image_base = Read64(header + 24);
  layout->size_of_image = Read32(header + 56);
  layout->size_of_headers = Read32(header + 60);
  layout->subsystem = Read16(header + 68);
  const std::uint32_t section_alignment = Read32(header + 32);
  const std::uint32_t file_alignment = Read32(header + 36);
  const std::uint32_t directory_count = Read32(header + 108);
  if (layout->subsystem < 10 || layout->subsystem > 12) {
    *error = "subsystem " + std::to_string(layout->subsystem) + " is not an EFI subsystem (10, 11 or 12)";
    return false;
  }
  // Sections are placed at multiples of SectionAlignment and their data at
  // multiples of FileAlignment, both powers of two; a header that says
  // otherwise describes no image a firmware would load.
  const auto power_of_two = [](std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
  if (!power_of_two(file_alignment) || !power_of_two(section_alignment) || section_alignment < file_alignment) {
    *error = "SectionAlignment " + Hex(section_alignment) + " and FileAlignment " + Hex(file_alignment) +
             " are not powers of two with the section alignment the larger";
    return false;
  }
  if (layout->size_of_image == 0 || layout->size_of_image > kMaxImageSize) {
    *error = "SizeOfImage " + Hex(layout->size_of_image) + " is not a sane image size";
    return false;
  }
  if (layout->size_of_headers > size || layout->size_of_headers > layout->size_of_image) {
    *error = "SizeOfHeaders " + Hex(layout->size_of_headers) + " lies outside the file or the image";
    return false;
  }
  if (directory_count > kMaxDataDirectories ||
      kOptionalHeaderFixedSize + 8ull * directory_count > optional_size) {
    *error = std::to_string(directory_count) + " data directories do not fit the optional header";
    return false;
  }
  const std::uint8_t* directories = header + kOptionalHeaderFixedSize;
  if (directory_count > kImportDirectory && Read32(directories + 8 * kImportDirectory + 4) != 0) {
    *error = "the image imports functions, which nothing resolves in firmware";
    return false;
  }
  if (directory_count > kBaseRelocationDirectory) {
    layout->relocation_rva = Read32(directories + 8 * kBaseRelocationDirectory);
    layout->relocation_size = Read32(directories + 8 * kBaseRelocationDirectory + 4);
  }

  if (section_count == 0 || section_count > kMaxSections) {
    *error = std::to_string(section_count) + " sections";
    return false;
  }
  const std::uint64_t table = optional + optional_size;
  const std::uint64_t table_end = table + kSectionHeaderSize * section_count;
  if (table_end > size || table_end > layout->size_of_headers) {
    *error = "truncated: the section table runs past the headers or the file";
    return false;
  }
  for (std::uint16_t index = 0; index < section_count; ++index) {
    const std::uint8_t* entry = bytes + table + kSectionHeaderSize * index;
    char name[9] = {};
    std::memcpy(name, entry, 8);
    const std::uint32_t virtual_size = Read32(entry + 8);
    const std::uint32_t virtual_address = Read32(entry + 12);
    const std::uint32_t raw_size = Read32(entry + 16);
    const std::uint32_t raw_offset = Read32(entry + 20);
    Section section{name, virtual_address, virtual_size, raw_offset, raw_size, Read32(entry + 36)};
    // A section without a virtual size is as large as its raw data; the raw
    // data beyond the virtual size is file padding and is not copied.
    if (section.virtual_size == 0) section.virtual_size = raw_size;
    if (section.raw_size > section.virtual_size) section.raw_size = section.virtual_size;
    if (raw_size != 0 && static_cast<std::uint64_t>(raw_offset) + raw_size > size) {
      *error = "section " + std::string(name) + " has data past the end of the file (truncated?)";
      return false;
    }
    if (virtual_address < layout->size_of_headers ||
        static_cast<std::uint64_t>(virtual_address) + section.virtual_size > layout->size_of_image) {
      *error = "section " + std::string(name) + " lies outside the image";
      return false;
    }
    if ((section.characteristics & kSectionWritable) != 0 &&
        (section.characteristics & (kSectionExecutable | kSectionContainsCode)) != 0) {
      *error = "section " + std::string(name) + " is both writable and executable";
      return false;
    }
    if (virtual_address % section_alignment != 0 || (raw_size != 0 && raw_offset % file_alignment != 0)) {
      *error = "section " + std::string(name) + " is not aligned as the headers say";
      return false;
    }
    // Sections follow each other in ascending order without overlapping.
    if (!layout->sections.empty()) {
      const Section& previous = layout->sections.back();
      if (virtual_address < static_cast<std::uint64_t>(previous.virtual_address) + previous.virtual_size) {
        *error = "section " + std::string(name) + " overlaps the section before it";
        return false;
      }
    }
    layout->sections.push_back(section);
  }

  bool entry_in_code = false;
  for (const Section& section : layout->sections) {
    if ((section.characteristics & (kSectionContainsCode | kSectionExecutable)) != 0 &&
        layout->entry_point >= section.virtual_address &&
        layout->entry_point < static_cast<std::uint64_t>(section.virtual_address) + section.virtual_size) {
      entry_in_code = true;
    }
  }
  if (!entry_in_code) {
    *error = "entry point " + Hex(layout->entry_point) + " is not inside a code section";
    return false;
  }
  if (layout->relocation_size != 0 &&
      static_cast<std::uint64_t>(layout->relocation_rva) + layout->relocation_size > layout->size_of_image) {
    *error = "the base relocation directory lies outside the image";
    return false;
  }
  return true;
}

// Walks the relocation blocks of the mapped image. With apply false only
// checks them; with apply true adds delta to every DIR64 target.
bool WalkRelocations(std::uint8_t* image, const Layout& layout, std::uint64_t delta, bool apply, std::string* error) {
  std::uint64_t offset = 0;
  const std::uint8_t* directory = image + layout.relocation_rva;
  while (offset < layout.relocation_size) {
    if (offset + 8 > layout.relocation_size) {
      *error = "relocation block at " + Hex(offset) + " is cut off by the end of its directory";
      return false;
    }
    const std::uint32_t page = Read32(directory + offset);
    const std::uint32_t block_size = Read32(directory + offset + 4);
    if (block_size < 8 || block_size % 2 != 0 || offset + block_size > layout.relocation_size) {
      *error = "relocation block at " + Hex(offset) + " has size " + Hex(block_size) +
               ", which does not fit its directory";
      return false;
    }
    for (std::uint64_t entry = offset + 8; entry < offset + block_size; entry += 2) {
      const std::uint16_t value = Read16(directory + entry);
      const unsigned type = value >> 12;
      const std::uint64_t target = static_cast<std::uint64_t>(page) + (value & 0xFFF);
      if (type == kRelocationAbsolute) continue;
      if (type != kRelocationDir64) {
        *error = "relocation type " + std::to_string(type) + " at " + Hex(target) + " is not supported";
        return false;
      }
      if (target + 8 > layout.size_of_image) {
        *error = "relocation at " + Hex(target) + " lies outside the image";
        return false;
      }
      if (apply) {
        std::uint64_t word;
        std::memcpy(&word, image + target, sizeof word);
        word += delta;
        std::memcpy(image + target, &word, sizeof word);
      }
    }
    offset += block_size;
  }
  return true;
}

// The protection of each page of the image: the union of what the sections
// on it need (code read-execute, writable data read-write, the rest
// read-only), the headers read-only. A page that two sections would need
// both writable and executable is refused: nothing of the image is ever
// writable and executable at once.
bool PageProtections(const Layout& layout, std::size_t page, std::size_t pages, std::vector<int>* protections,
                     std::string* error) {
  protections->assign(pages, PROT_NONE);
  const auto mark = [&](std::uint64_t start, std::uint64_t size, int protection) {
    if (size == 0) return;
    for (std::uint64_t index = start / page; index <= (start + size - 1) / page && index < pages; ++index) {
      (*protections)[index] |= protection;
    }
  };
  mark(0, layout.size_of_headers, PROT_READ);
  for (const Section& section : layout.sections) {
    int protection = PROT_READ;
    if ((section.characteristics & (kSectionExecutable | kSectionContainsCode)) != 0) protection |= PROT_EXEC;
    if ((section.characteristics & kSectionWritable) != 0) protection |= PROT_WRITE;
    if ((section.characteristics & (kSectionReadable | kSectionWritable | kSectionExecutable | kSectionContainsCode)) ==
        0) {
      protection = PROT_READ;
    }
    mark(section.virtual_address, section.virtual_size, protection);
  }
  for (std::size_t index = 0; index < pages; ++index) {
    if (((*protections)[index] & (PROT_WRITE | PROT_EXEC)) == (PROT_WRITE | PROT_EXEC)) {
      *error = "a writable and an executable section share the page at " + Hex(index * page) +
               ", which would make it both writable and executable";
      return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<LoadedImage> LoadedImage::Load(std::span<const std::uint8_t> file, std::string* error) {
  Layout layout;
  if (!CheckHeaders(file, &layout, error)) return nullptr;

  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t mapped_size = (layout.size_of_image + page - 1) / page * page;
  std::vector<int> protections;
  if (!PageProtections(layout, page, mapped_size / page, &protections, error)) return nullptr;

  // An image without relocation data runs only where it was linked: its
  // absolute addresses cannot be fixed up anywhere else.
  const bool fixed = layout.relocation_size == 0;
  if (fixed && (layout.image_base % page != 0 || layout.image_base == 0 ||
                layout.image_base > UINTPTR_MAX - mapped_size)) {
    *error = "the image has no relocation data and its preferred base " + Hex(layout.image_base) +
             " is not an address it can be loaded at";
    return nullptr;
  }
  void* mapping = mmap(fixed ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(layout.image_base)) : nullptr,
                       mapped_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (fixed ? MAP_FIXED_NOREPLACE : 0),
                       -1, 0);
  if (mapping == MAP_FAILED ||
      (fixed && reinterpret_cast<std::uintptr_t>(mapping) != static_cast<std::uintptr_t>(layout.image_base))) {
    if (mapping != MAP_FAILED) munmap(mapping, mapped_size);
    *error = fixed ? "the image has no relocation data and its preferred base " + Hex(layout.image_base) +
                         " is not free to load it at"
                   : "cannot map " + std::to_string(mapped_size) + " bytes for the image";
    return nullptr;
  }
  std::unique_ptr<LoadedImage> image(new LoadedImage());
  image->base_ = static_cast<std::uint8_t*>(mapping);
  image->size_ = layout.size_of_image;
  image->mapped_size_ = mapped_size;
  image->subsystem_ = layout.subsystem;
  image->headers_size_ = layout.size_of_headers;
  for (const Section& section : layout.sections) {
    image->sections_.push_back({section.name, section.virtual_address, section.virtual_size,
                                (section.characteristics & kSectionWritable) != 0,
                                (section.characteristics & (kSectionExecutable | kSectionContainsCode)) != 0});
  }

  // The anonymous mapping is zero filled, which gives every section its
  // uninitialised tail.
  std::memcpy(image->base_, file.data(), layout.size_of_headers);
  for (const Section& section : layout.sections) {
    if (section.raw_size != 0) {
      std::memcpy(image->base_ + section.virtual_address, file.data() + section.raw_offset, section.raw_size);
    }
  }
  const std::uint64_t delta = reinterpret_cast<std::uintptr_t>(image->base_) - layout.image_base;
  if (!WalkRelocations(image->base_, layout, delta, false, error)) return nullptr;
  WalkRelocations(image->base_, layout, delta, true, error);

  // Relocated: now each page gets its own protection, and a page no section
  // covers none at all.
  for (std::size_t index = 0; index < protections.size(); ++index) {
    if (mprotect(image->base_ + index * page, page, protections[index]) != 0) {
      *error = "cannot set the protection of the image's page at " + Hex(index * page);
      return nullptr;
    }
  }
  image->entry_ = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(image->base_ + layout.entry_point);
  return image;
}

std::string LoadedImage::Describe(std::uintptr_t address) const {
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(base_);
  if (address < base || address - base >= size_) return Hex(address);
  const std::uintptr_t offset = address - base;
  for (const SectionInfo& section : sections_) {
    if (offset >= section.rva && offset - section.rva < section.size) {
      return (section.name.empty() ? std::string("section") : section.name) + "+" + Hex(offset - section.rva);
    }
  }
  return "image+" + Hex(offset);
}

std::unique_ptr<LoadedImage> LoadedImage::LoadFile(const std::string& path, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes, error)) return nullptr;
  std::unique_ptr<LoadedImage> image = Load(bytes, error);
  if (image == nullptr) *error = path + ": " + *error;
  return image;
}

LoadedImage::~LoadedImage() {
  if (base_ != nullptr) munmap(base_, mapped_size_);
}

}  // namespace host
