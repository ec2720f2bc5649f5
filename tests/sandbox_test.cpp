// bootsim runs an image as untrusted code: the driver image with its entry
// point patched to exit, to execute an illegal instruction, to spin, to make
// a forbidden system call or to hand the services wild pointers is bad input
// with a message that says what the image did, or (for the pointers) a
// failed call; the store is untouched whenever the boot did not finish.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/file_io.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test_support::ProcessResult;
using test_support::RunProgram;

const std::string kBootsim = NVME_BIN_DIR "/bootsim";

std::uint32_t Read32(const Bytes& bytes, std::size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

struct EntryPoint {
  std::size_t file_offset;
  std::uint32_t text_offset;  // from the start of the section that holds it
};

EntryPoint FindEntryPoint(const Bytes& image) {
  const std::size_t pe = Read32(image, 0x3C);
  const std::size_t sections = image[pe + 6] | image[pe + 7] << 8;
  const std::size_t optional = pe + 24;
  const std::size_t table = optional + (image[pe + 20] | image[pe + 21] << 8);
  const std::uint32_t entry = Read32(image, optional + 16);
  for (std::size_t index = 0; index < sections; ++index) {
    const std::size_t header = table + 40 * index;
    const std::uint32_t address = Read32(image, header + 12), size = Read32(image, header + 8);
    if (entry >= address && entry < address + size) {
      return EntryPoint{Read32(image, header + 20) + (entry - address), entry - address};
    }
  }
  return EntryPoint{0, 0};
}

std::string HexOffset(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

struct HostileImage {
  const char* name;
  Bytes code;  // placed at the entry point
  std::vector<std::string> extra_arguments;
  int exit_code;
  std::string message;  // "@" stands for the entry point's .text offset
};
void PrintTo(const HostileImage& c, std::ostream* out) { *out << c.name; }

const HostileImage kHostileImages[] = {
    {"ExitGroup42",
     {0xBF, 42, 0, 0, 0, 0xB8, 231, 0, 0, 0, 0x0F, 0x05},
     {},
     1,
     "the image ended the boot by exiting with status 42"},
    {"IllegalInstruction", {0x0F, 0x0B}, {}, 1, "the image crashed with SIGILL at .text+@"},
    {"SpinsForever", {0xEB, 0xFE}, {"--timeout", "1"}, 1, "the image did not return within 1 s"},
    // getppid: the filter allows only what the stand-in needs.
    {"ForbiddenSystemCall", {0xB8, 110, 0, 0, 0, 0x0F, 0x05, 0xC3}, {}, 1, "the image crashed with SIGSYS at .text+0x"},
    {"ForbiddenSystemCallIsNamed",
     {0xB8, 110, 0, 0, 0, 0x0F, 0x05, 0xC3},
     {},
     1,
     "system call 110 is not allowed in the sandbox"},
    {"WritesToItsOwnCode",
     {0xC6, 0x05, 0xF9, 0xFF, 0xFF, 0xFF, 0x90, 0xC3},
     {},
     1,
     "the image crashed with SIGSEGV at .text+@"},
    // SignalEvent(NULL): sub rsp,0x28; mov rax,[rdx+0x60]; xor ecx,ecx;
    // call [rax+0x68]; add rsp,0x28; ret. The call fails; the entry point
    // returns its status.
    {"SignalEventOfNull",
     {0x48, 0x83, 0xEC, 0x28, 0x48, 0x8B, 0x42, 0x60, 0x31, 0xC9, 0xFF, 0x50, 0x68, 0x48, 0x83, 0xC4, 0x28, 0xC3},
     {},
     0,
     "boot 1: entry returned Invalid Parameter\n"},
    // GetVariable(0x1000, 0x2000, NULL, 0x3000, NULL): pointers into memory
    // the image does not own are refused, not followed.
    {"GetVariableWithWildPointers",
     {0x48, 0x83, 0xEC, 0x38, 0x48, 0x8B, 0x42, 0x58, 0xB9, 0x00, 0x10, 0x00, 0x00, 0xBA, 0x00,
      0x20, 0x00, 0x00, 0x45, 0x31, 0xC0, 0x41, 0xB9, 0x00, 0x30, 0x00, 0x00, 0x48, 0xC7, 0x44,
      0x24, 0x20, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x50, 0x48, 0x48, 0x83, 0xC4, 0x38, 0xC3},
     {},
     0,
     "boot 1: entry returned Invalid Parameter\n"},
};

class HostileImageRun : public ::testing::TestWithParam<HostileImage> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sandbox-test-XXXXXX";
    directory = mkdtemp(pattern);
    store = directory + "/store";
    fs::create_directory(store);
    Bytes setup(4 + 3382, 0);
    setup[0] = 7;
    setup[4 + 1738] = 1;
    std::ofstream(store + "/Setup-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9", std::ios::binary)
        .write(reinterpret_cast<const char*>(setup.data()), static_cast<std::streamsize>(setup.size()));
  }
  void TearDown() override { fs::remove_all(directory); }

  std::string directory, store;
};

TEST_P(HostileImageRun, IsContained) {
  const HostileImage& c = GetParam();
  Bytes image;
  std::string error;
  ASSERT_TRUE(host::ReadFileBytes(NVME_IMAGE_PATH, &image, &error)) << error;
  const EntryPoint entry = FindEntryPoint(image);
  ASSERT_NE(entry.file_offset, 0u);
  std::copy(c.code.begin(), c.code.end(), image.begin() + static_cast<std::ptrdiff_t>(entry.file_offset));
  const std::string patched = directory + "/patched.efi";
  std::ofstream(patched, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  const std::string before = test_support::ReadWholeFile(store + "/Setup-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9");

  std::vector<std::string> arguments = {"--image", patched, "--vars", store, "--in-place", "--format", "lines"};
  arguments.insert(arguments.end(), c.extra_arguments.begin(), c.extra_arguments.end());
  const ProcessResult result = RunProgram(kBootsim, arguments);
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  std::string message = c.message;
  if (const std::size_t at = message.find('@'); at != std::string::npos) {
    message.replace(at, 1, HexOffset(entry.text_offset));
  }
  if (c.exit_code == 1) {
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(test_support::ReadWholeFile(store + "/Setup-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(store), fs::directory_iterator()), 1);
  } else {
    EXPECT_NE(result.out.find(message), std::string::npos) << result.out << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Bootsim, HostileImageRun, ::testing::ValuesIn(kHostileImages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
