// Benchmarks of the device-path library against the obvious alternatives,
// side by side in one run so that the ratios hold on a noisy machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "devpath/core/memory.h"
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

// A realistic mix: boot entries of PCI/SATA/NVMe/USB disks with GPT
// partitions and file paths, network boot paths, console paths.
const std::vector<std::string>& RealisticTexts() {
  static const std::vector<std::string> texts = {
      "PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)/HD(1,GPT,2D4A6F1C-0A1B-4C2D-9E8F-123456789ABC,0x800,0x100000)/"
      "\\EFI\\BOOT\\BOOTX64.EFI",
      "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(2,GPT,6B7C8D9E-0F10-4A2B-8C3D-4E5F60718293,0x100800,"
      "0x3A000000)/\\EFI\\ubuntu\\shimx64.efi",
      "PciRoot(0x0)/Pci(0x1B,0x4)/Pci(0x0,0x0)/NVMe(0x1,00-25-38-5B-71-B2-4C-3A)/HD(1,GPT,"
      "11223344-5566-7788-99AA-BBCCDDEEFF00,0x800,0x82000)/\\EFI\\Microsoft\\Boot\\bootmgfw.efi",
      "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001122334455,0x1)/IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,"
      "0.0.0.0)",
      "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001122334455,0x1)/IPv6(0000:0000:0000:0000:0000:0000:0000:"
      "0000,0x0,Static,0000:0000:0000:0000:0000:0000:0000:0000,0x40,0000:0000:0000:0000:0000:0000:0000:0000)/"
      "Uri(http://boot.example.com/images/x64/bootx64.efi)",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x1)/Uart(115200,8,N,1)/VenVt100Plus()",
      "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)",
      "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/USB(0x2,0x0)/UsbMassStorage(0x781,0x5581,0x6,0x50)",
  };
  return texts;
}

struct BinaryPath {
  std::vector<std::uint8_t> bytes;
  std::size_t nodes;
};

std::vector<BinaryPath> RealisticPaths() {
  Platform();
  std::vector<BinaryPath> paths;
  for (const std::string& text : RealisticTexts()) {
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(Widen(text).c_str(), &size, nullptr);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(path);
    std::size_t nodes = 0;
    for (std::size_t offset = 0; offset + 4 <= size && bytes[offset] != 0x7F;
         offset += bytes[offset + 2] | bytes[offset + 3] << 8) {
      ++nodes;
    }
    paths.push_back({std::vector<std::uint8_t>(bytes, bytes + size), nodes});
    PoolFree(path);
  }
  return paths;
}

void BM_DevicePathToText_RealisticMix(benchmark::State& state) {
  const std::vector<BinaryPath> paths = RealisticPaths();
  std::size_t nodes = 0, bytes = 0;
  const std::size_t allocations_before = Platform().TotalAllocations();
  for (auto _ : state) {
    for (const BinaryPath& path : paths) {
      CHAR16* text = DevicePathToText(path.bytes.data(), path.bytes.size(), 0, 1, nullptr);
      benchmark::DoNotOptimize(text);
      PoolFree(text);
      nodes += path.nodes;
      bytes += path.bytes.size();
    }
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["bytes/s"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
  state.counters["allocs/node"] =
      static_cast<double>(Platform().TotalAllocations() - allocations_before) / static_cast<double>(nodes);
}
BENCHMARK(BM_DevicePathToText_RealisticMix);

void BM_TextToDevicePath_RealisticMix(benchmark::State& state) {
  std::vector<std::u16string> texts;
  std::size_t nodes_per_round = 0;
  for (const BinaryPath& path : RealisticPaths()) nodes_per_round += path.nodes;
  for (const std::string& text : RealisticTexts()) texts.push_back(Widen(text));
  std::size_t nodes = 0, characters = 0;
  const std::size_t allocations_before = Platform().TotalAllocations();
  for (auto _ : state) {
    for (const std::u16string& text : texts) {
      UINTN size = 0;
      EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &size, nullptr);
      benchmark::DoNotOptimize(path);
      PoolFree(path);
      characters += text.size();
    }
    nodes += nodes_per_round;
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["bytes/s"] = benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kIsRate);
  state.counters["allocs/node"] =
      static_cast<double>(Platform().TotalAllocations() - allocations_before) / static_cast<double>(nodes);
}
BENCHMARK(BM_TextToDevicePath_RealisticMix);

// AppendFormatted (count pass and write pass) against one glibc swprintf of
// the same format and arguments.
struct FormatCase {
  const char16_t* format;
  const wchar_t* wide_format;
  std::vector<UINT64> arguments;
};

const std::vector<FormatCase>& FormatCases() {
  static const std::vector<FormatCase> cases = {
      {u"Pci(0x%x,0x%x)", L"Pci(0x%x,0x%x)", {0x1F, 2}},
      {u"HD(%d,%s,0x%08x,", L"HD(%d,%ls,0x%08X,", {1, 0, 0x12345678}},
      {u"0x%lx,0x%lx)", L"0x%lX,0x%lX)", {0x800, 0x100000}},
      {u"%02x", L"%02X", {0xAB}},
      {u"%d.%d.%d.%d", L"%d.%d.%d.%d", {192, 168, 0, 1}},
      {u"Uart(%ld,", L"Uart(%ld,", {115200}},
      {u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)", L"NVMe(0x%x,%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)",
       {1, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  return cases;
}

void BM_AppendFormatted(benchmark::State& state) {
  Platform();
  const FormatCase& c = FormatCases()[state.range(0)];
  static const char16_t kMbr[] = u"MBR";
  std::vector<UINT64> slots = c.arguments;
  if (state.range(0) == 1) slots[1] = reinterpret_cast<UINTN>(kMbr);
  TextAccumulator text{};
  for (auto _ : state) {
    text.Count = 0;
    AppendFormattedArgs(&text, c.format, FormatArgList{slots.data(), slots.size()});
    benchmark::DoNotOptimize(text.Str);
  }
  PoolFree(text.Str);
}
BENCHMARK(BM_AppendFormatted)->DenseRange(0, 6);

void BM_Swprintf(benchmark::State& state) {
  const FormatCase& c = FormatCases()[state.range(0)];
  wchar_t buffer[256];
  const std::vector<UINT64>& a = c.arguments;
  for (auto _ : state) {
    int n;
    switch (state.range(0)) {
      case 1: n = std::swprintf(buffer, 256, c.wide_format, int(a[0]), L"MBR", unsigned(a[2])); break;
      case 2: n = std::swprintf(buffer, 256, c.wide_format, a[0], a[1]); break;
      case 5: n = std::swprintf(buffer, 256, c.wide_format, a[0]); break;
      case 6:
        n = std::swprintf(buffer, 256, c.wide_format, unsigned(a[0]), unsigned(a[1]), unsigned(a[2]), unsigned(a[3]),
                          unsigned(a[4]), unsigned(a[5]), unsigned(a[6]), unsigned(a[7]), unsigned(a[8]));
        break;
      default:
        n = std::swprintf(buffer, 256, c.wide_format, unsigned(a[0]), a.size() > 1 ? unsigned(a[1]) : 0u,
                          a.size() > 2 ? unsigned(a[2]) : 0u, a.size() > 3 ? unsigned(a[3]) : 0u);
    }
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_Swprintf)->DenseRange(0, 6);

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
BENCHMARK(BM_LargePathOfSmallNodes)->RangeMultiplier(4)->Range(64 << 10, 1 << 20);

void BM_LargeVendorNode(benchmark::State& state) {
  Platform();
  const std::size_t data = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> node(20 + data, 0xA5);
  node[0] = 1, node[1] = 4, node[2] = static_cast<std::uint8_t>(node.size()), node[3] = static_cast<std::uint8_t>(node.size() >> 8);
  for (auto _ : state) {
    CHAR16* text = DevicePathToText(node.data(), node.size(), 0, 0, nullptr);
    benchmark::DoNotOptimize(text);
    PoolFree(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * node.size()));
}
BENCHMARK(BM_LargeVendorNode)->Arg(4000)->Arg(16000)->Arg(65000);

void BM_ManyAcpiAdrAddresses(benchmark::State& state) {
  Platform();
  std::u16string text = u"AcpiAdr(";
  for (int64_t index = 0; index < state.range(0); ++index) text += (index ? u",0x" : u"0x") + Widen(std::to_string(index + 1));
  text += u")";
  for (auto _ : state) {
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &size, nullptr);
    benchmark::DoNotOptimize(path);
    PoolFree(path);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_ManyAcpiAdrAddresses)->Arg(1000)->Arg(4000)->Arg(16000);

void BM_LargeTextOfFilePieces(benchmark::State& state) {
  Platform();
  std::u16string text;
  while (text.size() * 2 < static_cast<std::size_t>(state.range(0))) text += u"\\EFI\\BOOT/";
  for (auto _ : state) {
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &size, nullptr);
    benchmark::DoNotOptimize(path);
    PoolFree(path);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_LargeTextOfFilePieces)->RangeMultiplier(4)->Range(64 << 10, 1 << 20);

// The raw memory primitives against the C library's.
void BM_CopyBytes(benchmark::State& state) {
  std::vector<std::uint8_t> from(state.range(0), 1), to(state.range(0));
  for (auto _ : state) {
    CopyBytes(to.data(), from.data(), to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * to.size()));
}
BENCHMARK(BM_CopyBytes)->Arg(16)->Arg(256)->Arg(4096);

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint8_t> from(state.range(0), 1), to(state.range(0));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * to.size()));
}
BENCHMARK(BM_Memcpy)->Arg(16)->Arg(256)->Arg(4096);

void BM_ZeroBytes(benchmark::State& state) {
  std::vector<std::uint8_t> to(state.range(0));
  for (auto _ : state) {
    ZeroBytes(to.data(), to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * to.size()));
}
BENCHMARK(BM_ZeroBytes)->Arg(16)->Arg(256)->Arg(4096);

void BM_Memset(benchmark::State& state) {
  std::vector<std::uint8_t> to(state.range(0));
  for (auto _ : state) {
    std::memset(to.data(), 0, to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * to.size()));
}
BENCHMARK(BM_Memset)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
