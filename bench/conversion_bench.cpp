// Benchmarks of the device-path library against the obvious alternatives,
// side by side in one run so that the ratios hold on a noisy machine. After
// the usual table the run prints a summary: each ratio, each rate and the
// growth of the time per byte on the hostile sizes, as the median and the
// fastest of the repetitions, beside its target (judged on the median).
//
//   build-bench/bin/conversion_bench [Google Benchmark options]
//   build-bench/bin/conversion_bench --print-mix     (the realistic mix, one text a line)
//   build-bench/bin/conversion_bench --varied=STEM   (another varied set than the build's)
//   build-bench/bin/conversion_bench --fresh-pages   (the C library's own mapping of large blocks)
//
// The stand-in's pool takes its blocks from malloc. glibc maps a block of
// 32 MiB or more afresh at each allocation and unmaps it when it is freed,
// so that a benchmark repeating a conversion whose output is that large
// pays the kernel's first-touch fault of every page of it at every
// iteration, which a smaller output, reused from the heap, never does: that
// measures the host's demand paging, not the conversion (a firmware pool is
// mapped memory). Unless --fresh-pages is given, the run keeps every block
// in the heap and its freed memory mapped, so that all sizes are measured
// alike; devpath on large paths (bench/large-path) measures the cold case.
#include <benchmark/benchmark.h>
#include <fmt/compile.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>
#include <x86intrin.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/memory.h"
#include "devpath/device_path_text.h"
#include "devpath/to_text/printers.h"
#include "host/firmware.h"
#include "print/text_accumulator.h"

namespace {

// One stand-in for the whole run: pool calls go through it as in the tests.
host::Firmware& Platform() {
  static host::Firmware firmware;
  return firmware;
}

// Whether every pool block comes from the heap and freed memory stays
// mapped (see the top of this file), and says which on stderr.
void KeepPoolPagesMapped(bool keep) {
#if defined(__GLIBC__)
  if (keep) {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  }
  std::fprintf(stderr, "conversion_bench: pool blocks %s\n",
               keep ? "from the heap, freed memory kept mapped (--fresh-pages for the C library's default)"
                    : "as the C library places them: 32 MiB and more mapped afresh at each allocation");
#else
  (void)keep;
#endif
}

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A realistic mix: boot entries of PCI, SATA, NVMe and USB disks with GPT
// partitions and file paths, network boot paths with MAC, IPv4, IPv6 and
// Uri, console paths with Uart and terminal vendor nodes.
const std::vector<std::string>& RealisticTexts() {
  static const std::vector<std::string> texts = {
      "PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)/HD(1,GPT,2D4A6F1C-0A1B-4C2D-9E8F-123456789ABC,0x800,0x100000)/"
      "\\EFI\\BOOT\\BOOTX64.EFI",
      "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(2,GPT,6B7C8D9E-0F10-4A2B-8C3D-4E5F60718293,0x100800,"
      "0x3A000000)/\\EFI\\debian\\shimx64.efi",
      "PciRoot(0x0)/Pci(0x1B,0x4)/Pci(0x0,0x0)/NVMe(0x1,00-25-38-5B-71-B2-4C-3A)/HD(1,GPT,"
      "11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x82000)/\\EFI\\Boot\\grubx64.efi",
      "PciRoot(0x0)/Pci(0x1,0x1)/Pci(0x0,0x0)/HD(1,MBR,0x1234ABCD,0x800,0x1F4000)/\\EFI\\BOOT\\BOOTX64.EFI",
      "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001122334455,0x1)/IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,"
      "0.0.0.0)",
      "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001122334455,0x1)/IPv4(192.168.1.20,TCP,Static,192.168.1.10,"
      "192.168.1.1,255.255.255.0)/Uri(http://192.168.1.20/boot/bootx64.efi)",
      "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001122334455,0x1)/IPv6(0000:0000:0000:0000:0000:0000:0000:"
      "0000,0x0,Static,0000:0000:0000:0000:0000:0000:0000:0000,0x40,0000:0000:0000:0000:0000:0000:0000:0000)/"
      "Uri(http://boot.example.com/images/x64/bootx64.efi)",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x1)/Uart(115200,8,N,1)/VenVt100Plus()",
      "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)",
      "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/USB(0x2,0x0)/UsbMassStorage(0x781,0x5581,0x6,0x50)",
  };
  return texts;
}

struct BinaryPath {
  std::vector<std::uint8_t> bytes;
  std::size_t nodes;  // every node but the final end node
};

std::vector<BinaryPath> RealisticPaths() {
  Platform();
  std::vector<BinaryPath> paths;
  for (const std::string& text : RealisticTexts()) {
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(Widen(text).c_str(), &size, nullptr);
    if (path == nullptr) {
      std::fprintf(stderr, "conversion_bench: the mix holds a text that does not convert: %s\n", text.c_str());
      std::exit(1);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(path);
    std::size_t nodes = 0;
    for (std::size_t offset = 0; offset + 4 <= size && !(bytes[offset] == 0x7F && bytes[offset + 1] == 0xFF);
         offset += bytes[offset + 2] | bytes[offset + 3] << 8) {
      ++nodes;
    }
    paths.push_back({std::vector<std::uint8_t>(bytes, bytes + size), nodes});
    PoolFree(path);
  }
  return paths;
}

void SetConversionCounters(benchmark::State& state, std::size_t nodes, std::size_t path_bytes,
                           std::size_t text_characters, std::size_t allocations) {
  using benchmark::Counter;
  state.counters["nodes/s"] = Counter(static_cast<double>(nodes), Counter::kIsRate);
  state.counters["path_bytes/s"] = Counter(static_cast<double>(path_bytes), Counter::kIsRate);
  state.counters["text_chars/s"] = Counter(static_cast<double>(text_characters), Counter::kIsRate);
  state.counters["allocs/node"] = static_cast<double>(allocations) / static_cast<double>(nodes);
}

void BM_DevicePathToText_RealisticMix(benchmark::State& state) {
  const std::vector<BinaryPath> paths = RealisticPaths();
  std::size_t nodes = 0, bytes = 0, characters = 0;
  const std::size_t allocations_before = Platform().TotalAllocations();
  for (auto _ : state) {
    for (const BinaryPath& path : paths) {
      CHAR16* text = DevicePathToText(path.bytes.data(), path.bytes.size(), 0, 1, nullptr);
      benchmark::DoNotOptimize(text);
      characters += std::char_traits<char16_t>::length(text);
      PoolFree(text);
      nodes += path.nodes;
      bytes += path.bytes.size();
    }
  }
  SetConversionCounters(state, nodes, bytes, characters, Platform().TotalAllocations() - allocations_before);
}
BENCHMARK(BM_DevicePathToText_RealisticMix);

void BM_TextToDevicePath_RealisticMix(benchmark::State& state) {
  const std::vector<BinaryPath> paths = RealisticPaths();
  std::vector<std::u16string> texts;
  for (const std::string& text : RealisticTexts()) texts.push_back(Widen(text));
  std::size_t nodes = 0, bytes = 0, characters = 0;
  const std::size_t allocations_before = Platform().TotalAllocations();
  for (auto _ : state) {
    for (std::size_t index = 0; index < texts.size(); ++index) {
      UINTN size = 0;
      EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(texts[index].c_str(), &size, nullptr);
      benchmark::DoNotOptimize(path);
      PoolFree(path);
      nodes += paths[index].nodes;
      bytes += size;
      characters += texts[index].size();
    }
  }
  SetConversionCounters(state, nodes, bytes, characters, Platform().TotalAllocations() - allocations_before);
}
BENCHMARK(BM_TextToDevicePath_RealisticMix);

// The varied set: realistic paths generated from a fixed seed by
// bench/make-paths.py into the build folder (STEM.txt and STEM.hex, one
// path a line, the same paths in the same order). Unlike the mix, no
// predictor learns it: every path has its own addresses, GUIDs, LBAs and
// names. --varied=STEM reads another pair.
#ifndef NVME_VARIED_PATHS
#define NVME_VARIED_PATHS "varied-paths"
#endif
std::string& VariedStem() {
  static std::string stem = NVME_VARIED_PATHS;
  return stem;
}

std::size_t CountNodes(const std::uint8_t* bytes, std::size_t size) {
  std::size_t nodes = 0;
  for (std::size_t offset = 0; offset + 4 <= size && !(bytes[offset] == 0x7F && bytes[offset + 1] == 0xFF);
       offset += bytes[offset + 2] | bytes[offset + 3] << 8) {
    ++nodes;
  }
  return nodes;
}

[[noreturn]] void VariedSetFails(const std::string& why) {
  std::fprintf(stderr,
               "conversion_bench: the varied set %s: %s (bench/make-paths.py makes it; the bench preset's "
               "build runs it)\n",
               VariedStem().c_str(), why.c_str());
  std::exit(1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct VariedPaths {
  std::vector<BinaryPath> binary;
  std::vector<std::u16string> texts;
  std::size_t nodes = 0;
};

const VariedPaths& Varied() {
  static const VariedPaths set = [] {
    VariedPaths loaded;
    std::ifstream hex(VariedStem() + ".hex"), text(VariedStem() + ".txt");
    if (!hex || !text) VariedSetFails("cannot be read");
    std::string line;
    while (std::getline(hex, line)) {
      BinaryPath path;
      if (line.size() % 2 != 0) VariedSetFails("has an odd hexadecimal line");
      for (std::size_t index = 0; index < line.size(); index += 2) {
        const int high = HexDigit(line[index]), low = HexDigit(line[index + 1]);
        if (high < 0 || low < 0) VariedSetFails("has a line that is not hexadecimal");
        path.bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
      }
      path.nodes = CountNodes(path.bytes.data(), path.bytes.size());
      loaded.nodes += path.nodes;
      loaded.binary.push_back(std::move(path));
    }
    while (std::getline(text, line)) loaded.texts.push_back(Widen(line));
    if (loaded.binary.empty() || loaded.binary.size() != loaded.texts.size()) {
      VariedSetFails("has no paths, or not as many texts as binary paths");
    }
    return loaded;
  }();
  return set;
}

// Both directions must give back the set's other half, or the figures
// time something else.
void CheckVaried() {
  const VariedPaths& set = Varied();
  for (std::size_t index = 0; index < set.binary.size(); ++index) {
    const BinaryPath& path = set.binary[index];
    CHAR16* text = DevicePathToText(path.bytes.data(), path.bytes.size(), 0, 1, nullptr);
    const bool same_text = text != nullptr && set.texts[index] == text;
    PoolFree(text);
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* back = TextToDevicePath(set.texts[index].c_str(), &size, nullptr);
    const bool same_path =
        back != nullptr && size == path.bytes.size() && std::memcmp(back, path.bytes.data(), size) == 0;
    PoolFree(back);
    if (!same_text || !same_path) VariedSetFails("line " + std::to_string(index + 1) + " does not convert back");
  }
}

void BM_DevicePathToText_Varied(benchmark::State& state) {
  const VariedPaths& set = Varied();
  std::size_t nodes = 0, bytes = 0, characters = 0;
  const std::size_t allocations_before = Platform().TotalAllocations();
  // Each text is the set's own (CheckVaried), so its length is the set's:
  // measuring it here would time the benchmark's scan, not the conversion.
  for (auto _ : state) {
    for (std::size_t index = 0; index < set.binary.size(); ++index) {
      const BinaryPath& path = set.binary[index];
      CHAR16* text = DevicePathToText(path.bytes.data(), path.bytes.size(), 0, 1, nullptr);
      benchmark::DoNotOptimize(text);
      characters += set.texts[index].size();
      PoolFree(text);
      bytes += path.bytes.size();
    }
    nodes += set.nodes;
  }
  SetConversionCounters(state, nodes, bytes, characters, Platform().TotalAllocations() - allocations_before);
}
BENCHMARK(BM_DevicePathToText_Varied)->Unit(benchmark::kMillisecond);

void BM_TextToDevicePath_Varied(benchmark::State& state) {
  const VariedPaths& set = Varied();
  std::size_t nodes = 0, bytes = 0, characters = 0;
  const std::size_t allocations_before = Platform().TotalAllocations();
  for (auto _ : state) {
    for (const std::u16string& text : set.texts) {
      UINTN size = 0;
      EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &size, nullptr);
      benchmark::DoNotOptimize(path);
      PoolFree(path);
      bytes += size;
      characters += text.size();
    }
    nodes += set.nodes;
  }
  SetConversionCounters(state, nodes, bytes, characters, Platform().TotalAllocations() - allocations_before);
}
BENCHMARK(BM_TextToDevicePath_Varied)->Unit(benchmark::kMillisecond);

// One path of at least Size bytes: the varied set's nodes in order, without
// their end nodes, then one end node. Time per byte must stay flat from
// 64 KiB to 64 MiB in both directions.
const BinaryPath& LargeVariedPath(std::size_t size) {
  static std::map<std::size_t, BinaryPath> made;
  BinaryPath& path = made[size];
  if (!path.bytes.empty()) return path;
  const VariedPaths& set = Varied();
  for (std::size_t index = 0; path.bytes.size() < size; index = (index + 1) % set.binary.size()) {
    const std::vector<std::uint8_t>& from = set.binary[index].bytes;
    path.bytes.insert(path.bytes.end(), from.begin(), from.end() - 4);
    path.nodes += set.binary[index].nodes;
  }
  const std::uint8_t end[] = {0x7F, 0xFF, 4, 0};
  path.bytes.insert(path.bytes.end(), end, end + 4);
  return path;
}

void BM_LargeVariedPathToText(benchmark::State& state) {
  const BinaryPath& path = LargeVariedPath(static_cast<std::size_t>(state.range(0)));
  const std::size_t allocations_before = Platform().TotalAllocations();
  for (auto _ : state) {
    CHAR16* text = DevicePathToText(path.bytes.data(), path.bytes.size(), 0, 1, nullptr);
    benchmark::DoNotOptimize(text);
    PoolFree(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * path.bytes.size()));
  // Pool allocations of one conversion: the output's growths show here.
  state.counters["allocations"] =
      static_cast<double>(Platform().TotalAllocations() - allocations_before) / static_cast<double>(state.iterations());
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * path.nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LargeVariedPathToText)->RangeMultiplier(16)->Range(64 << 10, 64 << 20)->Unit(benchmark::kMillisecond);

void BM_LargeVariedTextToPath(benchmark::State& state) {
  const BinaryPath& path = LargeVariedPath(static_cast<std::size_t>(state.range(0)));
  CHAR16* text = DevicePathToText(path.bytes.data(), path.bytes.size(), 0, 1, nullptr);
  const std::size_t characters = std::char_traits<char16_t>::length(text);
  const std::size_t allocations_before = Platform().TotalAllocations();
  for (auto _ : state) {
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* back = TextToDevicePath(text, &size, nullptr);
    benchmark::DoNotOptimize(back);
    PoolFree(back);
  }
  state.counters["allocations"] =
      static_cast<double>(Platform().TotalAllocations() - allocations_before) / static_cast<double>(state.iterations());
  PoolFree(text);
  // Per byte of the binary path, so that both directions count the same.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * path.bytes.size()));
  state.counters["text_chars"] = static_cast<double>(characters);
}
BENCHMARK(BM_LargeVariedTextToPath)->RangeMultiplier(16)->Range(64 << 10, 64 << 20)->Unit(benchmark::kMillisecond);

// AppendFormatted against one glibc swprintf and one fmt::format_to with a
// compile-time format string of the same text, on the formats the printers
// use, and beside them one pass of the engine alone (FormatCore writing into
// a buffer it already has). The engine's hexadecimal is always upper case,
// so swprintf gets %X where the engine has %x; the engine's %g is the GUID
// spelled out as its eleven directives (and fields for fmt). For the main
// comparison the accumulator is emptied before each append and keeps its
// buffer, as swprintf and fmt write into a buffer they already have: the
// append fits, so it is one pass that writes and counts. The growing case
// starts from an empty accumulator every time: a count, an allocation, a
// write and the release, the cost of an append that does not fit.
const EFI_GUID kSignature = {0x2D4A6F1C, 0x0A1B, 0x4C2D, {0x9E, 0x8F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};

template <typename... Arguments>
std::vector<UINT64> Slots(Arguments... values) {
  return {FormatSlot(values)...};
}

// The GUID's fields as fmt arguments, for GUID_FORMAT.
#define GUID_FORMAT "{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}"
#define GUID_FIELDS(g)                                                                                                 \
  (g).Data1, (g).Data2, (g).Data3, (g).Data4[0], (g).Data4[1], (g).Data4[2], (g).Data4[3], (g).Data4[4], (g).Data4[5], \
      (g).Data4[6], (g).Data4[7]

using std::u16string_view;

// A constant the compiler cannot see through, so that fmt's side formats at
// run time like the other two and nothing is folded into a literal.
template <typename T>
T Opaque(T value) {
  benchmark::DoNotOptimize(value);
  return value;
}

struct FormatCase {
  const char* name;
  const CHAR16* format;
  std::vector<UINT64> slots;
  int (*library)(wchar_t* buffer, std::size_t size);
  char16_t* (*fmt)(char16_t* buffer);  // returns the end of the text, unterminated
};

const std::vector<FormatCase>& FormatCases() {
  static const std::vector<FormatCase> cases = {
      {"Pci", u"Pci(0x%x,0x%x)", Slots(0x1F, 0x2),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"Pci(0x%X,0x%X)", 0x1F, 0x2); },
       [](char16_t* b) { return fmt::format_to(b, FMT_COMPILE(u"Pci(0x{:X},0x{:X})"), Opaque(0x1F), Opaque(0x2)); }},
      {"PciRoot", u"PciRoot(0x%x)", Slots(0),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"PciRoot(0x%X)", 0); },
       [](char16_t* b) { return fmt::format_to(b, FMT_COMPILE(u"PciRoot(0x{:X})"), Opaque(0)); }},
      {"Sata", u"Sata(0x%x,0x%x,0x%x)", Slots(1, 0xFFFF, 0),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"Sata(0x%X,0x%X,0x%X)", 1, 0xFFFF, 0); },
       [](char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"Sata(0x{:X},0x{:X},0x{:X})"), Opaque(1), Opaque(0xFFFF), Opaque(0));
       }},
      {"USB", u"USB(0x%x,0x%x)", Slots(3, 0),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"USB(0x%X,0x%X)", 3, 0); },
       [](char16_t* b) { return fmt::format_to(b, FMT_COMPILE(u"USB(0x{:X},0x{:X})"), Opaque(3), Opaque(0)); }},
      {"NVMe", u"NVMe(0x%x,%s)", Slots(1, u"00-25-38-5B-71-B2-4C-3A"),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"NVMe(0x%X,%ls)", 1, L"00-25-38-5B-71-B2-4C-3A"); },
       [](char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"NVMe(0x{:X},{})"), Opaque(1),
                               Opaque(u16string_view(u"00-25-38-5B-71-B2-4C-3A")));
       }},
      {"HD_MBR", u"HD(%u,%s,0x%08x,", Slots(1u, u"MBR", 0x1234ABCDu),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"HD(%u,%ls,0x%08X,", 1u, L"MBR", 0x1234ABCDu); },
       [](char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"HD({},{},0x{:08X},"), Opaque(1u), Opaque(u16string_view(u"MBR")),
                               Opaque(0x1234ABCDu));
       }},
      {"HD_GPT", u"HD(%u,%s,%g,", Slots(1u, u"GPT", &kSignature),
       [](wchar_t* b, std::size_t n) {
         return std::swprintf(b, n, L"HD(%u,%ls,%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X,", 1u, L"GPT",
                              GUID_FIELDS(kSignature));
       },
       [](char16_t* b) {
         const EFI_GUID g = Opaque(kSignature);
         return fmt::format_to(b, FMT_COMPILE(u"HD({},{}," GUID_FORMAT ","), Opaque(1u), Opaque(u16string_view(u"GPT")),
                               GUID_FIELDS(g));
       }},
      {"HD_range", u"0x%lx,0x%lx)", Slots(UINT64{0x800}, UINT64{0x100000}),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"0x%lX,0x%lX)", 0x800ul, 0x100000ul); },
       [](char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"0x{:X},0x{:X})"), Opaque(UINT64{0x800}), Opaque(UINT64{0x100000}));
       }},
      {"text", u"%s", Slots(u"\\EFI\\debian\\shimx64.efi"),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"%ls", L"\\EFI\\debian\\shimx64.efi"); },
       [](char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"{}"), Opaque(u16string_view(u"\\EFI\\debian\\shimx64.efi")));
       }},
      {"MAC_tail", u",0x%x)", Slots(1), [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L",0x%X)", 1); },
       [](char16_t* b) { return fmt::format_to(b, FMT_COMPILE(u",0x{:X})"), Opaque(1)); }},
      {"IPv4_tail", u",%s,%s,%s,%s)", Slots(u"Static", u"192.168.1.10", u"192.168.1.1", u"255.255.255.0"),
       [](wchar_t* b, std::size_t n) {
         return std::swprintf(b, n, L",%ls,%ls,%ls,%ls)", L"Static", L"192.168.1.10", L"192.168.1.1", L"255.255.255.0");
       },
       [](char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u",{},{},{},{})"), Opaque(u16string_view(u"Static")),
                               Opaque(u16string_view(u"192.168.1.10")), Opaque(u16string_view(u"192.168.1.1")),
                               Opaque(u16string_view(u"255.255.255.0")));
       }},
      {"Uart_rate", u"Uart(%lu,", Slots(UINT64{115200}),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"Uart(%lu,", 115200ul); },
       [](char16_t* b) { return fmt::format_to(b, FMT_COMPILE(u"Uart({},"), Opaque(UINT64{115200})); }},
      {"Uart_bits", u"%d,", Slots(8), [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"%d,", 8); },
       [](char16_t* b) { return fmt::format_to(b, FMT_COMPILE(u"{},"), Opaque(8)); }},
      {"Uart_parity", u"%c,", Slots(u'N'), [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"%lc,", L'N'); },
       [](char16_t* b) { return fmt::format_to(b, FMT_COMPILE(u"{},"), Opaque(u'N')); }},
      {"Vendor", u"Ven%s(%g", Slots(u"Hw", &kSignature),
       [](wchar_t* b, std::size_t n) {
         return std::swprintf(b, n, L"Ven%ls(%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", L"Hw",
                              GUID_FIELDS(kSignature));
       },
       [](char16_t* b) {
         const EFI_GUID g = Opaque(kSignature);
         return fmt::format_to(b, FMT_COMPILE(u"Ven{}(" GUID_FORMAT), Opaque(u16string_view(u"Hw")), GUID_FIELDS(g));
       }},
      {"literal", u"VenPcAnsi()", Slots(),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"VenPcAnsi()"); },
       [](char16_t* b) { return fmt::format_to(b, FMT_COMPILE(u"VenPcAnsi()")); }},
  };
  return cases;
}

// Each printer as a whole node against one fmt::format_to of the node's
// text, with a compile-time format string and the fields read from the same
// node bytes: what the node would cost written in plain modern C++. The
// printer is the one that the node's row of NodeToTextTable names, given
// an accumulator with a node's room, DisplayOnly off and AllowShortcuts on,
// as whole-path conversion calls it. A node's texts must match before
// either is timed.
template <typename T>
T At(const std::uint8_t* bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

#define NODE_GUID(b, o)                                                                                        \
  At<UINT32>(b, o), At<UINT16>(b, (o) + 4), At<UINT16>(b, (o) + 6), (b)[(o) + 8], (b)[(o) + 9], (b)[(o) + 10], \
      (b)[(o) + 11], (b)[(o) + 12], (b)[(o) + 13], (b)[(o) + 14], (b)[(o) + 15]
#define IPV4(b, o) (b)[o], (b)[(o) + 1], (b)[(o) + 2], (b)[(o) + 3]
#define IPV4_FORMAT "{}.{}.{}.{}"
#define IPV6_GROUP(b, o) static_cast<unsigned>((b)[o] << 8 | (b)[(o) + 1])
#define IPV6(b, o)                                                                                                  \
  IPV6_GROUP(b, o), IPV6_GROUP(b, (o) + 2), IPV6_GROUP(b, (o) + 4), IPV6_GROUP(b, (o) + 6), IPV6_GROUP(b, (o) + 8), \
      IPV6_GROUP(b, (o) + 10), IPV6_GROUP(b, (o) + 12), IPV6_GROUP(b, (o) + 14)
#define IPV6_FORMAT "{:04X}:{:04X}:{:04X}:{:04X}:{:04X}:{:04X}:{:04X}:{:04X}"

u16string_view ProtocolWord(UINT16 protocol) { return protocol == 6 ? u"TCP" : u"UDP"; }

struct PrinterCase {
  const char* name;
  const char* text;                                              // the node, parsed once for its bytes
  char16_t* (*fmt)(const std::uint8_t* node, char16_t* buffer);  // returns the end, unterminated
};

const std::vector<PrinterCase>& PrinterCases() {
  static const std::vector<PrinterCase> cases = {
      {"Pci", "Pci(0x1F,0x2)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"Pci(0x{:X},0x{:X})"), n[5], n[4]);
       }},
      {"PciRoot", "PciRoot(0x0)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"PciRoot(0x{:X})"), At<UINT32>(n, 8));
       }},
      {"Serial", "Serial(0x1)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"Serial(0x{:X})"), At<UINT32>(n, 8));
       }},
      {"AcpiAdr", "AcpiAdr(0x80010100)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"AcpiAdr(0x{:X})"), At<UINT32>(n, 4));
       }},
      {"USB", "USB(0x3,0x0)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"USB(0x{:X},0x{:X})"), n[4], n[5]);
       }},
      {"Sata", "Sata(0x1,0xFFFF,0x0)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"Sata(0x{:X},0x{:X},0x{:X})"), At<UINT16>(n, 4), At<UINT16>(n, 6),
                               At<UINT16>(n, 8));
       }},
      {"Scsi", "Scsi(0x2,0x0)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"Scsi(0x{:X},0x{:X})"), At<UINT16>(n, 4), At<UINT16>(n, 6));
       }},
      {"NVMe", "NVMe(0x1,00-25-38-5B-71-B2-4C-3A)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"NVMe(0x{:X},{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X})"),
                               At<UINT32>(n, 4), n[15], n[14], n[13], n[12], n[11], n[10], n[9], n[8]);
       }},
      {"HD_GPT", "HD(1,GPT,2D4A6F1C-0A1B-4C2D-9E8F-123456789ABC,0x800,0x100000)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"HD({},GPT," GUID_FORMAT ",0x{:X},0x{:X})"), At<UINT32>(n, 4),
                               NODE_GUID(n, 24), At<UINT64>(n, 8), At<UINT64>(n, 16));
       }},
      {"HD_MBR", "HD(1,MBR,0x1234ABCD,0x800,0x1F4000)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"HD({},MBR,0x{:08X},0x{:X},0x{:X})"), At<UINT32>(n, 4),
                               At<UINT32>(n, 24), At<UINT64>(n, 8), At<UINT64>(n, 16));
       }},
      {"CDROM", "CDROM(0x0,0x1A2B,0x800)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"CDROM(0x{:X},0x{:X},0x{:X})"), At<UINT32>(n, 4), At<UINT64>(n, 8),
                               At<UINT64>(n, 16));
       }},
      {"FilePath", "\\EFI\\debian\\shimx64.efi",
       [](const std::uint8_t* n, char16_t* b) {
         // The characters copied out of the node first, as they may be
         // misaligned there; the text runs to the NUL before the node's end.
         char16_t name[256];
         const std::size_t count = (At<UINT16>(n, 2) - 6u) / 2;
         std::memcpy(name, n + 4, 2 * count);
         return fmt::format_to(b, FMT_COMPILE(u"{}"), u16string_view(name, count));
       }},
      {"MAC", "MAC(001122334455,0x1)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"MAC({:02X}{:02X}{:02X}{:02X}{:02X}{:02X},0x{:X})"), n[4], n[5], n[6],
                               n[7], n[8], n[9], n[36]);
       }},
      {"IPv4", "IPv4(192.168.1.20,TCP,Static,192.168.1.10,192.168.1.1,255.255.255.0)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(
             b, FMT_COMPILE(u"IPv4(" IPV4_FORMAT ",{},{}," IPV4_FORMAT "," IPV4_FORMAT "," IPV4_FORMAT ")"), IPV4(n, 8),
             ProtocolWord(At<UINT16>(n, 16)), u16string_view(n[18] ? u"Static" : u"DHCP"), IPV4(n, 4), IPV4(n, 19),
             IPV4(n, 23));
       }},
      {"IPv6",
       "IPv6(2001:0DB8:0000:0000:0000:0000:0000:0010,TCP,Static,FE80:0000:0000:0000:0211:22FF:FE33:4455,0x40,"
       "FE80:0000:0000:0000:0000:0000:0000:0001)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"IPv6(" IPV6_FORMAT ",{},{}," IPV6_FORMAT ",0x{:X}," IPV6_FORMAT ")"),
                               IPV6(n, 20), ProtocolWord(At<UINT16>(n, 40)), u16string_view(u"Static"), IPV6(n, 4),
                               n[43], IPV6(n, 44));
       }},
      {"Uri", "Uri(http://192.168.1.20/boot/bootx64.efi)",
       [](const std::uint8_t* n, char16_t* b) {
         char16_t uri[256];
         const std::size_t count = At<UINT16>(n, 2) - 4u;
         for (std::size_t index = 0; index < count; ++index) uri[index] = n[4 + index];
         return fmt::format_to(b, FMT_COMPILE(u"Uri({})"), u16string_view(uri, count));
       }},
      {"Uart", "Uart(115200,8,N,1)",
       [](const std::uint8_t* n, char16_t* b) {
         static constexpr u16string_view stop[] = {u"D", u"1", u"1.5", u"2"};
         return fmt::format_to(b, FMT_COMPILE(u"Uart({},{},{},{})"), At<UINT64>(n, 8), n[16], u"DNEOMS"[n[17]],
                               stop[n[18]]);
       }},
      {"VenPcAnsi", "VenPcAnsi()",
       [](const std::uint8_t*, char16_t* b) { return fmt::format_to(b, FMT_COMPILE(u"VenPcAnsi()")); }},
      {"VenHw", "VenHw(2D4A6F1C-0A1B-4C2D-9E8F-123456789ABC,00112233445566778899AABBCCDDEEFF)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b,
                               FMT_COMPILE(u"VenHw(" GUID_FORMAT
                                           ",{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}"
                                           "{:02X}{:02X}{:02X}{:02X})"),
                               NODE_GUID(n, 4), n[20], n[21], n[22], n[23], n[24], n[25], n[26], n[27], n[28], n[29],
                               n[30], n[31], n[32], n[33], n[34], n[35]);
       }},
      {"UsbMassStorage", "UsbMassStorage(0x781,0x5581,0x6,0x50)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"UsbMassStorage(0x{:X},0x{:X},0x{:X},0x{:X})"), At<UINT16>(n, 4),
                               At<UINT16>(n, 6), n[9], n[10]);
       }},
      {"Fv", "Fv(11223344-5566-7788-99AA-BBCCDDEEFF00)",
       [](const std::uint8_t* n, char16_t* b) {
         return fmt::format_to(b, FMT_COMPILE(u"Fv(" GUID_FORMAT ")"), NODE_GUID(n, 4));
       }},
  };
  return cases;
}

struct PrinterNode {
  std::vector<std::uint8_t> bytes;  // the first node of the parsed text
  NodePrinter printer = nullptr;
};

PrinterNode NodeOf(const PrinterCase& c) {
  PrinterNode made;
  UINTN size = 0;
  EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(Widen(c.text).c_str(), &size, nullptr);
  if (path == nullptr) return made;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(path);
  made.bytes.assign(bytes, bytes + (bytes[2] | bytes[3] << 8));
  PoolFree(path);
  for (const NodeToTextRow* row = NodeToTextTable; row->Printer != nullptr; ++row) {
    if (row->Type == made.bytes[0] && row->SubType == made.bytes[1]) made.printer = row->Printer;
  }
  return made;
}

const EFI_DEVICE_PATH_PROTOCOL* AsNode(const PrinterNode& node) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.bytes.data());
}

// Whole-path conversion gives each node under 64 bytes room for 192
// characters and the "/" before the printer runs; the printer gets the same.
TextAccumulator RoomOfANode() {
  constexpr UINTN characters = 192 + 2;
  return TextAccumulator{static_cast<CHAR16*>(PoolAllocate(characters * sizeof(CHAR16))), 0,
                         characters * sizeof(CHAR16), 0};
}

void BM_Printer(benchmark::State& state, const PrinterCase* c) {
  Platform();
  const PrinterNode node = NodeOf(*c);
  TextAccumulator text = RoomOfANode();
  for (auto _ : state) {
    text.Count = 0;
    node.printer(&text, AsNode(node), 0, 1);
    benchmark::DoNotOptimize(text.Str);
    benchmark::ClobberMemory();
  }
  PoolFree(text.Str);
}

void BM_FmtNode(benchmark::State& state, const PrinterCase* c) {
  Platform();
  const PrinterNode node = NodeOf(*c);
  char16_t buffer[512];
  for (auto _ : state) {
    char16_t* end = c->fmt(node.bytes.data(), buffer);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
}

// The printer and its fmt form timed in turn, in blocks of 64 calls within
// one benchmark, the order of the pair alternating: both see the machine in
// the same state, which the two benchmarks above, seconds apart, need not
// (this guest's CPUs change speed by half within minutes). The ratio of the
// two sums of time-stamp ticks is the figure the target is judged on.
void BM_PrinterAgainstFmt(benchmark::State& state, const PrinterCase* c) {
  Platform();
  const PrinterNode node = NodeOf(*c);
  TextAccumulator text = RoomOfANode();
  char16_t buffer[512];
  constexpr int kBlock = 64;
  const auto printer_block = [&] {
    const std::uint64_t start = __rdtsc();
    for (int call = 0; call < kBlock; ++call) {
      text.Count = 0;
      node.printer(&text, AsNode(node), 0, 1);
      benchmark::DoNotOptimize(text.Str);
      benchmark::ClobberMemory();
    }
    return __rdtsc() - start;
  };
  const auto fmt_block = [&] {
    const std::uint64_t start = __rdtsc();
    for (int call = 0; call < kBlock; ++call) {
      char16_t* end = c->fmt(node.bytes.data(), buffer);
      benchmark::DoNotOptimize(end);
      benchmark::ClobberMemory();
    }
    return __rdtsc() - start;
  };
  std::uint64_t printer_ticks = 0;
  std::uint64_t fmt_ticks = 0;
  bool printer_first = true;
  for (auto _ : state) {
    if (printer_first) {
      printer_ticks += printer_block();
      fmt_ticks += fmt_block();
    } else {
      fmt_ticks += fmt_block();
      printer_ticks += printer_block();
    }
    printer_first = !printer_first;
  }
  state.counters["ratio"] = fmt_ticks != 0 ? static_cast<double>(printer_ticks) / static_cast<double>(fmt_ticks) : 0;
  PoolFree(text.Str);
}

bool SamePrinterOutput(const PrinterCase& c) {
  const PrinterNode node = NodeOf(c);
  if (node.printer == nullptr) return false;
  TextAccumulator text = RoomOfANode();
  node.printer(&text, AsNode(node), 0, 1);
  char16_t buffer[512];
  const char16_t* end = c.fmt(node.bytes.data(), buffer);
  const bool same = text.Str != nullptr &&
                    u16string_view(text.Str, text.Count) == u16string_view(buffer, end - buffer) &&
                    u16string_view(buffer, end - buffer) == Widen(c.text);
  PoolFree(text.Str);
  return same;
}

FormatArgList ArgumentsOf(const FormatCase& c) { return FormatArgList{c.slots.data(), c.slots.size()}; }

void BM_AppendFormatted(benchmark::State& state, const FormatCase* c) {
  Platform();
  TextAccumulator text{};
  const FormatArgList arguments = ArgumentsOf(*c);
  for (auto _ : state) {
    text.Count = 0;
    AppendFormattedArgs(&text, c->format, arguments);
    benchmark::DoNotOptimize(text.Str);
    benchmark::ClobberMemory();
  }
  PoolFree(text.Str);
}

void BM_AppendFormattedGrowing(benchmark::State& state, const FormatCase* c) {
  Platform();
  const FormatArgList arguments = ArgumentsOf(*c);
  for (auto _ : state) {
    TextAccumulator text{};
    AppendFormattedArgs(&text, c->format, arguments);
    benchmark::DoNotOptimize(text.Str);
    PoolFree(text.Str);
  }
}

void BM_FormatCore(benchmark::State& state, const FormatCase* c) {
  CHAR16 buffer[256];
  const FormatArgList arguments = ArgumentsOf(*c);
  for (auto _ : state) {
    UINTN n = FormatCore(buffer, 256, FmtWideFormat | FmtWideOutput, c->format, arguments);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}

void BM_Swprintf(benchmark::State& state, const FormatCase* c) {
  wchar_t buffer[256];
  for (auto _ : state) {
    int n = c->library(buffer, 256);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}

void BM_Fmt(benchmark::State& state, const FormatCase* c) {
  char16_t buffer[256];
  for (auto _ : state) {
    char16_t* end = c->fmt(buffer);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
}

// The three texts must be the same, or the comparison means nothing.
bool SameFormatOutput(const FormatCase& c) {
  TextAccumulator text{};
  AppendFormattedArgs(&text, c.format, ArgumentsOf(c));
  wchar_t buffer[256];
  const int n = c.library(buffer, 256);
  bool same = n >= 0 && static_cast<UINTN>(n) == text.Count;
  for (int index = 0; same && index < n; ++index) same = text.Str[index] == static_cast<CHAR16>(buffer[index]);
  char16_t formatted[256];
  const char16_t* end = c.fmt(formatted);
  same =
      same && text.Str != nullptr && u16string_view(text.Str, text.Count) == u16string_view(formatted, end - formatted);
  PoolFree(text.Str);
  return same;
}

// Hostile sizes: time per byte must stay flat as the size grows.
void BM_LargePathOfSmallNodes(benchmark::State& state) {
  Platform();
  std::vector<std::uint8_t> path;
  const std::uint8_t node[] = {1, 1, 6, 0, 2, 0x1F};
  while (path.size() + sizeof node <= static_cast<std::size_t>(state.range(0))) path.insert(path.end(), node, node + 6);
  for (auto _ : state) {
    CHAR16* text = DevicePathToText(path.data(), path.size(), 0, 0, nullptr);
    benchmark::DoNotOptimize(text);
    PoolFree(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * path.size()));
}
BENCHMARK(BM_LargePathOfSmallNodes)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);

void BM_LargeVendorNode(benchmark::State& state) {
  Platform();
  const std::size_t data = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> node(20 + data, 0xA5);
  node[0] = 1, node[1] = 4, node[2] = static_cast<std::uint8_t>(node.size()),
  node[3] = static_cast<std::uint8_t>(node.size() >> 8);
  for (auto _ : state) {
    CHAR16* text = DevicePathToText(node.data(), node.size(), 0, 0, nullptr);
    benchmark::DoNotOptimize(text);
    PoolFree(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * node.size()));
}
BENCHMARK(BM_LargeVendorNode)->Arg(4000)->Arg(16000)->Arg(65000)->Unit(benchmark::kMicrosecond);

void BM_ManyAcpiAdrAddresses(benchmark::State& state) {
  Platform();
  std::u16string text = u"AcpiAdr(";
  for (int64_t index = 0; index < state.range(0); ++index) {
    text += (index ? u",0x" : u"0x") + Widen(std::to_string(0x80010100 + index));
  }
  text += u")";
  for (auto _ : state) {
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &size, nullptr);
    benchmark::DoNotOptimize(path);
    PoolFree(path);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_ManyAcpiAdrAddresses)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

void BM_LargeTextOfFilePieces(benchmark::State& state) {
  Platform();
  std::u16string text;
  while ((text.size() + 10) * 2 <= static_cast<std::size_t>(state.range(0))) text += u"\\EFI\\BOOT/";
  for (auto _ : state) {
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &size, nullptr);
    benchmark::DoNotOptimize(path);
    PoolFree(path);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_LargeTextOfFilePieces)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);

// The raw memory primitives against the C library's, on buffers that stay
// in the first-level cache. Source and destination are 64-byte aligned and
// 8 KiB apart in one area: two separate vectors put them 4 KiB plus a malloc
// header apart, where this machine's memcpy falls into a slow path for 4 KiB
// copies that says nothing about either copy.
alignas(64) std::uint8_t kCopyArea[3 * 8192];

void BM_CopyBytes(benchmark::State& state) {
  std::uint8_t* from = kCopyArea;
  std::uint8_t* to = kCopyArea + 8192;
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    CopyBytes(to, from, size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Memcpy(benchmark::State& state) {
  std::uint8_t* from = kCopyArea;
  std::uint8_t* to = kCopyArea + 8192;
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::memcpy(to, from, size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_ZeroBytes(benchmark::State& state) {
  std::uint8_t* to = kCopyArea + 8192;
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    ZeroBytes(to, size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Memset(benchmark::State& state) {
  std::uint8_t* to = kCopyArea + 8192;
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::memset(to, 0, size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
// Each pair side by side, one size at a time.
BENCHMARK(BM_CopyBytes)->Arg(16);
BENCHMARK(BM_Memcpy)->Arg(16);
BENCHMARK(BM_CopyBytes)->Arg(256);
BENCHMARK(BM_Memcpy)->Arg(256);
BENCHMARK(BM_CopyBytes)->Arg(4096);
BENCHMARK(BM_Memcpy)->Arg(4096);
BENCHMARK(BM_ZeroBytes)->Arg(16);
BENCHMARK(BM_Memset)->Arg(16);
BENCHMARK(BM_ZeroBytes)->Arg(256);
BENCHMARK(BM_Memset)->Arg(256);
BENCHMARK(BM_ZeroBytes)->Arg(4096);
BENCHMARK(BM_Memset)->Arg(4096);

// The console table as usual, then the summary from the same runs.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved run reads as plain text.
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      // Every repetition is kept: the summary gives the median, on which the
      // targets are judged, and the fastest, the machine at its quietest.
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      std::map<std::string, double> counters;
      for (const auto& [name, counter] : run.counters) counters[name] = counter.value;
      results_[run.benchmark_name()].push_back({seconds, counters});
    }
    ConsoleReporter::ReportRuns(reports);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\nSummary: every figure from this run, as the median of its repetitions and the fastest one; a "
        "target is judged on the median\n");
    std::printf("%-48s %10s %10s %10s  %s\n", "figure", "median", "fastest", "target", "");
    Rate("DevicePathToText, varied set, M nodes/s", "BM_DevicePathToText_Varied", "nodes/s", ">= 20.00");
    Rate("TextToDevicePath, varied set, M nodes/s", "BM_TextToDevicePath_Varied", "nodes/s", ">= 12.00");
    Rate("DevicePathToText, fixed mix, M nodes/s", "BM_DevicePathToText_RealisticMix", "nodes/s", ">= 5.00");
    Rate("TextToDevicePath, fixed mix, M nodes/s", "BM_TextToDevicePath_RealisticMix", "nodes/s", ">= 3.00");
    Counter("DevicePathToText allocations/node, varied", "BM_DevicePathToText_Varied", "allocs/node");
    Counter("TextToDevicePath allocations/node, varied", "BM_TextToDevicePath_Varied", "allocs/node");
    for (const PrinterCase& c : PrinterCases()) {
      PairedRatio(std::string("printer/") + c.name + " : fmt::format_to, paired",
                  std::string("printer_and_fmt/") + c.name, "<= 1.00");
    }
    for (const PrinterCase& c : PrinterCases()) {
      Ratio(std::string("printer/") + c.name + " : fmt::format_to, apart", std::string("Printer/") + c.name,
            std::string("fmt_node/") + c.name, "");
    }
    for (const FormatCase& c : FormatCases()) {
      Ratio(std::string("AppendFormatted/") + c.name + " : fmt::format_to", std::string("AppendFormatted/") + c.name,
            std::string("fmt/") + c.name, "");
    }
    for (const FormatCase& c : FormatCases()) {
      Ratio(std::string("AppendFormatted/") + c.name + " : swprintf", std::string("AppendFormatted/") + c.name,
            std::string("swprintf/") + c.name, "<= 1.00");
    }
    for (const FormatCase& c : FormatCases()) {
      Ratio(std::string("one FormatCore pass/") + c.name + " : swprintf", std::string("FormatCore/") + c.name,
            std::string("swprintf/") + c.name, "");
    }
    for (const FormatCase& c : FormatCases()) {
      Ratio(std::string("growing append/") + c.name + " : swprintf", std::string("AppendFormattedGrowing/") + c.name,
            std::string("swprintf/") + c.name, "");
    }
    PerByte("varied path to text 64 MiB : 64 KiB", "BM_LargeVariedPathToText/67108864",
            "BM_LargeVariedPathToText/65536");
    PerByte("varied path to text 1 MiB : 64 KiB", "BM_LargeVariedPathToText/1048576", "BM_LargeVariedPathToText/65536");
    PerByte("varied text to path 64 MiB : 64 KiB", "BM_LargeVariedTextToPath/67108864",
            "BM_LargeVariedTextToPath/65536");
    PerByte("varied text to path 1 MiB : 64 KiB", "BM_LargeVariedTextToPath/1048576", "BM_LargeVariedTextToPath/65536");
    PerByte("LargePathOfSmallNodes 1 MiB : 64 KiB", "BM_LargePathOfSmallNodes/1048576",
            "BM_LargePathOfSmallNodes/65536");
    PerByte("LargeVendorNode 65000 : 4000 bytes", "BM_LargeVendorNode/65000", "BM_LargeVendorNode/4000");
    PerByte("ManyAcpiAdrAddresses 16000 : 1000", "BM_ManyAcpiAdrAddresses/16000", "BM_ManyAcpiAdrAddresses/1000");
    PerByte("LargeTextOfFilePieces 1 MiB : 64 KiB", "BM_LargeTextOfFilePieces/1048576",
            "BM_LargeTextOfFilePieces/65536");
    for (const char* size : {"16", "256", "4096"}) {
      Ratio(std::string("CopyBytes : memcpy, ") + size + " B", std::string("BM_CopyBytes/") + size,
            std::string("BM_Memcpy/") + size, "");
    }
    for (const char* size : {"16", "256", "4096"}) {
      Ratio(std::string("ZeroBytes : memset, ") + size + " B", std::string("BM_ZeroBytes/") + size,
            std::string("BM_Memset/") + size, "");
    }
  }

 private:
  struct Repetition {
    double seconds = 0;
    std::map<std::string, double> counters;
  };
  // The median and the best of a figure's values over the repetitions.
  struct Figure {
    double median = 0;
    double best = 0;
  };

  static double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

  // Seconds per iteration (best: the least), or a counter (best: the
  // largest, for the rates).
  const std::vector<Repetition>* Find(const std::string& name) const {
    const auto found = results_.find(name);
    return found == results_.end() || found->second.empty() ? nullptr : &found->second;
  }
  static Figure Seconds(const std::vector<Repetition>& runs) {
    std::vector<double> values;
    for (const Repetition& run : runs) values.push_back(run.seconds);
    return {Median(values), *std::min_element(values.begin(), values.end())};
  }
  static Figure CounterOf(const std::vector<Repetition>& runs, const char* counter) {
    std::vector<double> values;
    for (const Repetition& run : runs) values.push_back(run.counters.at(counter));
    return {Median(values), *std::max_element(values.begin(), values.end())};
  }

  // "<= 1.00" or ">= 20.00" against the median.
  static const char* Verdict(double median, const char* target) {
    if (target[0] == '\0') return "";
    const double bound = std::atof(target + 3);
    const bool met = target[0] == '<' ? median <= bound : median >= bound;
    return met ? "met" : "NOT MET";
  }

  void Line(const std::string& figure, Figure value, const char* target) {
    std::printf("%-48s %10.2f %10.2f %10s  %s\n", figure.c_str(), value.median, value.best, target,
                Verdict(value.median, target));
  }

  void Ratio(const std::string& figure, const std::string& numerator, const std::string& denominator,
             const char* target) {
    const auto* a = Find(numerator);
    const auto* b = Find(denominator);
    if (a == nullptr || b == nullptr) return;  // filtered out of this run
    const Figure top = Seconds(*a), bottom = Seconds(*b);
    Line(figure, {top.median / bottom.median, top.best / bottom.best}, target);
  }

  // A ratio that one benchmark measured itself: the median and the least of
  // its repetitions.
  void PairedRatio(const std::string& figure, const std::string& name, const char* target) {
    const auto* a = Find(name);
    if (a == nullptr) return;
    std::vector<double> values;
    for (const Repetition& run : *a) values.push_back(run.counters.at("ratio"));
    Line(figure, {Median(values), *std::min_element(values.begin(), values.end())}, target);
  }

  // Time per byte at the larger size over time per byte at the smaller one.
  void PerByte(const std::string& figure, const std::string& large, const std::string& small) {
    const auto* a = Find(large);
    const auto* b = Find(small);
    if (a == nullptr || b == nullptr) return;
    const Figure big = CounterOf(*a, "bytes_per_second"), little = CounterOf(*b, "bytes_per_second");
    Line(figure, {little.median / big.median, little.best / big.best}, "<= 1.50");
  }

  void Rate(const std::string& figure, const std::string& name, const char* counter, const char* target) {
    const auto* a = Find(name);
    if (a == nullptr) return;
    const Figure rate = CounterOf(*a, counter);
    Line(figure, {rate.median / 1e6, rate.best / 1e6}, target);
  }

  void Counter(const std::string& figure, const std::string& name, const char* counter) {
    const auto* a = Find(name);
    if (a == nullptr) return;
    const Figure value = CounterOf(*a, counter);
    // A count per node, the same in every repetition: no best to speak of.
    Line(figure, {value.median, value.median}, "");
  }

  std::map<std::string, std::vector<Repetition>> results_;
};
}  // namespace

int main(int argc, char** argv) {
  // The mix itself, one text per line, for scripts/bench-devpath.
  if (argc == 2 && std::strcmp(argv[1], "--print-mix") == 0) {
    for (const std::string& text : RealisticTexts()) std::printf("%s\n", text.c_str());
    return 0;
  }
  // --varied=STEM: another pair of varied-set files than the build's.
  // --fresh-pages: large blocks mapped and unmapped as the C library does.
  bool fresh_pages = false;
  for (int index = 1; index < argc; ++index) {
    const bool varied = std::strncmp(argv[index], "--varied=", 9) == 0;
    const bool fresh = std::strcmp(argv[index], "--fresh-pages") == 0;
    if (!varied && !fresh) continue;
    if (varied) VariedStem() = argv[index] + 9;
    fresh_pages = fresh_pages || fresh;
    for (int rest = index; rest + 1 < argc; ++rest) argv[rest] = argv[rest + 1];
    --argc;
    --index;
  }
  KeepPoolPagesMapped(!fresh_pages);
  Platform();
  CheckVaried();
  for (const FormatCase& c : FormatCases()) {
    if (!SameFormatOutput(c)) {
      std::fprintf(stderr, "conversion_bench: AppendFormatted, swprintf and fmt differ for %s\n", c.name);
      return 1;
    }
    benchmark::RegisterBenchmark((std::string("AppendFormatted/") + c.name).c_str(), BM_AppendFormatted, &c);
    benchmark::RegisterBenchmark((std::string("AppendFormattedGrowing/") + c.name).c_str(), BM_AppendFormattedGrowing,
                                 &c);
    benchmark::RegisterBenchmark((std::string("FormatCore/") + c.name).c_str(), BM_FormatCore, &c);
    benchmark::RegisterBenchmark((std::string("swprintf/") + c.name).c_str(), BM_Swprintf, &c);
    benchmark::RegisterBenchmark((std::string("fmt/") + c.name).c_str(), BM_Fmt, &c);
  }
  for (const PrinterCase& c : PrinterCases()) {
    if (!SamePrinterOutput(c)) {
      std::fprintf(stderr, "conversion_bench: the printer and fmt differ for %s\n", c.name);
      return 1;
    }
    benchmark::RegisterBenchmark((std::string("Printer/") + c.name).c_str(), BM_Printer, &c);
    benchmark::RegisterBenchmark((std::string("fmt_node/") + c.name).c_str(), BM_FmtNode, &c);
    benchmark::RegisterBenchmark((std::string("printer_and_fmt/") + c.name).c_str(), BM_PrinterAgainstFmt, &c);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
