#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"

namespace {

using test_support::RunProgram;
using test_support::ShellQuote;

const std::string kDevpath = std::string(NVME_BIN_DIR) + "/devpath";

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int exit_code;
  std::string out;
  bool err_empty;
};
void PrintTo(const CliCase& c, std::ostream* out) { *out << c.name; }


const CliCase kCases[] = {
    {"HexArgument", {"to-text", "02010C00D041030A00000000 7FFF0400"}, "", 0, "PciRoot(0x0)\n", true},
    {"LowerCaseHexWithBlanks", {"to-text", "01 01 06 00 02 1f"}, "", 0, "Pci(0x1F,0x2)\n", true},
    {"EmptyHexIsTheEmptyPath", {"to-text", ""}, "", 0, "\n", true},
    {"ShortcutsFlag",
     {"to-text", "--shortcuts", "030A1400 6560A6DF19B4D3119A2D0090273FC14D"},
     "",
     0,
     "VenVt100()\n",
     true},
    {"DisplayOnlyFlag", {"to-text", "--display-only", "03010800 0100 0000"}, "", 0, "Ata(0x0)\n", true},
    {"MalformedPathFails", {"to-text", "01010200"}, "", 1, "", false},
    {"OddHexDigitsFail", {"to-text", "010"}, "", 1, "", false},
    {"NonHexFails", {"to-text", "0x01"}, "", 1, "", false},
    {"FromTextArgument", {"from-text", "Pci(0x1F,0x2)"}, "", 0, "01010600021F7FFF0400\n", true},
    {"FromTextUtf8FilePath", {"from-text", "\xC3\xA9"}, "", 0, "04040800E90000007FFF0400\n", true},
    {"FromTextOutsideUcs2Fails", {"from-text", "\xF0\x9F\x98\x80"}, "", 1, "", false},
    {"FromTextInvalidUtf8Fails", {"from-text", "\xC3"}, "", 1, "", false},
    {"FromTextErrorFails", {"from-text", "Pci(0x1F"}, "", 1, "", false},
    {"LineModeToText",
     {"to-text"},
     "0101060002 1F\r\n01010200\n\n7FFF0400",
     1,
     "Pci(0x1F,0x2)\nerror: node at byte 0 has length 2, below 4\n\n\n",
     false},
    {"LineModeFromText",
     {"from-text"},
     "Pci(0x1F,0x2)\nMsg(1\n",
     1,
     "01010600021F7FFF0400\nerror: unbalanced parenthesis at character 3\n",
     false},
    // Only "\n" or "\r\n" ends a line: a '\r' on a last line without "\n" is
    // a character of the text (here of a file path).
    {"LineModeLastLineKeepsItsCarriageReturn",
     {"from-text"},
     "HardwarePath(2)\r\nA\r",
     0,
     "010204007FFF0400\n04040A0041000D0000007FFF0400\n",
     true},
    {"LineModeAllGood", {"from-text"}, "HardwarePath(2)\n\\EFI\n", 0, "010204007FFF0400\n04040E005C004500460049000000" "7FFF0400\n", true},
    {"NoCommand", {}, "", 2, "", false},
    {"UnknownCommand", {"to-bytes"}, "", 2, "", false},
    {"UnknownOption", {"to-text", "--verbose"}, "", 2, "", false},
    {"TwoInputs", {"to-text", "7FFF0400", "7FFF0400"}, "", 2, "", false},
    {"TwoFiles", {"to-text", "--file", "/dev/null", "--file", "/dev/null"}, "", 2, "", false},
    {"FileWithoutName", {"to-text", "--file"}, "", 2, "", false},
    {"MissingFileFails", {"to-text", "--file", "/nonexistent/path"}, "", 1, "", false},
    {"DirectoryAsFileFails", {"to-text", "--file", "/"}, "", 1, "", false},
    {"DirectoryAsVariableFileFails", {"to-text", "--efivar", "/"}, "", 1, "", false},
    // The conventions: --help at every level on stdout, --version, --opt=value, --, -.
    {"VersionAtTopLevel", {"--version"}, "", 0, "devpath 0.2.0\n", true},
    {"DoubleDashEndsOptions", {"from-text", "--", "--help"}, "", 0, "040412002D002D00680065006C00700000007FFF0400\n", true},
    {"DashIsStandardInput", {"from-text", "-"}, "HardwarePath(2)\n", 0, "010204007FFF0400\n", true},
    {"OptionAfterOperand", {"to-text", "030A1400 6560A6DF19B4D3119A2D0090273FC14D", "--shortcuts"}, "", 0, "VenVt100()\n", true},
    {"OptionWithEquals", {"to-text", "--file=/nonexistent/path"}, "", 1, "", false},
    {"OptionValueMissing", {"from-text", "-o"}, "", 2, "", false},
    {"FlagTakesNoValue", {"to-text", "--json=yes", "7FFF0400"}, "", 2, "", false},
    {"BinaryNeedsOneText", {"from-text", "--binary"}, "", 2, "", false},
    {"BinaryAndOutputConflict", {"from-text", "--binary", "-o", "/tmp/x", "HardwarePath(2)"}, "", 2, "", false},
    {"IgnoredBytesNoted",
     {"to-text", "01010600021F7FFF0400AABB"},
     "",
     0,
     "Pci(0x1F,0x2)\n",
     false},
    {"ToTextJson",
     {"to-text", "--json", " 01010600021F7FFF0400AABB "},
     "",
     0,
     "{\"input\":\"01010600021F7FFF0400AABB\",\"ok\":true,\"text\":\"Pci(0x1F,0x2)\",\"ignored_bytes\":2}\n",
     false},
    {"ToTextJsonLineMode",
     {"to-text", "--json"},
     "7FFF0400\n0101\n",
     1,
     "{\"input\":\"7FFF0400\",\"ok\":true,\"text\":\"\",\"ignored_bytes\":0}\n"
     "{\"input\":\"0101\",\"ok\":false,\"error\":\"truncated node header at byte 0\"}\n",
     false},
    {"FromTextJsonWarnsWhatStrictRefuses",
     {"from-text", "--json", "pciroot(0)"},
     "",
     0,
     "{\"input\":\"pciroot(0)\",\"ok\":true,\"hex\":\"04041A0070006300690072006F006F00740028003000290000007FFF0400\","
     "\"warnings\":[\"piece 1: \\\"pciroot\\\" is not a node keyword (it would become a file path)\"]}\n",
     true},
    {"FromTextJsonStrictRefuses",
     {"from-text", "--json", "--strict", "pciroot(0)"},
     "",
     1,
     "{\"input\":\"pciroot(0)\",\"ok\":false,\"error\":\"piece 1: \\\"pciroot\\\" is not a node keyword (it would become a file path)\"}\n",
     false},
    {"LoadOptionLineMode",
     {"load-option"},
     "0100000008004100000001020400 7FFF0400\n01\n",
     1,
     "Option* A\tHardwarePath(2)\nerror: Option: data ends at byte 1, inside the 6-byte header\n",
     false},
};

class DevpathCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(DevpathCli, FollowsTheContract) {
  const CliCase& c = GetParam();
  const test_support::ProcessResult result = RunProgram(kDevpath, c.args, c.input);
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err.empty(), c.err_empty) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Devpath, DevpathCli, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DevpathFiles, ReadsRawAndVariableFiles) {
  const std::string raw = "/tmp/devpath-raw-test.bin", var = "/tmp/devpath-var-test.bin";
  const std::string path("\x01\x01\x06\x00\x02\x1F\x7F\xFF\x04\x00", 10);
  std::ofstream(raw, std::ios::binary) << path;
  std::ofstream(var, std::ios::binary) << std::string("\x07\x00\x00\x00", 4) << path;
  EXPECT_EQ(RunProgram(kDevpath, {"to-text", "--file", raw}).out, "Pci(0x1F,0x2)\n");
  EXPECT_EQ(RunProgram(kDevpath, {"to-text", "--efivar", var}).out, "Pci(0x1F,0x2)\n");
  std::ofstream(var, std::ios::binary) << std::string("\x07\x00", 2);
  EXPECT_EQ(RunProgram(kDevpath, {"to-text", "--efivar", var}).exit_code, 1);
  std::remove(raw.c_str());
  std::remove(var.c_str());
}

// --strict refuses what the library would quietly build as something else,
// naming the piece and why; without it the output is the library's, and JSON
// lists the same findings as warnings.
TEST(DevpathStrict, RefusesWhatTheLibraryWouldMisreadAndOnlyThat) {
  const struct {
    const char* text;
    const char* refusal;  // null: accepted
  } kCases[] = {
      {"pciroot(0)", "piece 1: \"pciroot\" is not a node keyword (it would become a file path)"},
      {"PciRoot(0x0)/pci(0x1F,0x2)", "piece 2: \"pci\" is not a node keyword (it would become a file path)"},
      {"/PciRoot(0x0)//Pcie(1)", "piece 2: \"Pcie\" is not a node keyword (it would become a file path)"},
      {"Pci(0x1F,0x2),Bogus(1)", "piece 2: \"Bogus\" is not a node keyword (it would become a file path)"},
      {"PciRoot(0x0)x", "piece 1: text after the parenthesis that closes PciRoot( (it would become a file path)"},
      {"(1)", "piece 1: \"\" is not a node keyword (it would become a file path)"},
      {"PciRoot(0x0)/Pci(0x1F,0x2)/\\EFI\\BOOT\\BOOTX64.EFI", nullptr},
      {"HardwarePath(2)", nullptr},
  };
  for (const auto& c : kCases) {
    const auto lenient = RunProgram(kDevpath, {"from-text", c.text});
    EXPECT_EQ(lenient.exit_code, 0) << c.text;
    const auto strict = RunProgram(kDevpath, {"from-text", "--strict", c.text});
    const auto json = RunProgram(kDevpath, {"from-text", "--json", c.text});
    if (c.refusal == nullptr) {
      EXPECT_EQ(strict.exit_code, 0) << c.text;
      EXPECT_EQ(strict.out, lenient.out) << c.text;
      EXPECT_NE(json.out.find("\"warnings\":[]"), std::string::npos) << json.out;
      continue;
    }
    EXPECT_EQ(strict.exit_code, 1) << c.text;
    EXPECT_EQ(strict.out, "") << c.text;
    EXPECT_EQ(strict.err, std::string("devpath: ") + c.refusal + "\n") << c.text;
    std::string quoted;
    for (const char* p = c.refusal; *p; ++p) quoted += *p == '"' ? std::string("\\\"") : std::string(1, *p);
    EXPECT_NE(json.out.find("\"warnings\":[\"" + quoted + "\"]"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"hex\":\"" + lenient.out.substr(0, lenient.out.size() - 1) + "\""), std::string::npos)
        << json.out;
  }
}

// --help of every command prints its usage on stdout, naming every option
// and the exit codes.
TEST(DevpathHelp, EveryCommandDescribesItsOptionsAndExitCodes) {
  const struct {
    const char* command;
    std::vector<std::string> options;
  } kCommands[] = {
      {"to-text", {"--display-only", "--shortcuts", "--json", "--file", "--efivar"}},
      {"from-text", {"--strict", "--json", "--binary", "-o FILE"}},
      {"load-option", {"--display-only", "--shortcuts", "--json", "--file", "--efivar"}},
      {"make-load-option",
       {"--description", "--inactive", "--hidden", "--category", "--force-reconnect", "--optional-data",
        "--optional-text", "-o FILE", "--efivar", "--json"}},
      {"vars", {"--display-only", "--shortcuts", "--json"}},
  };
  for (const auto& c : kCommands) {
    for (const char* flag : {"--help", "-h"}) {
      const auto result = RunProgram(kDevpath, {c.command, flag});
      EXPECT_EQ(result.exit_code, 0) << c.command;
      EXPECT_EQ(result.err, "") << c.command;
      EXPECT_NE(result.out.find("Exit status"), std::string::npos) << c.command;
      for (const std::string& option : c.options) {
        EXPECT_NE(result.out.find("  " + option), std::string::npos) << c.command << " " << option;
      }
    }
  }
  const auto top = RunProgram(kDevpath, {"--help"});
  EXPECT_EQ(top.exit_code, 0);
  EXPECT_NE(top.out.find("devpath vars"), std::string::npos);
}

// A write that fails is an error; a file given with -o is whole or absent.
TEST(DevpathFiles, FailedWritesAreErrorsAndLeaveNoPartialFile) {
  const auto full = RunProgram("/bin/sh", {"-c", ShellQuote(kDevpath) + " from-text 'HardwarePath(2)' > /dev/full"});
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;

  const std::string dir = "/tmp/devpath-out-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/path.bin";
  EXPECT_EQ(RunProgram(kDevpath, {"from-text", "-o", file, "HardwarePath(2)"}).exit_code, 0);
  EXPECT_EQ(test_support::ReadWholeFile(file), std::string("\x01\x02\x04\x00\x7F\xFF\x04\x00", 8));
  // A text that fails leaves the earlier file as it was, and no stray file.
  EXPECT_EQ(RunProgram(kDevpath, {"from-text", "--output=" + file, "Pci(0x1F"}).exit_code, 1);
  EXPECT_EQ(test_support::ReadWholeFile(file), std::string("\x01\x02\x04\x00\x7F\xFF\x04\x00", 8));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(RunProgram(kDevpath, {"from-text", "-o", dir + "/missing/path.bin", "HardwarePath(2)"}).exit_code, 1);
  // --binary writes the raw bytes where stdout is not a terminal.
  EXPECT_EQ(RunProgram(kDevpath, {"from-text", "--binary", "HardwarePath(2)"}).out,
            std::string("\x01\x02\x04\x00\x7F\xFF\x04\x00", 8));
  std::filesystem::remove_all(dir);
}

// Raw bytes are not written to a terminal (run under a pseudo-terminal).
TEST(DevpathFiles, BinaryIsRefusedOnATerminal) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give a terminal";
  const auto result = RunProgram(
      "/usr/bin/script", {"-qec", ShellQuote(kDevpath) + " from-text --binary 'HardwarePath(2)'; echo status=$?", "/dev/null"});
  EXPECT_NE(result.out.find("refusing to write binary data to a terminal"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("status=2"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(std::string("\x7F\xFF", 2)), std::string::npos);
}

}  // namespace
