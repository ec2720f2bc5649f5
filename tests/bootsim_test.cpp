// bootsim as a program: its output contract, its store directory, its exit
// statuses, and the same results with the linked driver and with the image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

using test_support::ProcessResult;
using test_support::RunProgram;
using Bytes = std::vector<std::uint8_t>;

const std::string kBootsim = NVME_BIN_DIR "/bootsim";
const std::string kImage = NVME_IMAGE_PATH;
const std::string kSetupGuid = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9";
const std::string kRequestGuid = "a8a2093b-fefa-43c1-8e62-ce526847265e";
const std::string kSetupFile = "Setup-" + kSetupGuid;
const std::string kNvmeFile = "TcgNvmeVar-" + kSetupGuid;
const std::string kRequestFile = "QEBTCGPPIVAR-" + kRequestGuid;

std::string ZeroHex(std::size_t bytes) { return std::string(2 * bytes, '0'); }

// The variable lines after a boot of the built-in store with the controller
// arriving after the driver.
std::string DefaultVariables() {
  return "var QEBTCGPPIVAR-" + kRequestGuid + " attrs=0x7 size=24 locked=no data=61" + ZeroHex(23) + "\n" +
         "var Setup-" + kSetupGuid + " attrs=0x7 size=3382 locked=no data=" + ZeroHex(3382) + "\n" +
         "var TcgNvmeVar-" + kSetupGuid + " attrs=0x3 size=1 locked=yes data=01\n";
}

TEST(Bootsim, DefaultRunTellsTheBootsStory) {
  const ProcessResult result = RunProgram(kBootsim, {});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "boot 1: entry returned Success\n"
            "boot 1: notification registered\n"
            "boot 1: notification ran 1 times\n" +
                DefaultVariables() + "boot 1: pool blocks outstanding 0\n");
  EXPECT_EQ(result.err, "");
}

TEST(Bootsim, TraceListsTheDriversCallsInOrder) {
  const std::string setup = "Setup-" + kSetupGuid;
  const std::string nvme = "TcgNvmeVar-" + kSetupGuid;
  const ProcessResult result = RunProgram(kBootsim, {"--trace"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "call GetVariable(" + setup + " attrs=0x7 size=3382) -> Success\n"
            "call SetVariable(" + setup + " attrs=0x7 size=3382) -> Success\n"
            "call SetVariable(QEBTCGPPIVAR-" + kRequestGuid + " attrs=0x7 size=24) -> Success\n"
            "call LocateHandleBuffer() -> Not Found\n"
            "call GetVariable(" + nvme + " attrs=0x0 size=1) -> Not Found\n"
            "call SetVariable(" + nvme + " attrs=0x3 size=1) -> Success\n"
            "call CreateEvent() -> Success\n"
            "call RegisterProtocolNotify() -> Success\n"
            "boot 1: entry returned Success\n"
            "boot 1: notification registered\n"
            "call LocateHandleBuffer() -> Success\n"
            "call HandleProtocol() -> Success\n"
            "call GetVariable(" + nvme + " attrs=0x3 size=1) -> Success\n"
            "call SetVariable(" + nvme + " attrs=0x3 size=1) -> Success\n"
            "call LocateProtocol() -> Success\n"
            "call RequestLock(" + nvme + ") -> Success\n"
            "call FreePool() -> Success\n"
            "call CloseEvent() -> Success\n"
            "boot 1: notification ran 1 times\n" +
                DefaultVariables() + "boot 1: pool blocks outstanding 0\n");
}

// The same options with the linked driver and with the image give the same
// output, line for line.
class SameBothWays : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SameBothWays, LinkedAndImage) {
  std::vector<std::string> with_image = {"--image", kImage};
  with_image.insert(with_image.end(), GetParam().begin(), GetParam().end());
  const ProcessResult linked = RunProgram(kBootsim, GetParam());
  const ProcessResult image = RunProgram(kBootsim, with_image);
  EXPECT_EQ(linked.exit_code, 0) << linked.err;
  EXPECT_EQ(image.exit_code, 0) << image.err;
  EXPECT_FALSE(linked.out.empty());
  EXPECT_EQ(linked.out, image.out);
}

INSTANTIATE_TEST_SUITE_P(
    Bootsim, SameBothWays,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--trace", "--boots", "3"},
                      std::vector<std::string>{"--nvme-at-load", "1", "--nvme-later", "0", "--trace"},
                      std::vector<std::string>{"--nvme-at-load", "2", "--no-lock-protocol", "--nvme-later", "2"},
                      std::vector<std::string>{"--fail", "CreateEvent", "--trace"},
                      std::vector<std::string>{"--fail", "RegisterProtocolNotify", "--nvme-later", "2"},
                      std::vector<std::string>{"--fail", "GetVariable@2", "--fail", "SetVariable@4", "--boots", "2",
                                               "--trace"},
                      std::vector<std::string>{"--fail", "FreePool", "--nvme-at-load", "1"},
                      std::vector<std::string>{"--fail", "HandleProtocol", "--nvme-at-load", "3", "--trace"}));

// Lines of the output that begin with the prefix.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

TEST(Bootsim, LaterBootsSeeTheStoreTheEarlierOnesLeft) {
  const ProcessResult result = RunProgram(kBootsim, {"--boots", "2", "--trace"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The option fired once: boot 2 reads it as 0 and writes no request.
  EXPECT_EQ(LinesStartingWith(result.out, "call SetVariable(QEBTCGPPIVAR").size(), 1u);
  // Locks last one boot: boot 2 resets the record to 0 before the
  // controller arrives and sets it to 1 again.
  EXPECT_EQ(LinesStartingWith(result.out, "call SetVariable(TcgNvmeVar").size(), 4u);
  EXPECT_EQ(LinesStartingWith(result.out, "boot 2: notification ran 1 times").size(), 1u);
}

TEST(Bootsim, FaultCallsCountOverTheWholeRun) {
  // CreateEvent's second call in the run is boot 2's.
  const ProcessResult result = RunProgram(kBootsim, {"--boots", "2", "--fail", "CreateEvent@2"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(LinesStartingWith(result.out, "boot 1: notification registered").size(), 1u);
  EXPECT_EQ(LinesStartingWith(result.out, "boot 2: no notification").size(), 1u);
  EXPECT_EQ(LinesStartingWith(result.out, "boot 2: notification ran 0 times").size(), 1u);
  EXPECT_EQ(LinesStartingWith(result.out, "boot 2: entry returned Device Error").size(), 1u);
}

TEST(Bootsim, CallNumbersBeyondTheRunFailNothing) {
  const ProcessResult plain = RunProgram(kBootsim, {"--trace"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  for (const std::string call : {"1000001", "4294967297", "99999999999999999999999"}) {
    const ProcessResult result = RunProgram(kBootsim, {"--trace", "--fail", "GetVariable@" + call});
    EXPECT_EQ(result.exit_code, 0) << call << ": " << result.err;
    EXPECT_EQ(result.out, plain.out) << call;
  }
}

TEST(Bootsim, LeakedHandleBufferIsCounted) {
  const ProcessResult result = RunProgram(kBootsim, {"--fail", "FreePool", "--nvme-later", "2"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(LinesStartingWith(result.out, "boot 1: pool blocks outstanding 1").size(), 1u) << result.out;
}

class BootsimStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bootsim-test-XXXXXX";
    directory = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream(directory + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes ReadFile(const std::string& name) {
    std::ifstream file(directory + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // Every file's name and content.
  std::map<std::string, Bytes> Snapshot() {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      files[entry.path().filename()] = ReadFile(entry.path().filename());
    }
    return files;
  }
  void WriteSetup(std::uint8_t option) {
    Bytes setup(4 + 3382, 0);
    setup[0] = 7;
    setup[4 + 1738] = option;
    WriteFile(kSetupFile, setup);
  }

  std::string directory;
};

TEST_F(BootsimStore, IsReadAndWrittenBackAfterTheBoot) {
  WriteSetup(1);
  WriteFile("Volatile-" + kSetupGuid, {0x06, 0, 0, 0, 1});
  const ProcessResult result = RunProgram(kBootsim, {"--image", kImage, "--vars", directory});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(LinesStartingWith(result.out, "var Volatile").size(), 0u) << "volatile variables end with the boot";

  Bytes cleared(4 + 3382, 0);
  cleared[0] = 7;
  Bytes request(4 + 24, 0);
  request[0] = 7;
  request[4] = 0x61;
  const std::map<std::string, Bytes> expected = {
      {kSetupFile, cleared}, {kRequestFile, request}, {kNvmeFile, Bytes{3, 0, 0, 0, 1}}};
  EXPECT_EQ(Snapshot(), expected);

  // The next run boots from what this one left: no controller this time.
  const ProcessResult next = RunProgram(kBootsim, {"--vars", directory, "--nvme-later", "0"});
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(LinesStartingWith(next.out, "var TcgNvmeVar-" + kSetupGuid + " attrs=0x3 size=1 locked=no data=00").size(),
            1u)
      << next.out;
  EXPECT_EQ(ReadFile(kNvmeFile), (Bytes{3, 0, 0, 0, 0}));
}

TEST_F(BootsimStore, VariablesAreListedByNameThenGuid) {
  // GUID texts whose order differs from the order of the GUIDs' bytes, and
  // names where one is a prefix of another or differs only in case.
  const std::string low = "Ab-01000000-0000-0000-0000-000000000000";
  const std::string high = "Ab-00000001-0000-0000-0000-000000000000";
  const std::string plus = "Ab+-00000000-0000-0000-0000-000000000000";
  const std::string lower = "ab-00000000-0000-0000-0000-000000000000";
  for (const std::string& name : {lower, plus, low, high}) WriteFile(name, {7, 0, 0, 0, 1});
  WriteSetup(0);
  const ProcessResult result = RunProgram(kBootsim, {"--vars", directory, "--nvme-later", "0"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> names;
  for (const std::string& line : LinesStartingWith(result.out, "var ")) {
    names.push_back(line.substr(4, line.find(' ', 4) - 4));
  }
  EXPECT_EQ(names, (std::vector<std::string>{high, low, plus, kSetupFile, kNvmeFile, lower}));
}

// Bad input: exit 1, a message on stderr, nothing on stdout, the store as it was.
struct BadInput {
  const char* name;
  std::vector<std::string> arguments;  // "DIR" stands for the store directory
  const char* message_part;
};

class BadInputLeavesTheStore : public BootsimStore, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputLeavesTheStore, Untouched) {
  WriteSetup(1);
  WriteFile("NotAPe.efi-" + kSetupGuid, {0x07, 0, 0, 0, 'M', 'Z'});
  if (std::string(GetParam().name) == "ShortVariableFile") WriteFile("Short-" + kSetupGuid, {7, 0});
  const auto before = Snapshot();
  std::vector<std::string> arguments;
  for (const std::string& argument : GetParam().arguments) {
    if (argument == "DIR") {
      arguments.push_back(directory);
    } else if (argument == "NOTPE") {
      arguments.push_back(directory + "/NotAPe.efi-" + kSetupGuid);
    } else {
      arguments.push_back(argument);
    }
  }
  const ProcessResult result = RunProgram(kBootsim, arguments);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find(GetParam().message_part), std::string::npos) << result.err;
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Bootsim, BadInputLeavesTheStore,
    ::testing::Values(BadInput{"ImageNotPe", {"--vars", "DIR", "--image", "NOTPE"}, "truncated"},
                      BadInput{"ImageMissing", {"--vars", "DIR", "--image", "/nonexistent.efi"}, "/nonexistent.efi"},
                      BadInput{"ImageIsADirectory", {"--vars", "DIR", "--image", "DIR"}, "not a regular file"},
                      BadInput{"ShortVariableFile", {"--vars", "DIR", "--image", NVME_IMAGE_PATH}, "Short-"},
                      BadInput{"StoreMissing", {"--vars", "/nonexistent-store"}, "/nonexistent-store"}),
    [](const auto& info) { return std::string(info.param.name); });

class UsageError : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageError, ExitsWithTwo) {
  const ProcessResult result = RunProgram(kBootsim, GetParam());
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("usage: bootsim"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Bootsim, UsageError,
    ::testing::Values(std::vector<std::string>{"--frobnicate"}, std::vector<std::string>{"extra"},
                      std::vector<std::string>{"--vars"}, std::vector<std::string>{"--boots", "0"},
                      std::vector<std::string>{"--boots", "two"}, std::vector<std::string>{"--nvme-at-load", "-1"},
                      std::vector<std::string>{"--nvme-later", "99999999999"},
                      std::vector<std::string>{"--fail", "Reboot"}, std::vector<std::string>{"--fail", "GetVariable@0"},
                      std::vector<std::string>{"--fail", "GetVariable@"},
                      std::vector<std::string>{"--fail", "getvariable"}));

}  // namespace
