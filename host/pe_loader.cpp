#include "host/pe_loader.h"

#include "host/file_io.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace host {

namespace {

// The structures of the PE/COFF format that the loader reads, as the offsets
// of their fields from the start of each structure. All fields are
// little-endian and need not be aligned in the file.
namespace dos_header {
constexpr std::size_t kMagic = 0x00;            // "MZ"
constexpr std::size_t kNewHeaderOffset = 0x3C;  // e_lfanew: file offset of the PE signature
constexpr std::size_t kSize = 0x40;
}  // namespace dos_header

constexpr std::size_t kPeSignatureSize = 4;  // "PE\0\0", followed by the file header

namespace file_header {
constexpr std::size_t kMachine = 0;
constexpr std::size_t kNumberOfSections = 2;
constexpr std::size_t kSizeOfOptionalHeader = 16;
constexpr std::size_t kCharacteristics = 18;
constexpr std::size_t kSize = 20;
constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr std::uint16_t kRelocationsStripped = 0x0001;
constexpr std::uint16_t kExecutableImage = 0x0002;
}  // namespace file_header

// The PE32+ optional header up to its data directories.
namespace optional_header {
constexpr std::size_t kMagic = 0;
constexpr std::size_t kAddressOfEntryPoint = 16;
constexpr std::size_t kImageBase = 24;
constexpr std::size_t kSectionAlignment = 32;
constexpr std::size_t kFileAlignment = 36;
constexpr std::size_t kSizeOfImage = 56;
constexpr std::size_t kSizeOfHeaders = 60;
constexpr std::size_t kSubsystem = 68;
constexpr std::size_t kNumberOfRvaAndSizes = 108;
constexpr std::size_t kDataDirectories = 112;  // the size of the fixed part
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// The two subsystems of a driver; an EFI application (10) is not one.
constexpr std::uint16_t kBootServiceDriverSubsystem = 11;
constexpr std::uint16_t kRuntimeDriverSubsystem = 12;
}  // namespace optional_header

namespace data_directory {
constexpr std::size_t kVirtualAddress = 0;
constexpr std::size_t kSize = 4;
constexpr std::size_t kEntrySize = 8;
constexpr std::uint32_t kImportTable = 1;
constexpr std::uint32_t kBaseRelocationTable = 5;
constexpr std::uint32_t kMaxEntries = 16;
}  // namespace data_directory

namespace section_header {
constexpr std::size_t kName = 0;
constexpr std::size_t kNameSize = 8;
constexpr std::size_t kVirtualSize = 8;
constexpr std::size_t kVirtualAddress = 12;
constexpr std::size_t kSizeOfRawData = 16;
constexpr std::size_t kPointerToRawData = 20;
constexpr std::size_t kCharacteristics = 36;
constexpr std::size_t kSize = 40;
constexpr std::uint32_t kContainsCode = 0x00000020;
constexpr std::uint32_t kExecutable = 0x20000000;
constexpr std::uint32_t kWritable = 0x80000000;
}  // namespace section_header

// A base-relocation block: the page RVA, the block size, then 16-bit
// entries of a 4-bit type and a 12-bit offset in the page.
namespace relocation_block {
constexpr std::size_t kPageRva = 0;
constexpr std::size_t kBlockSize = 4;
constexpr std::size_t kEntries = 8;
constexpr std::size_t kEntrySize = 2;
constexpr unsigned kAbsolute = 0;
constexpr unsigned kDir64 = 10;
}  // namespace relocation_block

// Limits of this loader, far above any driver.
constexpr std::uint16_t kMaxSections = 96;
constexpr std::uint64_t kMaxImageSize = 64ull << 20;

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
  std::uint32_t raw_size;  // bytes copied from the file
  std::uint32_t characteristics;
};

// What the checks found, for mapping and relocating the image.
struct Layout {
  std::uint64_t image_base = 0;
  std::uint32_t size_of_image = 0;
  std::uint32_t size_of_headers = 0;
  std::uint32_t entry_point = 0;
  std::uint16_t subsystem = 0;
  std::uint32_t section_alignment = 0;
  std::uint32_t file_alignment = 0;
  std::uint32_t relocation_rva = 0;
  std::uint32_t relocation_size = 0;
  std::vector<Section> sections;
};

// The file header's fields that the loader uses.
struct FileHeader {
  std::uint16_t machine;
  std::uint16_t section_count;
  std::uint16_t optional_header_size;
  std::uint16_t characteristics;
};

// The DOS header and the PE signature it points at; *pe is the file offset
// of the signature, with the file header inside the file after it.
bool FindPeHeader(std::span<const std::uint8_t> file, std::uint64_t* pe, std::string* error) {
  const std::uint8_t* bytes = file.data();
  const std::uint64_t size = file.size();
  if (size < dos_header::kSize) {
    *error = "truncated: " + std::to_string(size) + " bytes, shorter than a DOS header";
    return false;
  }
  if (bytes[dos_header::kMagic] != 'M' || bytes[dos_header::kMagic + 1] != 'Z') {
    *error = "not a PE image: no MZ signature";
    return false;
  }
  *pe = Read32(bytes + dos_header::kNewHeaderOffset);
  if (*pe + kPeSignatureSize + file_header::kSize > size) {
    *error = "truncated: the PE header at " + Hex(*pe) + " lies past the end of the file";
    return false;
  }
  if (std::memcmp(bytes + *pe, "PE\0\0", kPeSignatureSize) != 0) {
    *error = "not a PE image: no PE signature at " + Hex(*pe);
    return false;
  }
  return true;
}

// An x86-64 executable whose base relocations are kept.
bool CheckFileHeader(const std::uint8_t* header, FileHeader* result, std::string* error) {
  *result =
      FileHeader{Read16(header + file_header::kMachine), Read16(header + file_header::kNumberOfSections),
                 Read16(header + file_header::kSizeOfOptionalHeader), Read16(header + file_header::kCharacteristics)};
  if (result->machine != file_header::kMachineX64) {
    *error = "machine " + Hex(result->machine) + " is not x86-64 (0x8664)";
    return false;
  }
  if ((result->characteristics & file_header::kExecutableImage) == 0) {
    *error = "not an executable image";
    return false;
  }
  if ((result->characteristics & file_header::kRelocationsStripped) != 0) {
    *error = "base relocations stripped: the image cannot be moved";
    return false;
  }
  return true;
}

// A PE32+ optional header of the declared size inside the file, for an EFI
// subsystem, with sane alignments and sizes.
bool CheckOptionalHeader(std::span<const std::uint8_t> file, std::uint64_t offset, std::uint16_t declared_size,
                         Layout* layout, std::string* error) {
  const std::uint64_t size = file.size();
  if (offset + 2 > size) {
    *error = "truncated: no optional header";
    return false;
  }
  const std::uint8_t* header = file.data() + offset;
  const std::uint16_t magic = Read16(header + optional_header::kMagic);
  if (magic != optional_header::kPe32PlusMagic) {
    *error = "optional header magic " + Hex(magic) + " is not PE32+ (0x20B)";
    return false;
  }
  if (declared_size < optional_header::kDataDirectories) {
    *error = "optional header of " + std::to_string(declared_size) + " bytes is too small for PE32+";
    return false;
  }
  if (offset + declared_size > size) {
    *error = "truncated: the optional header runs past the end of the file";
    return false;
  }
  layout->entry_point = Read32(header + optional_header::kAddressOfEntryPoint);
  layout->image_base = Read64(header + optional_header::kImageBase);
  layout->size_of_image = Read32(header + optional_header::kSizeOfImage);
  layout->size_of_headers = Read32(header + optional_header::kSizeOfHeaders);
  layout->subsystem = Read16(header + optional_header::kSubsystem);
  layout->section_alignment = Read32(header + optional_header::kSectionAlignment);
  layout->file_alignment = Read32(header + optional_header::kFileAlignment);
  if (layout->subsystem != optional_header::kBootServiceDriverSubsystem &&
      layout->subsystem != optional_header::kRuntimeDriverSubsystem) {
    *error = "subsystem " + std::to_string(layout->subsystem) +
             " is not an EFI driver (11 boot-service driver or 12 runtime driver)";
    return false;
  }
  // Sections are placed at multiples of SectionAlignment and their data at
  // multiples of FileAlignment, both powers of two; a header that says
  // otherwise describes no image a firmware would load.
  const auto power_of_two = [](std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
  if (!power_of_two(layout->file_alignment) || !power_of_two(layout->section_alignment) ||
      layout->section_alignment < layout->file_alignment) {
    *error = "SectionAlignment " + Hex(layout->section_alignment) + " and FileAlignment " +
             Hex(layout->file_alignment) + " are not powers of two with the section alignment the larger";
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
  return true;
}

// The data directories at the end of the optional header: no imports, and
// where the base relocations are.
bool CheckDataDirectories(const std::uint8_t* header, std::uint16_t header_size, Layout* layout, std::string* error) {
  const std::uint32_t count = Read32(header + optional_header::kNumberOfRvaAndSizes);
  if (count > data_directory::kMaxEntries ||
      optional_header::kDataDirectories + std::uint64_t{data_directory::kEntrySize} * count > header_size) {
    *error = std::to_string(count) + " data directories do not fit the optional header";
    return false;
  }
  const auto entry = [&](std::uint32_t index) {
    return header + optional_header::kDataDirectories + data_directory::kEntrySize * index;
  };
  if (count > data_directory::kImportTable &&
      Read32(entry(data_directory::kImportTable) + data_directory::kSize) != 0) {
    *error = "the image imports functions, which nothing resolves in firmware";
    return false;
  }
  if (count > data_directory::kBaseRelocationTable) {
    layout->relocation_rva = Read32(entry(data_directory::kBaseRelocationTable) + data_directory::kVirtualAddress);
    layout->relocation_size = Read32(entry(data_directory::kBaseRelocationTable) + data_directory::kSize);
  }
  return true;
}

// One section header: its data inside the file, its place inside the image
// and after the headers, aligned, and after the section before it.
bool CheckSection(std::span<const std::uint8_t> file, const std::uint8_t* entry, Layout* layout, std::string* error) {
  char name[section_header::kNameSize + 1] = {};
  std::memcpy(name, entry + section_header::kName, section_header::kNameSize);
  const std::uint32_t virtual_size = Read32(entry + section_header::kVirtualSize);
  const std::uint32_t virtual_address = Read32(entry + section_header::kVirtualAddress);
  const std::uint32_t raw_size = Read32(entry + section_header::kSizeOfRawData);
  const std::uint32_t raw_offset = Read32(entry + section_header::kPointerToRawData);
  Section section{name,       virtual_address, virtual_size,
                  raw_offset, raw_size,        Read32(entry + section_header::kCharacteristics)};
  // A section without a virtual size is as large as its raw data; the raw
  // data beyond the virtual size is file padding and is not copied.
  if (section.virtual_size == 0) section.virtual_size = raw_size;
  if (section.raw_size > section.virtual_size) section.raw_size = section.virtual_size;
  if (raw_size != 0 && static_cast<std::uint64_t>(raw_offset) + raw_size > file.size()) {
    *error = "section " + std::string(name) + " has data past the end of the file (truncated?)";
    return false;
  }
  if (virtual_address < layout->size_of_headers ||
      static_cast<std::uint64_t>(virtual_address) + section.virtual_size > layout->size_of_image) {
    *error = "section " + std::string(name) + " lies outside the image";
    return false;
  }
  if ((section.characteristics & section_header::kWritable) != 0 &&
      (section.characteristics & (section_header::kExecutable | section_header::kContainsCode)) != 0) {
    *error = "section " + std::string(name) + " is both writable and executable";
    return false;
  }
  if (virtual_address % layout->section_alignment != 0 || (raw_size != 0 && raw_offset % layout->file_alignment != 0)) {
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
  return true;
}

// The section table, right after the optional header and inside both the
// file and the headers, and every section in it.
bool CheckSectionTable(std::span<const std::uint8_t> file, std::uint64_t table, std::uint16_t count, Layout* layout,
                       std::string* error) {
  if (count == 0 || count > kMaxSections) {
    *error = std::to_string(count) + " sections";
    return false;
  }
  const std::uint64_t table_end = table + section_header::kSize * count;
  if (table_end > file.size() || table_end > layout->size_of_headers) {
    *error = "truncated: the section table runs past the headers or the file";
    return false;
  }
  for (std::uint16_t index = 0; index < count; ++index) {
    if (!CheckSection(file, file.data() + table + section_header::kSize * index, layout, error)) return false;
  }
  return true;
}

// The entry point inside a code section and the relocation directory inside
// the image.
bool CheckEntryAndRelocations(const Layout& layout, std::string* error) {
  bool entry_in_code = false;
  for (const Section& section : layout.sections) {
    if ((section.characteristics & (section_header::kContainsCode | section_header::kExecutable)) != 0 &&
        layout.entry_point >= section.virtual_address &&
        layout.entry_point < static_cast<std::uint64_t>(section.virtual_address) + section.virtual_size) {
      entry_in_code = true;
    }
  }
  if (!entry_in_code) {
    *error = "entry point " + Hex(layout.entry_point) + " is not inside a code section";
    return false;
  }
  if (layout.relocation_size != 0 &&
      static_cast<std::uint64_t>(layout.relocation_rva) + layout.relocation_size > layout.size_of_image) {
    *error = "the base relocation directory lies outside the image";
    return false;
  }
  return true;
}

// Every check on the file's own bytes, in file order. Reads only inside the
// file: each step reads what the steps before it have found inside.
bool CheckHeaders(std::span<const std::uint8_t> file, Layout* layout, std::string* error) {
  std::uint64_t pe = 0;
  if (!FindPeHeader(file, &pe, error)) return false;
  const std::uint64_t file_header_offset = pe + kPeSignatureSize;
  FileHeader header{};
  if (!CheckFileHeader(file.data() + file_header_offset, &header, error)) return false;
  const std::uint64_t optional = file_header_offset + file_header::kSize;
  if (!CheckOptionalHeader(file, optional, header.optional_header_size, layout, error)) return false;
  if (!CheckDataDirectories(file.data() + optional, header.optional_header_size, layout, error)) return false;
  if (!CheckSectionTable(file, optional + header.optional_header_size, header.section_count, layout, error)) {
    return false;
  }
  return CheckEntryAndRelocations(*layout, error);
}

// Walks the relocation blocks of the mapped image. With apply false only
// checks them; with apply true adds delta to every DIR64 target.
bool WalkRelocations(std::uint8_t* image, const Layout& layout, std::uint64_t delta, bool apply, std::string* error) {
  std::uint64_t offset = 0;
  const std::uint8_t* directory = image + layout.relocation_rva;
  while (offset < layout.relocation_size) {
    if (offset + relocation_block::kEntries > layout.relocation_size) {
      *error = "relocation block at " + Hex(offset) + " is cut off by the end of its directory";
      return false;
    }
    const std::uint32_t page = Read32(directory + offset + relocation_block::kPageRva);
    const std::uint32_t block_size = Read32(directory + offset + relocation_block::kBlockSize);
    if (block_size < relocation_block::kEntries || block_size % relocation_block::kEntrySize != 0 ||
        offset + block_size > layout.relocation_size) {
      *error =
          "relocation block at " + Hex(offset) + " has size " + Hex(block_size) + ", which does not fit its directory";
      return false;
    }
    for (std::uint64_t entry = offset + relocation_block::kEntries; entry < offset + block_size;
         entry += relocation_block::kEntrySize) {
      const std::uint16_t value = Read16(directory + entry);
      const unsigned type = value >> 12;
      const std::uint64_t target = static_cast<std::uint64_t>(page) + (value & 0xFFF);
      if (type == relocation_block::kAbsolute) continue;
      if (type != relocation_block::kDir64) {
        *error = "relocation type " + std::to_string(type) + " at " + Hex(target) + " is not supported";
        return false;
      }
      if (target + sizeof(std::uint64_t) > layout.size_of_image) {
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
// read-only), the headers read-only, a page no section covers none. A page
// that two sections would need both writable and executable is refused:
// nothing of the image is ever writable and executable at once.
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
    if ((section.characteristics & (section_header::kExecutable | section_header::kContainsCode)) != 0) {
      protection |= PROT_EXEC;
    }
    if ((section.characteristics & section_header::kWritable) != 0) protection |= PROT_WRITE;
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

// Maps SizeOfImage bytes, read-write until relocated, and copies the headers
// and every section's data to their places. The anonymous mapping is zero
// filled, which gives every section its uninitialised tail. An image without
// relocation data runs only where it was linked: it is mapped at its
// preferred base or not at all. Null when nothing could be mapped.
std::uint8_t* MapImage(std::span<const std::uint8_t> file, const Layout& layout, std::size_t* mapped_size,
                       std::string* error) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  *mapped_size = (layout.size_of_image + page - 1) / page * page;
  const bool fixed = layout.relocation_size == 0;
  if (fixed &&
      (layout.image_base % page != 0 || layout.image_base == 0 || layout.image_base > UINTPTR_MAX - *mapped_size)) {
    *error = "the image has no relocation data and its preferred base " + Hex(layout.image_base) +
             " is not an address it can be loaded at";
    return nullptr;
  }
  void* wanted = fixed ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(layout.image_base)) : nullptr;
  void* mapping = mmap(wanted, *mapped_size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | (fixed ? MAP_FIXED_NOREPLACE : 0), -1, 0);
  if (mapping != MAP_FAILED && fixed && mapping != wanted) {
    munmap(mapping, *mapped_size);  // a kernel without MAP_FIXED_NOREPLACE placed it elsewhere
    mapping = MAP_FAILED;
  }
  if (mapping == MAP_FAILED) {
    *error = fixed ? "the image has no relocation data and its preferred base " + Hex(layout.image_base) +
                         " is not free to load it at"
                   : "cannot map " + std::to_string(*mapped_size) + " bytes for the image";
    return nullptr;
  }
  std::uint8_t* base = static_cast<std::uint8_t*>(mapping);
  std::memcpy(base, file.data(), layout.size_of_headers);
  for (const Section& section : layout.sections) {
    if (section.raw_size != 0) {
      std::memcpy(base + section.virtual_address, file.data() + section.raw_offset, section.raw_size);
    }
  }
  return base;
}

// Moves the mapped image from its preferred base to where it lies: every
// relocation block is checked before any fix-up is applied, so that a bad
// block leaves no half-relocated image.
bool RelocateImage(std::uint8_t* base, const Layout& layout, std::string* error) {
  const std::uint64_t delta = reinterpret_cast<std::uintptr_t>(base) - layout.image_base;
  if (!WalkRelocations(base, layout, delta, false, error)) return false;
  WalkRelocations(base, layout, delta, true, error);
  return true;
}

}  // namespace

std::unique_ptr<LoadedImage> LoadedImage::Load(std::span<const std::uint8_t> file, std::string* error) {
  Layout layout;
  if (!CheckHeaders(file, &layout, error)) return nullptr;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<int> protections;
  if (!PageProtections(layout, page, (layout.size_of_image + page - 1) / page, &protections, error)) return nullptr;
  std::size_t mapped_size = 0;
  std::uint8_t* base = MapImage(file, layout, &mapped_size, error);
  if (base == nullptr) return nullptr;
  std::unique_ptr<LoadedImage> image(new LoadedImage());
  image->base_ = base;
  image->size_ = layout.size_of_image;
  image->mapped_size_ = mapped_size;
  image->subsystem_ = layout.subsystem;
  image->headers_size_ = layout.size_of_headers;
  for (const Section& section : layout.sections) {
    image->sections_.push_back(
        {section.name, section.virtual_address, section.virtual_size,
         (section.characteristics & section_header::kWritable) != 0,
         (section.characteristics & (section_header::kExecutable | section_header::kContainsCode)) != 0});
  }
  if (!RelocateImage(image->base_, layout, error)) return nullptr;
  // Relocated: now each page gets its own protection.
  for (std::size_t index = 0; index < protections.size(); ++index) {
    if (mprotect(image->base_ + index * page, page, protections[index]) != 0) {
      *error = "cannot set the protection of the image's page at " + Hex(index * page);
      return nullptr;
    }
  }
  image->entry_ = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(image->base_ + layout.entry_point);
  return image;
}

std::unique_ptr<LoadedImage> LoadedImage::LoadFile(const std::string& path, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes, error)) return nullptr;
  std::unique_ptr<LoadedImage> image = Load(bytes, error);
  if (image == nullptr) *error = path + ": " + *error;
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

LoadedImage::~LoadedImage() {
  if (base_ != nullptr) munmap(base_, mapped_size_);
}

}  // namespace host
