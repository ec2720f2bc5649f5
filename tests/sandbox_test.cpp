// bootsim runs an image as untrusted code: the driver image with its entry
// point patched to exit, to execute an illegal instruction, to spin, to make
// a forbidden system call or to hand the services wild pointers is bad input
// with a message that says what the image did, or (for the pointers) a
// failed call; the store is untouched whenever the boot did not finish.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/file_io.h"
#include "host/sandbox.h"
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
    // xor eax,eax; call rax.
    {"CallsNull",
     {0x31, 0xC0, 0xFF, 0xD0},
     {},
     1,
     "the image crashed with SIGSEGV: it jumped to 0x0, where there is no code"},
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

// The driver image with code placed at its entry point.
Bytes PatchedImage(const Bytes& code, EntryPoint* entry) {
  Bytes image;
  std::string error;
  EXPECT_TRUE(host::ReadFileBytes(NVME_IMAGE_PATH, &image, &error)) << error;
  *entry = FindEntryPoint(image);
  EXPECT_NE(entry->file_offset, 0u);
  if (entry->file_offset == 0) return image;
  std::copy(code.begin(), code.end(), image.begin() + static_cast<std::ptrdiff_t>(entry->file_offset));
  return image;
}

TEST_P(HostileImageRun, IsContained) {
  const HostileImage& c = GetParam();
  EntryPoint entry;
  const Bytes image = PatchedImage(c.code, &entry);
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

// What a boot left, enough to tell two boots apart.
std::string Summary(const host::SandboxedBoot& boot) {
  std::string text = boot.ok ? "ok " + std::to_string(boot.record.outcome.entry_status) : "error " + boot.error;
  text += " calls " + std::to_string(boot.record.calls.size());
  for (const host::Variable* variable : boot.record.store.All()) {
    text += " " + host::VariableFileName(variable->name, variable->guid) + "=" + std::to_string(variable->attributes) +
            ":" + std::to_string(variable->data.size());
    std::uint32_t sum = 0;
    for (const std::uint8_t byte : variable->data) sum = sum * 31 + byte;
    text += ":" + std::to_string(sum);
  }
  for (const std::string& name : boot.record.locked) text += " locked " + name;
  return text;
}

// The reused child that fuzzing boots images in says of each hostile image
// what a fresh sandbox says, and the driver booted next in the same worker
// (or in the fresh child that replaced it) boots as it does alone. The
// child lives on through crashes and interrupted hangs; an exit ends it.
TEST(SandboxWorker, BootsAsAFreshSandboxDoes) {
  host::VariableStore store;
  host::Variable setup{u"Setup", EFI_GUID{0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}},
                       7, std::vector<std::uint8_t>(3382, 0)};
  setup.data[1738] = 1;
  store.Put(setup);
  EntryPoint entry;
  const Bytes driver = PatchedImage({}, &entry);
  const std::string alone = Summary(host::RunImageBootSandboxed(driver, store, host::BootPlan{}, {}, 10));
  ASSERT_EQ(alone.rfind("ok 0", 0), 0u) << alone;

  host::SandboxWorker worker({}, 3);
  for (const HostileImage& c : kHostileImages) {
    SCOPED_TRACE(c.name);
    const Bytes image = PatchedImage(c.code, &entry);
    const double timeout = c.extra_arguments.empty() ? 10 : 1;
    EXPECT_EQ(Summary(worker.Boot(image, store, host::BootPlan{}, timeout)),
              Summary(host::RunImageBootSandboxed(image, store, host::BootPlan{}, {}, timeout)));
    EXPECT_EQ(Summary(worker.Boot(driver, store, host::BootPlan{}, 10)), alone);
  }
  // Eighteen boots, three to a child: the exit ends the first child after
  // its first boot, and six children take the other seventeen.
  static_assert(std::size(kHostileImages) == 9);
  EXPECT_EQ(worker.ChildrenStarted(), 7u);
  const Bytes refused(100, 0);
  EXPECT_EQ(Summary(worker.Boot(refused, store, host::BootPlan{}, 10)),
            Summary(host::RunImageBootSandboxed(refused, store, host::BootPlan{}, {}, 10)));
}

// An image that spins calling a service is mostly in the stand-in when the
// time runs out: the worker's child gives the boot up at the next service
// call and lives on, and the driver boots after it as it does alone.
TEST(SandboxWorker, GivesUpAHangInTheStandInAtTheNextCall) {
  // sub rsp,0x38; mov rbx,rdx; loop: mov rax,[rbx+0x58]; GetVariable(NULL,
  // NULL, NULL, NULL, NULL); jmp loop.
  const Bytes spin = {0x48, 0x83, 0xEC, 0x38, 0x48, 0x89, 0xD3, 0x48, 0x8B, 0x43, 0x58, 0x31,
                      0xC9, 0x31, 0xD2, 0x45, 0x31, 0xC0, 0x45, 0x31, 0xC9, 0x48, 0xC7, 0x44,
                      0x24, 0x20, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x50, 0x48, 0xEB, 0xE4};
  EntryPoint entry;
  const Bytes spinner = PatchedImage(spin, &entry);
  const Bytes driver = PatchedImage({}, &entry);
  // A child that does not answer the interruption within its grace is
  // replaced, which is right too; on a machine loaded enough to starve it
  // for half a second that can happen, so the sequence is tried again with
  // a new worker before the child's recovery is said to be missing.
  std::size_t children = 0;
  for (int attempt = 0; attempt < 3 && children != 1; ++attempt) {
    host::SandboxWorker worker({}, 1000);
    const std::string alone = Summary(worker.Boot(driver, host::VariableStore{}, host::BootPlan{}, 10));
    for (int round = 0; round < 5; ++round) {
      // 0.1 s, so that the child has the longest grace (five times the
      // limit, at most 0.5 s) to answer the interruption on a loaded machine.
      EXPECT_EQ(worker.Boot(spinner, host::VariableStore{}, host::BootPlan{}, 0.1).error,
                "the image did not return within 0.1 s");
    }
    EXPECT_EQ(Summary(worker.Boot(driver, host::VariableStore{}, host::BootPlan{}, 10)), alone);
    children = worker.ChildrenStarted();
  }
  EXPECT_EQ(children, 1u);
}

// Pointers the stand-in must not follow although they lie in memory the
// child owns: into the stand-in's own frames above the image's part of the
// stack, and a size that is not aligned for its type. Each GetVariable is
// refused as a pointer outside the image's memory and touches nothing.
TEST(SandboxGuestMemory, RefusesTheStandInsFramesAndMisalignedPointers) {
  const std::vector<std::pair<const char*, Bytes>> cases = {
      // GetVariable(rsp+0x800, rsp+0x800, NULL, rsp+0x800, NULL): above the
      // entry point's frame.
      {"IntoTheStandInsFrames", {0x48, 0x83, 0xEC, 0x38, 0x48, 0x8B, 0x42, 0x58, 0x48, 0x8D, 0x8C, 0x24, 0x00, 0x08,
                                 0x00, 0x00, 0x48, 0x89, 0xCA, 0x45, 0x31, 0xC0, 0x49, 0x89, 0xC9, 0x48, 0xC7, 0x44,
                                 0x24, 0x20, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x50, 0x48, 0x48, 0x83, 0xC4, 0x38, 0xC3}},
      // GetVariable(NULL, NULL, NULL, rsp+0x29, NULL): a UINTN* one byte
      // off its alignment, in the image's own frame.
      {"MisalignedSize", {0x48, 0x83, 0xEC, 0x38, 0x48, 0x8B, 0x42, 0x58, 0x31, 0xC9, 0x31, 0xD2, 0x45,
                          0x31, 0xC0, 0x4C, 0x8D, 0x4C, 0x24, 0x29, 0x48, 0xC7, 0x44, 0x24, 0x20, 0x00,
                          0x00, 0x00, 0x00, 0xFF, 0x50, 0x48, 0x48, 0x83, 0xC4, 0x38, 0xC3}},
  };
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    EntryPoint entry;
    const host::SandboxedBoot boot =
        host::RunImageBootSandboxed(PatchedImage(code, &entry), host::VariableStore{}, host::BootPlan{}, {}, 10);
    ASSERT_TRUE(boot.ok) << boot.error;
    EXPECT_EQ(boot.record.outcome.entry_status, EFI_INVALID_PARAMETER);
    ASSERT_EQ(boot.record.calls.size(), 1u);
    EXPECT_EQ(boot.record.calls[0].service, host::Service::GetVariable);
    EXPECT_EQ(boot.record.calls[0].reason,
              "a pointer it was passed lies outside the image's memory or is not aligned for its type");
  }
}

// The processes whose parent is the given one, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (command) state ppid ...; the command may hold spaces and ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent) children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

// The processes the sandbox forks end with the tool that forked them. A tool
// killed while its image spins left the image spinning (reparented, with
// nobody to time it) until the machine restarted; for the worker that is
// its spawner and the children the spawner made. This test process adopts
// the orphans (a subreaper) so that it can wait for them.
TEST(SandboxProcesses, EndWithTheToolThatForkedThem) {
  EntryPoint entry;
  const Bytes spinner = PatchedImage({0xEB, 0xFE}, &entry);
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "one child per boot");
    const pid_t tool = fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
      if (worker) {
        host::SandboxWorker(nullptr, 1000).Boot(spinner, host::VariableStore{}, host::BootPlan{}, 60);
      } else {
        host::RunImageBootSandboxed(spinner, host::VariableStore{}, host::BootPlan{}, {}, 60);
      }
      _exit(0);
    }
    // Until the tool has started its sandbox, and a little longer for the
    // image to be spinning.
    for (int wait = 0; wait < 500 && ChildrenOf(tool).empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(tool, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    // Every process the tool left behind ends within 5 s and is reaped here.
    unsigned orphans = 0;
    bool outlived = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      const pid_t ended = waitpid(-1, &status, WNOHANG);
      if (ended > 0) {
        ++orphans;
        continue;
      }
      if (ended < 0 && errno == ECHILD) break;
      if (!outlived && std::chrono::steady_clock::now() > deadline) {
        outlived = true;
        for (const pid_t orphan : ChildrenOf(getpid())) kill(orphan, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(outlived) << "a process of the sandbox outlived the tool";
    EXPECT_GE(orphans, worker ? 2u : 1u);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
