// Benchmarks of the device-path library against the obvious alternatives,
// side by side in one run so that the ratios hold on a noisy machine. After
// the usual table the run prints a summary: each ratio, each rate and the
// growth of the time per byte on the hostile sizes, beside its target.
//
//   build-bench/bin/conversion_bench [Google Benchmark options]
//   build-bench/bin/conversion_bench --print-mix     (the realistic mix, one text a line)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/memory.h"
#include "devpath/device_path_text.h"
#include "host/firmware.h"
#include "print/text_accumulator.h"

namespace {

// One stand-in for the whole run: pool calls go through it as in the tests.
host::Firmware& Platform() {
  static host::Firmware firmware;
  return firmware;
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

// AppendFormatted against one glibc swprintf of the same format and
// arguments, and beside them one pass of the engine alone (FormatCore writing
// into a buffer it already has). The engine's hexadecimal is always upper
// case, so swprintf gets %X where the engine has %x; the engine's %g is the
// GUID spelled out as its eleven directives. For the main comparison the
// accumulator is emptied before each append and keeps its buffer, as the
// swprintf side writes into a buffer it already has: the append fits, so it
// is one pass that writes and counts. The growing case starts from an empty
// accumulator every time: a count, an allocation, a write and the release,
// the cost of an append that does not fit.
const EFI_GUID kSignature = {0x2D4A6F1C, 0x0A1B, 0x4C2D, {0x9E, 0x8F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
const std::uint8_t kData[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
const std::uint8_t kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

template <typename... Arguments>
std::vector<UINT64> Slots(Arguments... values) {
  return {FormatSlot(values)...};
}

struct FormatCase {
  const char* name;
  const CHAR16* format;
  std::vector<UINT64> slots;
  int (*library)(wchar_t* buffer, std::size_t size);
};

const std::vector<FormatCase>& FormatCases() {
  static const std::vector<FormatCase> cases = {
      {"Pci", u"Pci(0x%x,0x%x)", Slots(0x1F, 0x2),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"Pci(0x%X,0x%X)", 0x1F, 0x2); }},
      {"HD_MBR", u"HD(%u,%s,0x%08x,", Slots(1u, u"MBR", 0x1234ABCDu),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"HD(%u,%ls,0x%08X,", 1u, L"MBR", 0x1234ABCDu); }},
      {"HD_GPT", u"HD(%u,%s,%g,", Slots(1u, u"GPT", &kSignature),
       [](wchar_t* b, std::size_t n) {
         const EFI_GUID& g = kSignature;
         return std::swprintf(b, n, L"HD(%u,%ls,%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X,", 1u, L"GPT",
                              g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                              g.Data4[5], g.Data4[6], g.Data4[7]);
       }},
      {"HD_range", u"0x%lx,0x%lx)", Slots(UINT64{0x800}, UINT64{0x100000}),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"0x%lX,0x%lX)", 0x800ul, 0x100000ul); }},
      {"MAC", u"MAC(%02x%02x%02x%02x%02x%02x,0x%x)", Slots(kMac[0], kMac[1], kMac[2], kMac[3], kMac[4], kMac[5], 1),
       [](wchar_t* b, std::size_t n) {
         return std::swprintf(b, n, L"MAC(%02X%02X%02X%02X%02X%02X,0x%X)", kMac[0], kMac[1], kMac[2], kMac[3],
                              kMac[4], kMac[5], 1);
       }},
      {"IPv4", u"%d.%d.%d.%d", Slots(192, 168, 1, 20),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"%d.%d.%d.%d", 192, 168, 1, 20); }},
      {"Vendor16", u"VenHw(%g,%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x)",
       Slots(&kSignature, kData[0], kData[1], kData[2], kData[3], kData[4], kData[5], kData[6], kData[7], kData[8],
             kData[9], kData[10], kData[11], kData[12], kData[13], kData[14], kData[15]),
       [](wchar_t* b, std::size_t n) {
         const EFI_GUID& g = kSignature;
         const std::uint8_t* d = kData;
         return std::swprintf(b, n,
                              L"VenHw(%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X,"
                              L"%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X)",
                              g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                              g.Data4[5], g.Data4[6], g.Data4[7], d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7],
                              d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
       }},
      {"Uart", u"Uart(%lu,%d,%c,%s)", Slots(UINT64{115200}, 8, u'N', u"1"),
       [](wchar_t* b, std::size_t n) { return std::swprintf(b, n, L"Uart(%lu,%d,%lc,%ls)", 115200ul, 8, L'N', L"1"); }},
      {"NVMe", u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)",
       Slots(1, 0x00, 0x25, 0x38, 0x5B, 0x71, 0xB2, 0x4C, 0x3A),
       [](wchar_t* b, std::size_t n) {
         return std::swprintf(b, n, L"NVMe(0x%X,%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)", 1, 0x00, 0x25, 0x38, 0x5B,
                              0x71, 0xB2, 0x4C, 0x3A);
       }},
  };
  return cases;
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

// Both texts must be the same, or the comparison means nothing.
bool SameFormatOutput(const FormatCase& c) {
  TextAccumulator text{};
  AppendFormattedArgs(&text, c.format, ArgumentsOf(c));
  wchar_t buffer[256];
  const int n = c.library(buffer, 256);
  bool same = n >= 0 && static_cast<UINTN>(n) == text.Count;
  for (int index = 0; same && index < n; ++index) same = text.Str[index] == static_cast<CHAR16>(buffer[index]);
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
      // With --benchmark_repetitions the fastest repetition stands for the
      // benchmark: on a shared machine the slower ones measure the others.
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      const auto found = results_.find(run.benchmark_name());
      if (found != results_.end() && found->second.seconds <= seconds) continue;
      results_[run.benchmark_name()] = {seconds, run.counters};
    }
    ConsoleReporter::ReportRuns(reports);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nSummary (every figure from this run; the fastest repetition of each benchmark)\n");
    std::printf("%-44s %12s %12s\n", "figure", "value", "target");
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
    Rate("DevicePathToText M nodes/s", "BM_DevicePathToText_RealisticMix", "nodes/s", ">= 5.00");
    Rate("TextToDevicePath M nodes/s", "BM_TextToDevicePath_RealisticMix", "nodes/s", ">= 3.00");
    Counter("DevicePathToText allocations/node", "BM_DevicePathToText_RealisticMix", "allocs/node");
    Counter("TextToDevicePath allocations/node", "BM_TextToDevicePath_RealisticMix", "allocs/node");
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
  struct Result {
    double seconds = 0;
    benchmark::UserCounters counters;
  };

  const Result* Find(const std::string& name) const {
    const auto found = results_.find(name);
    return found == results_.end() ? nullptr : &found->second;
  }

  void Line(const std::string& figure, const Result* a, const Result* b, double value, const char* target) {
    if (a == nullptr || b == nullptr) return;  // filtered out of this run
    std::printf("%-44s %12.2f %12s\n", figure.c_str(), value, target);
  }

  void Ratio(const std::string& figure, const std::string& numerator, const std::string& denominator,
             const char* target) {
    const Result* a = Find(numerator);
    const Result* b = Find(denominator);
    if (a != nullptr && b != nullptr) Line(figure, a, b, a->seconds / b->seconds, target);
  }

  // Time per byte at the larger size over time per byte at the smaller one.
  void PerByte(const std::string& figure, const std::string& large, const std::string& small) {
    const Result* a = Find(large);
    const Result* b = Find(small);
    if (a == nullptr || b == nullptr) return;
    const double per_byte_large = 1 / a->counters.at("bytes_per_second").value;
    const double per_byte_small = 1 / b->counters.at("bytes_per_second").value;
    Line(figure, a, b, per_byte_large / per_byte_small, "<= 1.50");
  }

  void Rate(const std::string& figure, const std::string& name, const char* counter, const char* target) {
    const Result* a = Find(name);
    if (a != nullptr) Line(figure, a, a, a->counters.at(counter).value / 1e6, target);
  }

  void Counter(const std::string& figure, const std::string& name, const char* counter) {
    const Result* a = Find(name);
    if (a != nullptr) Line(figure, a, a, a->counters.at(counter).value, "");
  }

  std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
  // The mix itself, one text per line, for scripts/bench-devpath.
  if (argc == 2 && std::strcmp(argv[1], "--print-mix") == 0) {
    for (const std::string& text : RealisticTexts()) std::printf("%s\n", text.c_str());
    return 0;
  }
  Platform();
  for (const FormatCase& c : FormatCases()) {
    if (!SameFormatOutput(c)) {
      std::fprintf(stderr, "conversion_bench: AppendFormatted and swprintf differ for %s\n", c.name);
      return 1;
    }
    benchmark::RegisterBenchmark((std::string("AppendFormatted/") + c.name).c_str(), BM_AppendFormatted, &c);
    benchmark::RegisterBenchmark((std::string("AppendFormattedGrowing/") + c.name).c_str(), BM_AppendFormattedGrowing,
                                 &c);
    benchmark::RegisterBenchmark((std::string("FormatCore/") + c.name).c_str(), BM_FormatCore, &c);
    benchmark::RegisterBenchmark((std::string("swprintf/") + c.name).c_str(), BM_Swprintf, &c);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
