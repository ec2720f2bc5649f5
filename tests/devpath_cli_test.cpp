/*
 * Runs the built devpath program as a child process and compares its exit status, stdout and
 * stderr with expected values. One table of command lines drives a single parameterized test. A
 * second table holds path texts with the findings they should give; its test gets the expected
 * bytes from the library in this process, then runs the same text through from-text plainly, with
 * JSON and strictly, and through make-load-option. The remaining tests cover what a table row
 * cannot hold: files on disk, help texts, a full device and a terminal. Throughout, status 0 means
 * done, 1 means input refused or reading or writing failed, and 2 means wrong usage.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "devpath/device_path_text.h"
#include "tests/support/devpath_support.h"
#include "tests/support/pool_fixture.h"
#include "tests/support/process.h"
#include "tools/json.h"

namespace {

using test_support::RunProgram;
using test_support::ShellQuote;

const std::string kDevpath = std::string(NVME_BIN_DIR) + "/devpath";

// One run of the program and what it should give. Status and stdout must match exactly; for stderr
// a row says only whether there is any text.
struct CliCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  std::vector<std::string> args;
  // What the program finds on standard input. It matters when no text, bytes or file is given, or
  // when the operand is "-".
  std::string input;
  int exit_code;
  std::string out;
  // Not the same as success: IgnoredBytesNoted exits with 0 and still has a note on stderr.
  bool err_empty;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CliCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const CliCase& c, std::ostream* out) { *out << c.name; }

// A text of more than 1 MiB: a file path too long for a node.
const std::string kLongFilePath = "\\" + std::string((1 << 20) + 8, 'a');

// In line mode each input line gives one output line, so a blank line gives a blank line and a bad
// one an "error:" line; one bad line makes the status 1, but the rest are still converted.
// Characters in error messages count from 0: in "Msg(1" the parenthesis is character 3. A Pci node
// stores the function before the device, so 02 1F reads as Pci(0x1F,0x2). The long file path fails
// because a node's length field has 16 bits.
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
    // Every line is its own: a finding, an error or a line too long for a
    // node leave nothing to the line after them.
    {"LineModeFromTextLinesAreIndependent",
     {"from-text", "--json"},
     "pci(0)\nHardwarePath(2)\nMsg(1\n" + kLongFilePath + "\nA\n",
     1,
     "{\"input\":\"pci(0)\",\"ok\":true,\"hex\":\"0404120070006300690028003000290000007FFF0400\","
     "\"warnings\":[\"piece 1: \\\"pci\\\" is not a node keyword (it would become a file path)\"]}\n"
     "{\"input\":\"HardwarePath(2)\",\"ok\":true,\"hex\":\"010204007FFF0400\",\"warnings\":[]}\n"
     "{\"input\":\"Msg(1\",\"ok\":false,\"error\":\"unbalanced parenthesis at character 3\"}\n"
     "{\"input\":" +
         json::Writer::Quoted(kLongFilePath) + ",\"ok\":false,\"error\":\"node 1: a file path of " +
         std::to_string(kLongFilePath.size()) + " characters is too long for a node\"}\n" +
         "{\"input\":\"A\",\"ok\":true,\"hex\":\"04040800410000007FFF0400\",\"warnings\":[]}\n",
     false},
    // Only "\n" or "\r\n" ends a line: a '\r' on a last line without "\n" is
    // a character of the text (here of a file path).
    {"LineModeLastLineKeepsItsCarriageReturn",
     {"from-text"},
     "HardwarePath(2)\r\nA\r",
     0,
     "010204007FFF0400\n04040A0041000D0000007FFF0400\n",
     true},
    {"LineModeAllGood",
     {"from-text"},
     "HardwarePath(2)\n\\EFI\n",
     0,
     "010204007FFF0400\n04040E005C004500460049000000"
     "7FFF0400\n",
     true},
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
    {"DoubleDashEndsOptions",
     {"from-text", "--", "--help"},
     "",
     0,
     "040412002D002D00680065006C00700000007FFF0400\n",
     true},
    {"DashIsStandardInput", {"from-text", "-"}, "HardwarePath(2)\n", 0, "010204007FFF0400\n", true},
    {"OptionAfterOperand",
     {"to-text", "030A1400 6560A6DF19B4D3119A2D0090273FC14D", "--shortcuts"},
     "",
     0,
     "VenVt100()\n",
     true},
    {"OptionWithEquals", {"to-text", "--file=/nonexistent/path"}, "", 1, "", false},
    {"OptionValueMissing", {"from-text", "-o"}, "", 2, "", false},
    {"FlagTakesNoValue", {"to-text", "--json=yes", "7FFF0400"}, "", 2, "", false},
    {"BinaryNeedsOneText", {"from-text", "--binary"}, "", 2, "", false},
    {"BinaryAndOutputConflict", {"from-text", "--binary", "-o", "/tmp/x", "HardwarePath(2)"}, "", 2, "", false},
    {"IgnoredBytesNoted", {"to-text", "01010600021F7FFF0400AABB"}, "", 0, "Pci(0x1F,0x2)\n", false},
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
     "{\"input\":\"pciroot(0)\",\"ok\":false,\"error\":\"piece 1: \\\"pciroot\\\" is not a node keyword (it would "
     "become a file path)\"}\n",
     false},
    {"LoadOptionLineMode",
     {"load-option"},
     "0100000008004100000001020400 7FFF0400\n01\n",
     1,
     "Option* A\tHardwarePath(2)\nerror: Option: data ends at byte 1, inside the 6-byte header\n",
     false},
};

// There is no shared state to set up: each row starts a process of its own.
class DevpathCli : public ::testing::TestWithParam<CliCase> {};

// Runs one row of kCases. All checks are EXPECTs, so a row that fails shows its status, its output
// and its stderr together.
TEST_P(DevpathCli, FollowsTheContract) {
  const CliCase& c = GetParam();
  const test_support::ProcessResult result = RunProgram(kDevpath, c.args, c.input);
  // A wrong status is reported with stderr, where the program says why it stopped.
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  EXPECT_EQ(result.out, c.out);
  // Rows leave the wording of messages open. Where it matters, it is checked on stdout in line
  // mode or JSON, or by the strict tests below.
  EXPECT_EQ(result.err.empty(), c.err_empty) << result.err;
}

// The function turns a row's name into the test's name, such as
// Devpath/DevpathCli.FollowsTheContract/HexArgument; by default GoogleTest would number the rows,
// and inserting one would renumber those after it.
INSTANTIATE_TEST_SUITE_P(Devpath, DevpathCli, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same path is stored twice, bare and behind four attribute bytes, and each option has to find
// it: --file takes the bytes from the start, --efivar from the fifth on.
TEST(DevpathFiles, ReadsRawAndVariableFiles) {
  const std::string raw = "/tmp/devpath-raw-test.bin", var = "/tmp/devpath-var-test.bin";
  // Pci(0x1F,0x2) and an end node. The length 10 is needed because the fourth byte is zero and
  // would end the string.
  const std::string path("\x01\x01\x06\x00\x02\x1F\x7F\xFF\x04\x00", 10);
  // Each unnamed stream closes its file at the end of its statement, so the bytes are on disk
  // before the program reads them.
  std::ofstream(raw, std::ios::binary) << path;
  std::ofstream(var, std::ios::binary) << std::string("\x07\x00\x00\x00", 4) << path;
  EXPECT_EQ(RunProgram(kDevpath, {"to-text", "--file", raw}).out, "Pci(0x1F,0x2)\n");
  EXPECT_EQ(RunProgram(kDevpath, {"to-text", "--efivar", var}).out, "Pci(0x1F,0x2)\n");
  // Opening the file again cuts it to nothing first, so only two bytes remain, fewer than the four
  // of the attributes.
  std::ofstream(var, std::ios::binary) << std::string("\x07\x00", 2);
  EXPECT_EQ(RunProgram(kDevpath, {"to-text", "--efivar", var}).exit_code, 1);
  std::remove(raw.c_str());
  std::remove(var.c_str());
}

// --strict refuses what the library would quietly build as something else,
// naming the piece, the parameter and why; without it the output is exactly
// the library's conversion, and JSON lists the same findings as warnings.
struct StrictCase {
  // Passed as an argument, so it is read as a single text and not line by line.
  const char* text;
  // The messages in the order the program reports them, without any prefix. They are joined with
  // "; " for stderr and become separate strings in JSON.
  std::vector<const char*> refusals;  // empty: accepted
};
// GoogleTest prints the text of a row that fails; the rows have no names of their own.
void PrintTo(const StrictCase& c, std::ostream* out) { *out << c.text; }

// The parameter comes from WithParamInterface because PoolTest already brings in ::testing::Test;
// TestWithParam would add a second copy of that base.
class DevpathStrict : public PoolTest, public ::testing::WithParamInterface<StrictCase> {
 protected:
  // The library's own conversion, as from-text prints it.
  static std::string LibraryHex(const std::string& text) {
    DevicePathError error;
    UINTN size = 0;
    // On success size is the length of the path in bytes, and the path is memory that this
    // function has to free.
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(test_support::Widen(text).c_str(), &size, &error);
    // The word "error" is not hex, so a text that the library refuses makes the comparison in the
    // test fail instead of reading through a null pointer.
    if (path == nullptr) return "error";
    // The hex is a copy, so the path can be freed right after it.
    std::string hex = test_support::ToHex(reinterpret_cast<const std::uint8_t*>(path), size);
    PoolFree(path);
    // The program prints hex without blanks, so any that ToHex puts between the bytes are taken
    // out before comparing.
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    return hex;
  }
};

// Takes one text four ways. Plain from-text must give the library's bytes and say nothing; --json
// must give the same bytes and list the findings as warnings; --strict and make-load-option must
// refuse the text with those findings, or accept it if there are none.
TEST_P(DevpathStrict, RefusesWhatTheLibraryWouldMisreadAndOnlyThat) {
  const StrictCase& c = GetParam();
  const std::string hex = LibraryHex(c.text);
  const auto lenient = RunProgram(kDevpath, {"from-text", c.text});
  EXPECT_EQ(lenient.exit_code, 0);
  EXPECT_EQ(lenient.out, hex + "\n");
  // Without --strict or --json a finding is not mentioned at all, not even on stderr.
  EXPECT_EQ(lenient.err, "");

  // Two findings a and b give "a; b" for stderr and "a","b" for JSON. Without findings both
  // strings stay empty, which gives the "warnings":[] that the JSON check expects.
  std::string refusal, warnings;
  for (const char* message : c.refusals) {
    refusal += (refusal.empty() ? "" : "; ") + std::string(message);
    warnings += (warnings.empty() ? "" : ",") + json::Writer::Quoted(message);
  }
  const auto json = RunProgram(kDevpath, {"from-text", "--json", c.text});
  // A warning does not change the status: the text was converted, so it is 0 even with findings.
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(json.out, "{\"input\":" + json::Writer::Quoted(c.text) + ",\"ok\":true,\"hex\":\"" + hex +
                          "\",\"warnings\":[" + warnings + "]}\n");

  const auto strict = RunProgram(kDevpath, {"from-text", "--strict", c.text});
  // HardwarePath(2) has no findings, so only the text under test can cause a refusal. As it is the
  // second path given, the message below begins with "path 2: ".
  const auto option = RunProgram(kDevpath, {"make-load-option", "--description", "Entry", "HardwarePath(2)", c.text});
  // An accepted text must come out of --strict byte for byte as it does without it; the flag may
  // refuse a text but not change its result.
  if (c.refusals.empty()) {
    EXPECT_EQ(strict.exit_code, 0);
    EXPECT_EQ(strict.out, lenient.out);
    EXPECT_EQ(option.exit_code, 0) << option.err;
    return;
  }
  EXPECT_EQ(strict.exit_code, 1);
  // A refusal prints no hex, so a script that reads stdout does not pick up bytes of a path that
  // was turned down.
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(strict.err, "devpath: " + refusal + "\n");
  EXPECT_EQ(option.exit_code, 1);
  EXPECT_EQ(option.out, "");
  EXPECT_EQ(option.err, "devpath: path 2: " + refusal + "\n");
}

// Pieces count from 1 through the whole text. A comma between pieces starts a new instance but
// does not restart the count, and empty pieces between slashes are skipped, so in
// "/PciRoot(0x0)//Pcie(1)" the last is piece 2. The Fibre number is 1 followed by 16 hexadecimal
// zeros, one more than 64 bits hold. In the last row the 70 digits are quoted as 48 and "...",
// which keeps the message short.
const StrictCase kStrictCases[] = {
    // Texts the library reads as written, canonical or not.
    {"PciRoot(0x0)/Pci(0x1F,0x2)/\\EFI\\BOOT\\BOOTX64.EFI", {}},
    {"HardwarePath(2)", {}},
    {"Pci(31,2)/Uart(DEFAULT,DEFAULT,Even,2)/MAC(525400123456,0x1)", {}},
    {"IPv4(10.0.0.1,UDP,DHCP,10.0.0.2)/IPv6(::1,6,Static,fe80::2)/Dns(10.0.0.1)", {}},
    {"HD(1,MBR,0x1234ABCD,0x800,0x100)/HD(2,GPT,0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0,0x800,0x100000)", {}},
    {"Pci(),UsbMassStorage(0x1,0x2,0x6,0x50)", {}},
    // A piece that would become a file path.
    {"pciroot(0)", {"piece 1: \"pciroot\" is not a node keyword (it would become a file path)"}},
    {"PciRoot(0x0)/pci(0x1F,0x2)", {"piece 2: \"pci\" is not a node keyword (it would become a file path)"}},
    {"/PciRoot(0x0)//Pcie(1)", {"piece 2: \"Pcie\" is not a node keyword (it would become a file path)"}},
    {"Pci(0x1F,0x2),Bogus(1)", {"piece 2: \"Bogus\" is not a node keyword (it would become a file path)"}},
    {"UsbMassStorge(0x1,0x2,0x6,0x50)",
     {"piece 1: \"UsbMassStorge\" is not a node keyword (it would become a file path)"}},
    {"PciRoot(0x0)x", {"piece 1: text after the parenthesis that closes PciRoot( (it would become a file path)"}},
    {"(1)", {"piece 1: \"\" is not a node keyword (it would become a file path)"}},
    // A misread piece among file paths, or in a later instance: the only
    // place that its finding shows in the path is a file-path node.
    {"PciRoot(0x0)/\\EFI\\Boot(1)\\X.EFI/\\Y.EFI",
     {"piece 2: \"\\EFI\\Boot\" is not a node keyword (it would become a file path)"}},
    {"Pci(0x1,0x2),\\A.EFI,HardwarePath(2)x",
     {"piece 3: text after the parenthesis that closes HardwarePath( (it would become a file path)"}},
    // Numbers.
    {"Pci(0x100,0x0)", {"piece 1, parameter 1: \"0x100\" does not fit its field (it would be cut)"}},
    {"PciRoot(0)/Pci(0x1,0x2x)",
     {"piece 2, parameter 2: \"0x2x\" has text after its number (only the number would be kept)"}},
    {"Pci(zz,1)", {"piece 1, parameter 1: \"zz\" is not a number or a known word (it would be read as 0)"}},
    {"Fibre(0x10000000000000000,0)",
     {"piece 1, parameter 1: \"0x10000000000000000\" does not fit its field (it would be cut)"}},
    // Words: Uart parity, TCP/UDP, Static/DHCP, MBR/GPT.
    {"Uart(115200,9,X,7)", {"piece 1, parameter 3: \"X\" is not a number or a known word (it would be read as 0)"}},
    {"IPv4(10.0.0.1,UPD,Static,10.0.0.2)",
     {"piece 1, parameter 2: \"UPD\" is not a number or a known word (it would be read as 0)"}},
    {"IPv4(10.0.0.1,TCP,Dhcp)", {"piece 1, parameter 3: \"Dhcp\" is not one of the words IPv4 takes here"}},
    {"IPv6(::1,TCP,Fixed,::2)", {"piece 1, parameter 3: \"Fixed\" is not one of the words IPv6 takes here"}},
    {"HD(1,GTP,0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0,0x800,0x100000)",
     {"piece 1, parameter 2: \"GTP\" is not a number or a known word (it would be read as 0)"}},
    {"iSCSI(name,0,0,CRC32,None,CHAP_BI,UDP)",
     {"piece 1, parameter 4: \"CRC32\" is not one of the words iSCSI takes here",
      "piece 1, parameter 7: \"UDP\" is not one of the words iSCSI takes here"}},
    // GUIDs and addresses that do not parse to their end.
    {"PciRoot(0x0)/HD(1,GPT,zzz)", {"piece 2, parameter 3: \"zzz\" is not a GUID in 8-4-4-4-12 form"}},
    {"Fv(0F1E2D3C-4B5A69788796-A5B4C3D2E1F0)",
     {"piece 1, parameter 1: \"0F1E2D3C-4B5A69788796-A5B4C3D2E1F0\" is not a GUID in 8-4-4-4-12 form"}},
    {"IPv4(300.1.1.1)", {"piece 1, parameter 1: \"300.1.1.1\" is not an IPv4 address"}},
    {"IPv6(fe80::1::2)", {"piece 1, parameter 1: \"fe80::1::2\" is not an IPv6 address"}},
    {"MAC(52540012345,0x1)",
     {"piece 1, parameter 1: \"52540012345\" is not an address of two hexadecimal digits per byte"}},
    // Parameters the keyword does not take.
    {"Pci(0x1,0x2,0x3)", {"piece 1, parameter 3: more parameters than Pci takes (\"0x3\" would be ignored)"}},
    {"UsbMassStorage(0x1,0x2,0x6,0x50,9,8)",
     {"piece 1, parameter 5: more parameters than UsbMassStorage takes (\"9,8\" would be ignored)"}},
    // Findings of several pieces, in text order; a quote stays one short line.
    {"pci(0)/Pci(0x100,\x01)",
     {"piece 1: \"pci\" is not a node keyword (it would become a file path)",
      "piece 2, parameter 1: \"0x100\" does not fit its field (it would be cut)",
      "piece 2, parameter 2: \"\xEF\xBF\xBD\" is not a number or a known word (it would be read as 0)"}},
    {"Fv(0123456789012345678901234567890123456789012345678901234567890123456789)",
     {"piece 1, parameter 1: \"012345678901234567890123456789012345678901234567...\" is not a GUID in 8-4-4-4-12 "
      "form"}},
};

// No function for names here: the texts contain slashes and parentheses, which a test name may not
// have, so the rows are numbered and PrintTo shows the text.
INSTANTIATE_TEST_SUITE_P(Texts, DevpathStrict, ::testing::ValuesIn(kStrictCases));

// --help of every command prints its usage on stdout, naming every option
// and the exit codes.
TEST(DevpathHelp, EveryCommandDescribesItsOptionsAndExitCodes) {
  // The options that each command's help must list. An entry such as "-o FILE" includes the word
  // for its value, so that has to be in the help as well.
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
    // Both spellings have to work after a command, with no other operand given.
    for (const char* flag : {"--help", "-h"}) {
      const auto result = RunProgram(kDevpath, {c.command, flag});
      EXPECT_EQ(result.exit_code, 0) << c.command;
      // Help that was asked for is ordinary output: it goes to stdout with status 0 and leaves
      // stderr empty.
      EXPECT_EQ(result.err, "") << c.command;
      EXPECT_NE(result.out.find("Exit status"), std::string::npos) << c.command;
      for (const std::string& option : c.options) {
        // The two blanks in front match an option where it is listed in an indented line, so a
        // mention in running text after a single blank does not count.
        EXPECT_NE(result.out.find("  " + option), std::string::npos) << c.command << " " << option;
      }
    }
  }
  // Without a command, --help describes the program as a whole; finding "devpath vars" shows that
  // the commands are listed there.
  const auto top = RunProgram(kDevpath, {"--help"});
  EXPECT_EQ(top.exit_code, 0);
  EXPECT_NE(top.out.find("devpath vars"), std::string::npos);
}

// A write that fails is an error; a file given with -o is whole or absent.
TEST(DevpathFiles, FailedWritesAreErrorsAndLeaveNoPartialFile) {
  // Each write to /dev/full fails for lack of space. The shell is there for the redirection, since
  // RunProgram collects stdout itself, and the quoting keeps a build directory with blanks in its
  // name in one word.
  const auto full = RunProgram("/bin/sh", {"-c", ShellQuote(kDevpath) + " from-text 'HardwarePath(2)' > /dev/full"});
  // A program that did not check its writes would exit with 0 here and the loss would go
  // unnoticed.
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;

  // The directory starts out empty, which the count of its entries further down depends on.
  const std::string dir = "/tmp/devpath-out-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/path.bin";
  EXPECT_EQ(RunProgram(kDevpath, {"from-text", "-o", file, "HardwarePath(2)"}).exit_code, 0);
  // The file holds the 8 raw bytes of the path and its end node, not hex and with no newline. The
  // length is given because of the zero bytes in the literal.
  EXPECT_EQ(test_support::ReadWholeFile(file), std::string("\x01\x02\x04\x00\x7F\xFF\x04\x00", 8));
  // A text that fails leaves the earlier file as it was, and no stray file.
  EXPECT_EQ(RunProgram(kDevpath, {"from-text", "--output=" + file, "Pci(0x1F"}).exit_code, 1);
  // The same bytes as before the failed run: the text is refused without the earlier file being
  // emptied or overwritten.
  EXPECT_EQ(test_support::ReadWholeFile(file), std::string("\x01\x02\x04\x00\x7F\xFF\x04\x00", 8));
  // Only path.bin may be there; a temporary file left behind by the failed run would make the
  // count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  // A directory that does not exist is not created for the output; this is a failed write with
  // status 1, not a usage error.
  EXPECT_EQ(RunProgram(kDevpath, {"from-text", "-o", dir + "/missing/path.bin", "HardwarePath(2)"}).exit_code, 1);
  // --binary writes the raw bytes where stdout is not a terminal.
  EXPECT_EQ(RunProgram(kDevpath, {"from-text", "--binary", "HardwarePath(2)"}).out,
            std::string("\x01\x02\x04\x00\x7F\xFF\x04\x00", 8));
  std::filesystem::remove_all(dir);
}

// Raw bytes are not written to a terminal (run under a pseudo-terminal).
TEST(DevpathFiles, BinaryIsRefusedOnATerminal) {
  // Without script(1) there is no terminal to run under, so the test is reported as skipped rather
  // than failed.
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give a terminal";
  // script runs the command with a terminal as its stdout and passes on what appears there; its
  // own record goes to /dev/null. The exit status of the command line is that of echo, so
  // devpath's status is printed as text and looked for below.
  const auto result =
      RunProgram("/usr/bin/script",
                 {"-qec", ShellQuote(kDevpath) + " from-text --binary 'HardwarePath(2)'; echo status=$?", "/dev/null"});
  // The terminal shows stdout and stderr together, so the message is in result.out. The checks
  // search for parts because a terminal also changes line ends.
  EXPECT_NE(result.out.find("refusing to write binary data to a terminal"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("status=2"), std::string::npos) << result.out;
  // 7F FF begins the end node of the path; finding it would mean that the raw bytes had reached
  // the terminal despite the message.
  EXPECT_EQ(result.out.find(std::string("\x7F\xFF", 2)), std::string::npos);
}

}  // namespace
