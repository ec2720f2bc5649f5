// Inputs that are not regular files: both programs refuse a FIFO, a device
// or a directory before opening it for reading. A FIFO without a writer
// would otherwise hold the program forever, so every run here is under a
// time limit and a hang shows as exit status 124.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

using test_support::ProcessResult;
using test_support::RunProgram;

const std::string kDevpath = NVME_BIN_DIR "/devpath";
const std::string kBootsim = NVME_BIN_DIR "/bootsim";
const std::string kSetupGuid = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9";

struct NonRegularCase {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;  // "FIFO", "STORE" stand for the fixture's paths
  const char* message_part;
};
void PrintTo(const NonRegularCase& c, std::ostream* out) { *out << c.name; }

class NonRegularInput : public ::testing::TestWithParam<NonRegularCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/non-regular-XXXXXX";
    directory = mkdtemp(pattern);
    fifo = directory + "/input.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A store whose one variable file is a FIFO.
    store = directory + "/store";
    std::filesystem::create_directory(store);
    ASSERT_EQ(mkfifo((store + "/Setup-" + kSetupGuid).c_str(), 0600), 0);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  std::string directory, fifo, store;
};

TEST_P(NonRegularInput, IsRefusedWithoutWaiting) {
  const NonRegularCase& c = GetParam();
  std::vector<std::string> arguments = {"10", c.program};
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument == "FIFO" ? fifo : argument == "STORE" ? store : argument);
  }
  const ProcessResult result = RunProgram("timeout", arguments);
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find(c.message_part), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, NonRegularInput,
    ::testing::Values(NonRegularCase{"DevpathFileFifo", kDevpath, {"to-text", "--file", "FIFO"}, "a FIFO"},
                      NonRegularCase{"DevpathEfivarFifo", kDevpath, {"to-text", "--efivar", "FIFO"}, "a FIFO"},
                      NonRegularCase{
                          "DevpathFileDevice", kDevpath, {"to-text", "--file", "/dev/zero"}, "a character device"},
                      NonRegularCase{"BootsimImageFifo", kBootsim, {"--image", "FIFO"}, "a FIFO"},
                      NonRegularCase{"BootsimImageDevice", kBootsim, {"--image", "/dev/zero"}, "a character device"},
                      NonRegularCase{"BootsimVariableFileFifo", kBootsim, {"--vars", "STORE"}, "a FIFO"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
