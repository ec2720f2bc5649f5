// The PE loader: a small image crafted here loads, is relocated and runs;
// every kind of malformed or truncated file is refused with a message that
// says why, and none is run.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <cstdint>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/pe_loader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Layout of the crafted image.
constexpr std::size_t kPeOffset = 0x40;
// The signature "PE\0\0" takes 4 bytes, so the file header is at 0x44, the 20 bytes after it end
// at 0x58, and the section table starts at 0x58 + 0xF0 = 0x148. Two 40-byte entries end at 0x198,
// inside the 0x200 bytes of headers.
constexpr std::size_t kFileHeader = kPeOffset + 4;
constexpr std::size_t kOptionalHeader = kFileHeader + 20;
constexpr std::size_t kOptionalHeaderSize = 112 + 16 * 8;
constexpr std::size_t kSectionTable = kOptionalHeader + kOptionalHeaderSize;
constexpr std::size_t kTextSection = kSectionTable;
constexpr std::size_t kRelocSection = kSectionTable + 40;
constexpr std::size_t kDirectories = kOptionalHeader + 112;
constexpr std::uint64_t kImageBase = 0x140000000;
constexpr std::uint32_t kTextRva = 0x1000;
constexpr std::uint32_t kRelocRva = 0x2000;
// File offsets and image addresses differ: a byte of .text at file offset 0x200 + n is loaded at
// RVA 0x1000 + n. The Raw constants index the file's bytes, the Rva ones go into header fields.
constexpr std::size_t kTextRaw = 0x200;
constexpr std::size_t kRelocRaw = 0x400;
constexpr std::size_t kFileSize = 0x600;

// Stores the value low byte first, whatever the host's order. The vector's operator[] checks no
// bounds, so the field must already lie inside bytes.
void Put16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int index = 0; index < 4; ++index) bytes[offset + index] = static_cast<std::uint8_t>(value >> (8 * index));
}
// The low half goes first: 0x140000000 is stored as the words 0x40000000 and 1.
void Put64(Bytes& bytes, std::size_t offset, std::uint64_t value) {
  Put32(bytes, offset, static_cast<std::uint32_t>(value));
  Put32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

// Fills one 40-byte section table entry. The name is copied without its NUL into a field of 8
// bytes, so it may have at most 8 characters; the rest of the field, and the entry's fields not
// set here, keep the zeros the image started with.
void PutSection(Bytes& bytes, std::size_t entry, const char* name, std::uint32_t virtual_size, std::uint32_t rva,
                std::uint32_t raw_size, std::uint32_t raw_offset, std::uint32_t characteristics) {
  std::memcpy(&bytes[entry], name, std::strlen(name));
  Put32(bytes, entry + 8, virtual_size);
  Put32(bytes, entry + 12, rva);
  Put32(bytes, entry + 16, raw_size);
  Put32(bytes, entry + 20, raw_offset);
  Put32(bytes, entry + 36, characteristics);
}

// A boot-service driver whose entry point returns the 64-bit word stored at
// .text+0x10, which holds the absolute address of the entry point itself: a
// DIR64 fix-up that the loader must apply.
Bytes CraftedImage() {
  // Starting from zeros leaves each field not set below at 0, among them the import directory,
  // which the loader refuses when it has a size.
  Bytes bytes(kFileSize, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put32(bytes, 0x3C, kPeOffset);
  std::memcpy(&bytes[kPeOffset], "PE\0\0", 4);
  Put16(bytes, kFileHeader, 0x8664);
  Put16(bytes, kFileHeader + 2, 2);
  Put16(bytes, kFileHeader + 16, kOptionalHeaderSize);
  Put16(bytes, kFileHeader + 18, 0x0022);  // executable, large-address aware
  Put16(bytes, kOptionalHeader, 0x20B);
  Put32(bytes, kOptionalHeader + 16, kTextRva);
  Put64(bytes, kOptionalHeader + 24, kImageBase);
  Put32(bytes, kOptionalHeader + 32, 0x1000);
  Put32(bytes, kOptionalHeader + 36, 0x200);
  // One page of headers, one for .text at 0x1000 and one for .reloc at 0x2000 make 0x3000.
  Put32(bytes, kOptionalHeader + 56, 0x3000);
  Put32(bytes, kOptionalHeader + 60, 0x200);
  Put16(bytes, kOptionalHeader + 68, 11);
  // This count must agree with the 16 * 8 bytes that kOptionalHeaderSize keeps for the
  // directories.
  Put32(bytes, kOptionalHeader + 108, 16);
  // Entry 5 of the data directories is the base relocation table: its RVA, then its size in bytes.
  Put32(bytes, kDirectories + 8 * 5, kRelocRva);
  Put32(bytes, kDirectories + 8 * 5 + 4, 12);
  PutSection(bytes, kTextSection, ".text", 0x18, kTextRva, 0x200, kTextRaw, 0x60000020);
  PutSection(bytes, kRelocSection, ".reloc", 12, kRelocRva, 0x200, kRelocRaw, 0x42000040);
  // mov rax, [rip + 9]; ret; then the word at +0x10.
  const std::uint8_t code[] = {0x48, 0x8B, 0x05, 0x09, 0x00, 0x00, 0x00, 0xC3};
  // The mov is 7 bytes long and rip already points past it, so it reads the word at .text + 7 + 9
  // = .text+0x10.
  std::memcpy(&bytes[kTextRaw], code, sizeof code);
  // The word holds the entry point's address as linked, 0x140001000. Relocation has to add the
  // distance between the real base and kImageBase.
  Put64(bytes, kTextRaw + 0x10, kImageBase + kTextRva);
  // A relocation block is the RVA of its page, its own size, then 16-bit entries: 8 + 2 * 2 = 12
  // bytes. An entry has its type in the top 4 bits and the offset in the page in the low 12, so
  // 0xA010 is type 10 at 0x010.
  Put32(bytes, kRelocRaw, kTextRva);
  Put32(bytes, kRelocRaw + 4, 12);
  Put16(bytes, kRelocRaw + 8, 0xA010);   // DIR64 at .text+0x10
  Put16(bytes, kRelocRaw + 10, 0x0000);  // padding
  return bytes;
}

TEST(PeLoader, CraftedImageIsRelocatedAndRuns) {
  std::string error;
  auto image = host::LoadedImage::Load(CraftedImage(), &error);
  ASSERT_NE(image, nullptr) << error;
  EXPECT_EQ(image->Subsystem(), 11);
  // At the linked base the stored word would be right without any fix-up, and the next check would
  // prove nothing about relocation.
  EXPECT_NE(reinterpret_cast<std::uintptr_t>(image->Base()), kImageBase);
  // The crafted code reads neither argument, so null pointers will do.
  const EFI_STATUS returned = image->Entry()(nullptr, nullptr);
  EXPECT_EQ(returned, reinterpret_cast<std::uintptr_t>(image->Base()) + kTextRva);
}

// Only loads the driver; its entry point is not called, so no system table is needed.
TEST(PeLoader, BuiltDriverImageLoads) {
  std::string error;
  auto image = host::LoadedImage::LoadFile(NVME_IMAGE_PATH, &error);
  ASSERT_NE(image, nullptr) << error;
  EXPECT_EQ(image->Subsystem(), 11);
}

// One way to spoil a valid image. The change edits the bytes in place, and message_part must occur
// in the refusal, so an image refused for some other reason fails the test.
struct Malformation {
  const char* name;
  std::function<void(Bytes&)> change;
  const char* message_part;
};

// The values are chosen against the crafted layout. Nine sections need 0x148 + 9 * 40 = 0x2B0
// bytes, more than the 0x200 of headers. A .reloc of 0x2000 bytes at 0x2000 ends at 0x4000, past
// the image's 0x3000. A .text of 0x1800 bytes reaches 0x2800, into .reloc. A relocation directory
// of 14 bytes leaves 2 after its 12-byte block, too few for another block header. When the layout
// constants change, these numbers must be checked again.
const Malformation kMalformations[] = {
    {"EmptyFile", [](Bytes& b) { b.clear(); }, "truncated"},
    {"ShorterThanDosHeader", [](Bytes& b) { b.resize(0x30); }, "truncated"},
    {"NoMzSignature", [](Bytes& b) { b[1] = 'X'; }, "MZ"},
    {"PeHeaderPastTheEnd", [](Bytes& b) { Put32(b, 0x3C, 0xFFFFFFF0); }, "PE header"},
    {"NoPeSignature", [](Bytes& b) { b[kPeOffset + 1] = 'X'; }, "PE signature"},
    {"MachineNotX64", [](Bytes& b) { Put16(b, kFileHeader, 0x014C); }, "x86-64"},
    {"NotExecutable", [](Bytes& b) { Put16(b, kFileHeader + 18, 0x0020); }, "executable"},
    {"RelocationsStripped", [](Bytes& b) { Put16(b, kFileHeader + 18, 0x0023); }, "stripped"},
    {"Pe32Magic", [](Bytes& b) { Put16(b, kOptionalHeader, 0x10B); }, "PE32+"},
    {"OptionalHeaderTooSmall", [](Bytes& b) { Put16(b, kFileHeader + 16, 100); }, "too small"},
    {"OptionalHeaderPastTheEnd", [](Bytes& b) { b.resize(kOptionalHeader + 64); }, "optional header"},
    {"ConsoleSubsystem", [](Bytes& b) { Put16(b, kOptionalHeader + 68, 3); }, "subsystem"},
    {"ApplicationSubsystem", [](Bytes& b) { Put16(b, kOptionalHeader + 68, 10); }, "not an EFI driver"},
    {"ZeroSizeOfImage", [](Bytes& b) { Put32(b, kOptionalHeader + 56, 0); }, "SizeOfImage"},
    {"HugeSizeOfImage", [](Bytes& b) { Put32(b, kOptionalHeader + 56, 0xFFFFF000); }, "SizeOfImage"},
    {"HeadersPastTheFile", [](Bytes& b) { Put32(b, kOptionalHeader + 60, 0x10000); }, "SizeOfHeaders"},
    {"TooManyDataDirectories", [](Bytes& b) { Put32(b, kOptionalHeader + 108, 17); }, "data directories"},
    {"ImportsFunctions", [](Bytes& b) { Put32(b, kDirectories + 8 + 4, 40); }, "imports"},
    {"NoSections", [](Bytes& b) { Put16(b, kFileHeader + 2, 0); }, "sections"},
    {"SectionTablePastTheHeaders", [](Bytes& b) { Put16(b, kFileHeader + 2, 9); }, "section table"},
    {"SectionDataPastTheFile", [](Bytes& b) { b.resize(0x500); }, "past the end of the file"},
    {"SectionOutsideTheImage", [](Bytes& b) { Put32(b, kRelocSection + 8, 0x2000); }, "outside the image"},
    {"SectionOverTheHeaders", [](Bytes& b) { Put32(b, kTextSection + 12, 0x100); }, "outside the image"},
    {"FileAlignmentNotAPowerOfTwo", [](Bytes& b) { Put32(b, kOptionalHeader + 36, 0x300); }, "FileAlignment"},
    {"SectionAlignmentBelowFileAlignment", [](Bytes& b) { Put32(b, kOptionalHeader + 32, 0x100); }, "FileAlignment"},
    {"SectionAddressMisaligned", [](Bytes& b) { Put32(b, kRelocSection + 12, kRelocRva + 8); }, "not aligned"},
    {"SectionDataMisaligned", [](Bytes& b) { Put32(b, kTextSection + 20, kTextRaw + 4); }, "not aligned"},
    {"SectionsOverlap", [](Bytes& b) { Put32(b, kTextSection + 8, 0x1800); }, "overlaps"},
    {"EntryPointInData", [](Bytes& b) { Put32(b, kOptionalHeader + 16, kRelocRva); }, "entry point"},
    {"EntryPointPastTheImage", [](Bytes& b) { Put32(b, kOptionalHeader + 16, 0x7FFFFFFF); }, "entry point"},
    {"RelocationDirectoryOutsideTheImage", [](Bytes& b) { Put32(b, kDirectories + 8 * 5 + 4, 0x2000); },
     "relocation directory"},
    {"RelocationBlockTooSmall", [](Bytes& b) { Put32(b, kRelocRaw + 4, 4); }, "relocation block"},
    {"RelocationBlockLargerThanItsDirectory", [](Bytes& b) { Put32(b, kRelocRaw + 4, 16); }, "relocation block"},
    {"RelocationBlockCutOff", [](Bytes& b) { Put32(b, kDirectories + 8 * 5 + 4, 14); }, "cut off"},
    {"UnsupportedRelocationType", [](Bytes& b) { Put16(b, kRelocRaw + 8, 0x3010); }, "relocation type"},
    {"WritableCodeSection", [](Bytes& b) { Put32(b, kTextSection + 36, 0xE0000020); }, "writable and executable"},
    // Data that would share a page with code: the page cannot be both.
    {"WritableSectionOnTheCodePage",
     [](Bytes& b) {
       // The smaller alignment makes RVA 0x1200 valid for .reloc, and .text ends at 0x1018, so the
       // sections do not overlap. The directory moves along with its section, which leaves the
       // shared page from 0x1000 to 0x1FFF as the fault.
       Put32(b, kOptionalHeader + 32, 0x200);
       Put32(b, kRelocSection + 12, kTextRva + 0x200);
       Put32(b, kRelocSection + 36, 0xC0000040);
       Put32(b, kDirectories + 8 * 5, kTextRva + 0x200);
     },
     "share the page"},
    {"RelocationTargetOutsideTheImage",
     [](Bytes& b) {
       // The target 0x2FF0 + 0x00C = 0x2FFC is inside the image, but its 8 bytes end at 0x3004,
       // past 0x3000: the check has to count the width of the fix-up.
       Put32(b, kRelocRaw, 0x2FF0);
       Put16(b, kRelocRaw + 8, 0xA00C);
     },
     "outside the image"},
};

class MalformedImage : public ::testing::TestWithParam<Malformation> {};

TEST_P(MalformedImage, IsRefusedWithAReason) {
  Bytes bytes = CraftedImage();
  // Each case gets a fresh image, so no change carries over to the next.
  GetParam().change(bytes);
  std::string error;
  EXPECT_EQ(host::LoadedImage::Load(bytes, &error), nullptr);
  EXPECT_NE(error.find(GetParam().message_part), std::string::npos) << error;
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(PeLoader, MalformedImage, ::testing::ValuesIn(kMalformations),
                         [](const auto& info) { return std::string(info.param.name); });

// Every truncation of a valid image is refused: the crafted one at every
// length, the built driver at every 61st length.
TEST(PeLoader, EveryTruncationIsRefused) {
  const Bytes crafted = CraftedImage();
  // The data of .reloc ends exactly at the file's end, 0x400 + 0x200 = 0x600, so even a file one
  // byte short cuts a section.
  for (std::size_t length = 0; length < crafted.size(); ++length) {
    std::string error;
    EXPECT_EQ(host::LoadedImage::Load(std::span(crafted.data(), length), &error), nullptr) << length;
    EXPECT_FALSE(error.empty());
  }
  Bytes driver;
  std::string error;
  ASSERT_TRUE(host::ReadFileBytes(NVME_IMAGE_PATH, &driver, &error)) << error;
  // The step is odd, so the lengths do not keep falling on the same offsets within the file's
  // aligned blocks.
  for (std::size_t length = 0; length < driver.size(); length += 61) {
    EXPECT_EQ(host::LoadedImage::Load(std::span(driver.data(), length), &error), nullptr) << length;
  }
}

// The protections of the pages at [address, address + size) as the kernel
// lists them ("r-xp").
std::string MappedProtection(const void* address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  while (std::getline(maps, line)) {
    // A line starts like "7f10-7f20 r-xp", in hexadecimal with the end exclusive. The four
    // permission characters and their NUL fill the array exactly.
    unsigned long start = 0, end = 0;
    char permissions[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) == 3 && wanted >= start && wanted < end) {
      return permissions;
    }
  }
  // This equals none of the permission strings, so a comparison with one fails and shows the
  // reason.
  return "unmapped";
}

TEST(PeLoader, EachSectionHasItsOwnProtection) {
  for (const char* path : {"", NVME_IMAGE_PATH}) {
    std::string error;
    auto image =
        *path == 0 ? host::LoadedImage::Load(CraftedImage(), &error) : host::LoadedImage::LoadFile(path, &error);
    ASSERT_NE(image, nullptr) << error;
    EXPECT_EQ(MappedProtection(image->Base()), "r--p") << "headers of " << path;
    for (const auto& section : image->Sections()) {
      // An empty section occupies no page, so whatever is mapped at its address says nothing about
      // it.
      if (section.size == 0) continue;
      const bool code = section.name == ".text";
      // Only .text may be executable, and it must not be writable; any other section is writable
      // or read-only as its own flag says.
      EXPECT_EQ(MappedProtection(image->Base() + section.rva), code               ? "r-xp"
                                                               : section.writable ? "rw-p"
                                                                                  : "r--p")
          << section.name << " of " << path;
      EXPECT_EQ(image->Describe(reinterpret_cast<std::uintptr_t>(image->Base()) + section.rva + 4),
                section.name + "+0x4");
    }
  }
}

// Without relocation data the image can run only where it was linked: it
// loads there when the address is free, and is refused when it is taken.
TEST(PeLoader, ImageWithoutRelocationsLoadsOnlyAtItsPreferredBase) {
  // A base the process has free (the linked one may be taken, by the
  // sanitizers' shadow memory for one): the image is linked there.
  void* probe = mmap(nullptr, 0x3000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, which is not a null pointer.
  ASSERT_NE(probe, MAP_FAILED);
  // The probe only finds a page-aligned range as large as the image; it must be given back before
  // the image can be loaded there.
  munmap(probe, 0x3000);
  const std::uint64_t base = reinterpret_cast<std::uintptr_t>(probe);
  Bytes bytes = CraftedImage();
  Put64(bytes, kOptionalHeader + 24, base);
  // With no fix-ups to apply, the word must already hold the final address of the entry point.
  Put64(bytes, kTextRaw + 0x10, base + kTextRva);
  // Clearing both the address and the size removes the relocation directory; the .reloc section
  // itself stays as plain data.
  Put32(bytes, kDirectories + 8 * 5, 0);
  Put32(bytes, kDirectories + 8 * 5 + 4, 0);
  std::string error;
  auto image = host::LoadedImage::Load(bytes, &error);
  ASSERT_NE(image, nullptr) << error;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image->Base()), base);
  EXPECT_EQ(image->Entry()(nullptr, nullptr), base + kTextRva);
  // The first image is still loaded and holds the range, so the same bytes cannot be loaded a
  // second time.
  EXPECT_EQ(host::LoadedImage::Load(bytes, &error), nullptr);
  EXPECT_NE(error.find("no relocation data"), std::string::npos) << error;
  // The first image has to go before the next attempt, so that the refusal comes from the base and
  // not from a range in use.
  image.reset();
  // A mapping starts on a page boundary, so base + 0x123 can never be met, even with the range
  // free.
  Put64(bytes, kOptionalHeader + 24, base + 0x123);
  EXPECT_EQ(host::LoadedImage::Load(bytes, &error), nullptr);
  EXPECT_NE(error.find("no relocation data"), std::string::npos) << error;
}

TEST(PeLoader, MissingFileIsNamed) {
  std::string error;
  EXPECT_EQ(host::LoadedImage::LoadFile("/nonexistent/driver.efi", &error), nullptr);
  // The message must contain the path, so that a user can tell which file could not be read.
  EXPECT_NE(error.find("/nonexistent/driver.efi"), std::string::npos) << error;
}

}  // namespace
