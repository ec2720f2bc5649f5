// bootsim as a program: its three output formats, its store directory and
// when it is written, its options and exit statuses, and the same results
// with the linked driver and with the image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/text.h"
#include "tests/support/driver_scenarios.h"
#include "tests/support/json_reader.h"
#include "tests/support/process.h"

namespace {

using test_support::JsonReader;
using test_support::JsonValue;
using test_support::ProcessResult;
using test_support::RunProgram;
using Bytes = std::vector<std::uint8_t>;

// NVME_BIN_DIR must expand to a string literal, because it is joined to "/bootsim" by literal
// concatenation at compile time.
const std::string kBootsim = NVME_BIN_DIR "/bootsim";
const std::string kImage = NVME_IMAGE_PATH;
// The GUID texts are in lower case, as bootsim prints them in the lines format;
// LinesFormatIsPinned compares them byte for byte, so a change of case here fails it.
const std::string kSetupGuid = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9";
const std::string kRequestGuid = "a8a2093b-fefa-43c1-8e62-ce526847265e";
// A variable's file is called NAME-GUID, the same spelling that follows "var " in the lines
// format, so these constants serve for both. They are built from the GUID constants when the
// program starts, in order of definition, and must stay below them.
const std::string kSetupFile = "Setup-" + kSetupGuid;
const std::string kNvmeFile = "TcgNvmeVar-" + kSetupGuid;
const std::string kRequestFile = "QEBTCGPPIVAR-" + kRequestGuid;

// Two digits stand for one byte: ZeroHex(23) is 46 zeros, which after "61" make up the 24 bytes of
// the request variable.
std::string ZeroHex(std::size_t bytes) { return std::string(2 * bytes, '0'); }

// The variable lines after a boot of the built-in store with the controller
// arriving after the driver.
std::string DefaultVariables() {
  // The lines come in the order of the names (Q, S, T). Setup is all zeros because the driver has
  // cleared its option byte by then, and only TcgNvmeVar is locked. LinesFormatIsPinned expects
  // this text as it stands, line ends included.
  return "var QEBTCGPPIVAR-" + kRequestGuid + " attrs=0x7 size=24 locked=no data=61" + ZeroHex(23) + "\n" +
         "var Setup-" + kSetupGuid + " attrs=0x7 size=3382 locked=no data=" + ZeroHex(3382) + "\n" + "var TcgNvmeVar-" +
         kSetupGuid + " attrs=0x3 size=1 locked=yes data=01\n";
}

// The line format for scripts, pinned byte for byte: the calls of the entry
// point, its result, the calls of the notification, then the store.
TEST(Bootsim, LinesFormatIsPinned) {
  const std::string setup = "Setup-" + kSetupGuid;
  const std::string nvme = "TcgNvmeVar-" + kSetupGuid;
  const ProcessResult result = RunProgram(kBootsim, {"--format", "lines", "--trace"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The controller arrives after load, so the first LocateHandleBuffer finds nothing and has no
  // FreePool; the second succeeds and is paired with one. The first GetVariable of TcgNvmeVar
  // reports attrs=0x0 because the variable does not exist yet, the second 0x3 because the entry
  // point has created it.
  EXPECT_EQ(result.out, "call GetVariable(" + setup +
                            " attrs=0x7 size=3382) -> Success\n"
                            "call SetVariable(" +
                            setup +
                            " attrs=0x7 size=3382) -> Success\n"
                            "call SetVariable(QEBTCGPPIVAR-" +
                            kRequestGuid +
                            " attrs=0x7 size=24) -> Success\n"
                            "call LocateHandleBuffer() -> Not Found\n"
                            "call GetVariable(" +
                            nvme +
                            " attrs=0x0 size=1) -> Not Found\n"
                            "call SetVariable(" +
                            nvme +
                            " attrs=0x3 size=1) -> Success\n"
                            "call CreateEvent() -> Success\n"
                            "call RegisterProtocolNotify() -> Success\n"
                            "boot 1: entry returned Success\n"
                            "boot 1: notification registered\n"
                            "call LocateHandleBuffer() -> Success\n"
                            "call HandleProtocol() -> Success\n"
                            "call GetVariable(" +
                            nvme +
                            " attrs=0x3 size=1) -> Success\n"
                            "call SetVariable(" +
                            nvme +
                            " attrs=0x3 size=1) -> Success\n"
                            "call LocateProtocol() -> Success\n"
                            "call RequestLock(" +
                            nvme +
                            ") -> Success\n"
                            "call FreePool() -> Success\n"
                            "call CloseEvent() -> Success\n"
                            "boot 1: notification ran 1 times\n" +
                            DefaultVariables() + "boot 1: pool blocks outstanding 0\n");
}

// The same options with the linked driver and with the image give the same
// output, line for line.
class SameBothWays : public ::testing::TestWithParam<std::vector<std::string>> {};

// Both runs get the same options, and the second has --image in front of them, so a difference in
// output can come only from how the driver is started. The check for output that is not empty
// keeps two silent runs from passing as equal.
TEST_P(SameBothWays, LinkedAndImage) {
  std::vector<std::string> linked_arguments = {"--format", "lines"};
  linked_arguments.insert(linked_arguments.end(), GetParam().begin(), GetParam().end());
  std::vector<std::string> with_image = {"--image", kImage};
  with_image.insert(with_image.end(), linked_arguments.begin(), linked_arguments.end());
  const ProcessResult linked = RunProgram(kBootsim, linked_arguments);
  const ProcessResult image = RunProgram(kBootsim, with_image);
  EXPECT_EQ(linked.exit_code, 0) << linked.err;
  EXPECT_EQ(image.exit_code, 0) << image.err;
  EXPECT_FALSE(linked.out.empty());
  EXPECT_EQ(linked.out, image.out);
}

// Each vector holds only the options added to "--format lines"; the empty one is the plain run.
// The type is spelled out because Values deduces the types of its arguments, and a bare brace list
// has none. Runs with injected failures must still exit with 0: a service that fails is part of
// the simulated boot, not an error of bootsim.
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
  // The text is cut at line breaks, and the matching lines are returned in their order without the
  // break. The match is on leading characters, not whole words: "boot 1" would also select a line
  // of boot 10.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // For a last line without a break, end is npos and the count is far too large; substr cuts it
    // to what is left, and the loop then stops below.
    const std::string line = text.substr(start, end - start);
    // rfind with position 0 can match only at the start of the line, so this is a prefix test that
    // does not search the rest.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

TEST(Bootsim, LaterBootsSeeTheStoreTheEarlierOnesLeft) {
  // The counts below are taken from the "call" lines, which is why --trace is given.
  const ProcessResult result = RunProgram(kBootsim, {"--format", "lines", "--boots", "2", "--trace"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The option fired once: boot 2 reads it as 0 and writes no request.
  EXPECT_EQ(LinesStartingWith(result.out, "call SetVariable(QEBTCGPPIVAR").size(), 1u);
  // Locks last one boot: boot 2 resets the record to 0 before the
  // controller arrives and sets it to 1 again.
  EXPECT_EQ(LinesStartingWith(result.out, "call SetVariable(TcgNvmeVar").size(), 4u);
  // The event belongs to one boot: the notification has to be registered and run again in boot 2.
  EXPECT_EQ(LinesStartingWith(result.out, "boot 2: notification ran 1 times").size(), 1u);
}

TEST(Bootsim, FaultCallsCountOverTheWholeRun) {
  // CreateEvent's second call in the run is boot 2's.
  const ProcessResult result = RunProgram(kBootsim, {"--format=lines", "--boots", "2", "--fail", "CreateEvent@2"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Boot 1 makes call 1 of CreateEvent, which succeeds. Boot 2 makes call 2, which fails, so its
  // entry point returns an error and there is no notification left to run, even though a
  // controller still arrives. A count restarted at each boot would never reach 2, and both boots
  // would succeed.
  EXPECT_EQ(LinesStartingWith(result.out, "boot 1: notification registered").size(), 1u);
  EXPECT_EQ(LinesStartingWith(result.out, "boot 2: no notification").size(), 1u);
  EXPECT_EQ(LinesStartingWith(result.out, "boot 2: notification ran 0 times").size(), 1u);
  EXPECT_EQ(LinesStartingWith(result.out, "boot 2: entry returned Device Error").size(), 1u);
}

TEST(Bootsim, CallNumbersBeyondTheRunFailNothing) {
  const ProcessResult plain = RunProgram(kBootsim, {"--format", "lines", "--trace"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  // The numbers are valid but larger than the run's count of calls. 4294967297 is 2^32 + 1: cut to
  // 32 bits it would become 1 and fail the first GetVariable. The last has 23 digits and exceeds
  // 64 bits, so it must not wrap to a small number either. Any such slip would change the trace
  // compared below.
  for (const std::string call : {"1000001", "4294967297", "99999999999999999999999"}) {
    const ProcessResult result =
        RunProgram(kBootsim, {"--format", "lines", "--trace", "--fail", "GetVariable@" + call});
    EXPECT_EQ(result.exit_code, 0) << call << ": " << result.err;
    EXPECT_EQ(result.out, plain.out) << call;
  }
}

TEST(Bootsim, LeakedHandleBufferIsCounted) {
  // The failure names no call number, so it is not tied to one call. The handle buffer from the
  // notification's LocateHandleBuffer then stays allocated. It is one block although two
  // controllers arrive, since one buffer holds both handles.
  const ProcessResult result = RunProgram(kBootsim, {"--format", "lines", "--fail", "FreePool", "--nvme-later", "2"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(LinesStartingWith(result.out, "boot 1: pool blocks outstanding 1").size(), 1u) << result.out;
}

// Gives each test a store directory of its own, empty at the start and removed with its content at
// the end. A variable file in it is four attribute bytes, low byte first, followed by the data.
class BootsimStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/bootsim-test-XXXXXX";
    directory = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  // The stream is a temporary, destroyed at the end of the statement, which flushes and closes the
  // file: the content is complete before a bootsim run starts. An existing file of that name is
  // replaced.
  void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream(directory + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A file that cannot be opened reads as empty, so comparing the result with expected bytes also
  // fails for a missing file, while an expected empty content would not tell the two apart.
  Bytes ReadFile(const std::string& name) {
    std::ifstream file(directory + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // Every file's name and content.
  std::map<std::string, Bytes> Snapshot() {
    // The directory is listed in no fixed order; the map sorts by name, so two snapshots compare
    // equal whenever names and contents agree. An added or removed file shows as well as a changed
    // one.
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      files[entry.path().filename()] = ReadFile(entry.path().filename());
    }
    return files;
  }
  void WriteSetup(std::uint8_t option) {
    // The file is 4 attribute bytes and 3382 data bytes. Attributes 7 are NV|BS|RT, and the option
    // is data byte 1738, at offset 1742 of the file. With option 1 the driver clears the byte and
    // writes the request variable; with 0 it writes no request.
    Bytes setup(4 + 3382, 0);
    setup[0] = 7;
    setup[4 + 1738] = option;
    WriteFile(kSetupFile, setup);
  }

  // Has no slash at its end: the helpers add one before a file name, and a test can append "-out"
  // to name a directory beside the store instead of inside it.
  std::string directory;
};

TEST_F(BootsimStore, IsWrittenBackInPlaceOnlyWhenAsked) {
  WriteSetup(1);
  // Attributes 6 lack bit 0, the non-volatile one, so this variable must be gone from the store
  // after a boot that is written back.
  WriteFile("Volatile-" + kSetupGuid, {0x06, 0, 0, 0, 1});
  const auto before = Snapshot();
  const ProcessResult dry = RunProgram(kBootsim, {"--vars", directory, "--boots", "2"});
  ASSERT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_NE(dry.out.find("is untouched"), std::string::npos) << dry.out;
  EXPECT_EQ(Snapshot(), before) << "without --in-place or --out nothing is written";

  const ProcessResult result =
      RunProgram(kBootsim, {"--image", kImage, "--vars", directory, "--in-place", "--format", "lines"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(LinesStartingWith(result.out, "var Volatile").size(), 0u) << "volatile variables end with the boot";

  // The state after one boot with option 1: the option byte is back to 0, the request variable
  // holds 0x61 in its first byte, and the record of the controller is 1.
  Bytes cleared(4 + 3382, 0);
  cleared[0] = 7;
  Bytes request(4 + 24, 0);
  request[0] = 7;
  request[4] = 0x61;
  const std::map<std::string, Bytes> expected = {
      {kSetupFile, cleared}, {kRequestFile, request}, {kNvmeFile, Bytes{3, 0, 0, 0, 1}}};
  // The whole directory is compared, so the test also fails if the file of the volatile variable
  // is still there or if writing the store leaves some extra file behind.
  EXPECT_EQ(Snapshot(), expected);

  // The next run boots from what this one left: no controller this time.
  const ProcessResult next =
      RunProgram(kBootsim, {"--vars", directory, "--in-place", "--nvme-later", "0", "--format", "lines"});
  ASSERT_EQ(next.exit_code, 0) << next.err;
  // The earlier run left the record at 1. With no controller in this one, the driver resets it to
  // 0 and nothing locks it, and the file read below must have followed.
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
  // '+' sorts before '-', so ordering by whole file name would put this one ahead of the two "Ab-"
  // files. Ordered by name first, "Ab" precedes "Ab+", of which it is a prefix.
  const std::string plus = "Ab+-00000000-0000-0000-0000-000000000000";
  const std::string lower = "ab-00000000-0000-0000-0000-000000000000";
  for (const std::string& name : {lower, plus, low, high}) WriteFile(name, {7, 0, 0, 0, 1});
  // With the option at 0 and no controller, the boot makes no request variable but still creates
  // TcgNvmeVar, which therefore appears in the expected list.
  WriteSetup(0);
  const ProcessResult result = RunProgram(kBootsim, {"--vars", directory, "--nvme-later", "0", "--format", "lines"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> names;
  for (const std::string& line : LinesStartingWith(result.out, "var ")) {
    // Takes what lies between "var " and the next blank: "var Setup-GUID attrs=0x7" gives
    // "Setup-GUID". The names used here hold no blank, which this relies on.
    names.push_back(line.substr(4, line.find(' ', 4) - 4));
  }
  // Comparison is by character code, so capitals come before small letters: "Ab", "Setup" and
  // "TcgNvmeVar" all precede "ab".
  EXPECT_EQ(names, (std::vector<std::string>{high, low, plus, kSetupFile, kNvmeFile, lower}));
}

// Bad input: exit 1, a message on stderr, nothing on stdout, the store as it was.
struct BadInput {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores. The test also compares it with "ShortVariableFile" to decide whether to add a
  // malformed file; renaming that case means changing both places.
  const char* name;
  std::vector<std::string> arguments;  // "DIR" stands for the store directory
  // Must occur somewhere in stderr; the rest of the message is left open.
  const char* message_part;
};

// The parameter comes from WithParamInterface and not TestWithParam, because BootsimStore already
// derives from Test and a second Test base would make the class ambiguous.
class BadInputLeavesTheStore : public BootsimStore, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputLeavesTheStore, Untouched) {
  WriteSetup(1);
  // The file plays two parts: as a variable it is well formed, with attributes 7 and two data
  // bytes, so it does not spoil the store; as an image its six bytes are far too few. A case
  // passes it as an image by the word NOTPE, replaced below by this path.
  WriteFile("NotAPe.efi-" + kSetupGuid, {0x07, 0, 0, 0, 'M', 'Z'});
  // Two bytes are fewer than the four of the attributes, which makes the store itself bad input.
  // It is written for this one case, as the others are about a different error.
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
  // Equality with the earlier snapshot shows that the run neither booted into the store nor tidied
  // away the malformed file.
  EXPECT_EQ(Snapshot(), before);
}

// ShortVariableFile names a usable image, so only the store can be the reason for the failure.
// ImageIsADirectory passes the store directory itself as the image, a path that exists but cannot
// be read as a file.
INSTANTIATE_TEST_SUITE_P(
    Bootsim, BadInputLeavesTheStore,
    ::testing::Values(BadInput{"ImageNotPe", {"--vars", "DIR", "--image", "NOTPE"}, "truncated"},
                      BadInput{"ImageMissing", {"--vars", "DIR", "--image", "/nonexistent.efi"}, "/nonexistent.efi"},
                      BadInput{"ImageIsADirectory", {"--vars", "DIR", "--image", "DIR"}, "not a regular file"},
                      BadInput{"ShortVariableFile", {"--vars", "DIR", "--image", NVME_IMAGE_PATH}, "Short-"},
                      BadInput{"StoreMissing", {"--vars", "/nonexistent-store"}, "/nonexistent-store"}),
    [](const auto& info) { return std::string(info.param.name); });

// Errors in the command line end with status 2 and the usage text, which sets them apart from bad
// input files, which end with status 1.
class UsageError : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageError, ExitsWithTwo) {
  const ProcessResult result = RunProgram(kBootsim, GetParam());
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("usage: bootsim"), std::string::npos) << result.err;
}

// Several cases mark a boundary of the rules. Call numbers start at 1, so GetVariable@0 is
// refused, and service names are matched with their case. --in-place and --out need --vars and
// exclude each other. After "--" the word --trace is a plain argument, and bootsim takes none.
// --trace=yes gives a value to an option that has no value.
INSTANTIATE_TEST_SUITE_P(
    Bootsim, UsageError,
    ::testing::Values(std::vector<std::string>{"--frobnicate"}, std::vector<std::string>{"extra"},
                      std::vector<std::string>{"--vars"}, std::vector<std::string>{"--boots", "0"},
                      std::vector<std::string>{"--boots", "two"}, std::vector<std::string>{"--nvme-at-load", "-1"},
                      std::vector<std::string>{"--nvme-later", "99999999999"},
                      std::vector<std::string>{"--fail", "Reboot"}, std::vector<std::string>{"--fail", "GetVariable@0"},
                      std::vector<std::string>{"--fail", "GetVariable@"},
                      std::vector<std::string>{"--fail", "getvariable"}, std::vector<std::string>{"--format", "xml"},
                      std::vector<std::string>{"--format"}, std::vector<std::string>{"--timeout", "0"},
                      std::vector<std::string>{"--timeout", "ten"}, std::vector<std::string>{"--in-place"},
                      std::vector<std::string>{"--out", "/tmp/x"},
                      std::vector<std::string>{"--vars", "/tmp", "--in-place", "--out", "/tmp/x"},
                      std::vector<std::string>{"--", "--trace"}, std::vector<std::string>{"--trace=yes"}));

TEST(Bootsim, HelpAndVersionGoToStdout) {
  // --help follows another option and still ends the run with the help text alone. The list below
  // must grow with each new option; its last entry is a phrase of the help text and not a flag.
  const ProcessResult help = RunProgram(kBootsim, {"--trace", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  for (const char* flag :
       {"--image", "--vars", "--in-place", "--out", "--boots", "--nvme-at-load", "--nvme-later", "--no-lock-protocol",
        "--fail", "--trace", "--format", "--timeout", "--help", "--version", "Exit status"}) {
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  }
  const ProcessResult version = RunProgram(kBootsim, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // Only the leading "bootsim " is checked, so a new version number does not break the test.
  EXPECT_EQ(version.out.rfind("bootsim ", 0), 0u) << version.out;
}

TEST(Bootsim, OptionValuesJoinedOrApartAndTheEndOfOptions) {
  const ProcessResult apart = RunProgram(kBootsim, {"--format", "lines", "--boots", "2", "--timeout", "2.5"});
  // The closing "--" with nothing after it is accepted and changes nothing, unlike "--" followed
  // by a word. The fractional timeout shows that whole numbers are not required.
  const ProcessResult joined = RunProgram(kBootsim, {"--format=lines", "--boots=2", "--timeout=2.5", "--"});
  EXPECT_EQ(apart.exit_code, 0) << apart.err;
  EXPECT_EQ(joined.exit_code, 0) << joined.err;
  EXPECT_EQ(apart.out, joined.out);
  // Guards the comparison above: two outputs that both ignored --boots would also be equal.
  EXPECT_NE(apart.out.find("boot 2: "), std::string::npos);
}

TEST(Bootsim, FailedWriteToStdoutIsAnError) {
  // /dev/full can be opened, but writes to it fail for lack of space, so bootsim must notice the
  // error by the time its output is flushed. The redirection needs a shell, hence the quoting of
  // the path, and the shell passes on bootsim's exit status as its own.
  const int status = std::system((test_support::ShellQuote(kBootsim) + " --boots 3 >/dev/full 2>/dev/null").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The image check: only a driver (subsystem 11 or 12) is started.
TEST_F(BootsimStore, ImageThatIsNotADriverIsBadInput) {
  std::ifstream file(kImage, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  Bytes image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), 0x200u);
  // The word at 0x3C of a PE file is the offset of its PE header, low byte first; its two low
  // bytes are read here.
  const std::size_t pe = image[0x3C] | image[0x3D] << 8;
  // The header starts with a 4-byte signature and a 20-byte file header, together 24. The
  // subsystem is the 16-bit field at offset 68 of the optional header that follows, at the same
  // place in the 32-bit and 64-bit forms.
  const std::size_t subsystem = pe + 24 + 68;
  // 10 is an EFI application, which is refused, and 12 a runtime driver, which runs. Both passes
  // patch the same bytes, so nothing but the subsystem differs between the images.
  for (const std::uint8_t value : {10, 12}) {
    image[subsystem] = value;
    image[subsystem + 1] = 0;
    // The image lies in the test's directory, but the run has no --vars, so it is not taken for a
    // variable file.
    WriteFile("image.efi", image);
    const ProcessResult result = RunProgram(kBootsim, {"--image", directory + "/image.efi", "--format", "lines"});
    if (value == 10) {
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find("subsystem 10 is not an EFI driver"), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.exit_code, 0) << "a runtime driver runs: " << result.err;
    }
  }
}

TEST_F(BootsimStore, OutWritesTheLastStoreToANewDirectoryAndLeavesTheOriginal) {
  WriteSetup(1);
  const auto before = Snapshot();
  // A directory beside the store and not in it: Snapshot of the store then does not see it.
  // TearDown does not remove it either, so the test does so itself.
  const std::string out = directory + "-out";
  const ProcessResult result = RunProgram(kBootsim, {"--vars", directory, "--out", out, "--boots", "2"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Snapshot(), before);
  std::map<std::string, Bytes> written;
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    std::ifstream file(entry.path(), std::ios::binary);
    written[entry.path().filename()] = Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  Bytes cleared(4 + 3382, 0);
  cleared[0] = 7;
  Bytes request(4 + 24, 0);
  request[0] = 7;
  request[4] = 0x61;
  // This is the store after boot 2. The request written in boot 1 is still there, although boot 2
  // reads the option as 0 and writes none, and the record is 1 because boot 2 reset it and then
  // set it again.
  const std::map<std::string, Bytes> expected = {
      {kSetupFile, cleared}, {kRequestFile, request}, {kNvmeFile, Bytes{3, 0, 0, 0, 1}}};
  EXPECT_EQ(written, expected);

  // A directory that holds anything is refused before the first boot.
  const ProcessResult again = RunProgram(kBootsim, {"--vars", directory, "--out", out});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_NE(again.err.find("not empty"), std::string::npos) << again.err;
  std::filesystem::remove_all(out);

  // An empty one is used.
  std::filesystem::create_directory(out);
  EXPECT_EQ(RunProgram(kBootsim, {"--vars", directory, "--out", out}).exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(out + "/" + kNvmeFile));
  std::filesystem::remove_all(out);
}

// ---------------------------------------------------------------- json

JsonValue ParseJson(const ProcessResult& result) {
  // A document that does not parse is recorded as a failure together with the reader's message,
  // and the caller goes on with an empty value. An ASSERT is not possible here, since it returns
  // without a value and this function has one to return.
  std::string error;
  std::optional<JsonValue> document = JsonReader::Parse(result.out, &error);
  EXPECT_TRUE(document.has_value()) << error << "\n" << result.out;
  return document.value_or(JsonValue{});
}

Bytes VariableFile(std::uint32_t attributes, const Bytes& data) {
  Bytes file(4 + data.size(), 0);
  // Low byte first: attributes 0x27 become 27 00 00 00, ahead of the data.
  for (std::size_t index = 0; index < 4; ++index) file[index] = static_cast<std::uint8_t>(attributes >> (8 * index));
  std::copy(data.begin(), data.end(), file.begin() + 4);
  return file;
}

// The driver's scenario table, run through the program: the store in a
// directory, the platform and faults as options, the result read from the
// JSON document.
class ScenarioThroughJson : public BootsimStore, public ::testing::WithParamInterface<driver_scenarios::Run> {};

TEST_P(ScenarioThroughJson, Boots) {
  const driver_scenarios::Scenario& scenario = *GetParam().scenario;
  for (const host::Variable& variable : scenario.store_before) {
    WriteFile(host::VariableFileName(variable.name, variable.guid), VariableFile(variable.attributes, variable.data));
  }
  std::vector<std::string> arguments = {"--format",       "json",
                                        "--vars",         directory,
                                        "--nvme-at-load", std::to_string(scenario.plan.nvme_at_load),
                                        "--nvme-later",   std::to_string(scenario.plan.nvme_later)};
  if (!scenario.plan.lock_protocol) arguments.push_back("--no-lock-protocol");
  for (const driver_scenarios::Fault& fault : scenario.faults) {
    arguments.push_back("--fail");
    // Call 0 in the table means that the failure is not tied to a call number and is passed as the
    // bare service name; call 2 becomes "SetVariable@2".
    arguments.push_back(std::string(host::ServiceName(fault.service)) +
                        (fault.call == 0 ? "" : "@" + std::to_string(fault.call)));
  }
  if (GetParam().kind == driver_scenarios::DriverKind::Image) {
    arguments.push_back("--image");
    arguments.push_back(kImage);
  }
  const ProcessResult result = RunProgram(kBootsim, arguments);
  // Scenarios where the driver itself fails also exit with 0; its result is read from
  // entry_status_code below.
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const JsonValue document = ParseJson(result);
  ASSERT_EQ(document["boots"].items.size(), 1u) << result.out;
  const JsonValue& boot = document["boots"][0];

  EXPECT_EQ(boot["entry_status_code"].Unsigned(), scenario.entry_status);
  EXPECT_EQ(boot["notification"].text, scenario.notification_registered ? "registered" : "none");
  EXPECT_EQ(boot["notification_runs"].Unsigned(), scenario.notifications_run);
  EXPECT_EQ(boot["pool_blocks_outstanding"].Unsigned(), scenario.pool_blocks_left);

  // The store after the boot: every variable not deleted.
  std::map<std::string, std::string> store, expected_store;
  std::vector<std::string> locked, expected_locked;
  for (const JsonValue& variable : boot["variables"].items) {
    const std::string name = variable["name"].text + "-" + variable["guid"].text;
    // The JSON document keeps a deleted variable with its last value, while store_after lists only
    // what remains, so these are skipped before the comparison.
    if (variable["change"].text == "deleted") continue;
    // Attributes and data are joined into one string, such as "3:01", so that a single comparison
    // of the maps covers names, attributes and contents, and a mismatch prints them all.
    store[name] = std::to_string(variable["attributes"].Unsigned()) + ":" + variable["data"].text;
    EXPECT_EQ(variable["size"].Unsigned() * 2, variable["data"].text.size()) << name;
    if (variable["locked"].boolean) locked.push_back(variable["name"].text);
  }
  for (const host::Variable& variable : scenario.store_after) {
    expected_store[host::VariableFileName(variable.name, variable.guid)] =
        std::to_string(variable.attributes) + ":" + host::HexFromBytes(variable.data);
  }
  for (const std::u16string& name : scenario.locked) expected_locked.push_back(host::Utf8FromUcs2(name));
  EXPECT_EQ(store, expected_store);
  // Both lists are vectors, so order counts: the scenario must name its locked variables in the
  // order in which the document lists them.
  EXPECT_EQ(locked, expected_locked);

  // The SetVariable calls, as NAME attrs=0xA size=S.
  std::vector<std::string> set_calls, expected_set_calls, services, expected_services;
  for (const JsonValue& call : boot["calls"].items) {
    services.push_back(call["service"].text);
    if (call["service"].text != "SetVariable") continue;
    const std::string& args = call["args"].text;
    const std::size_t space = args.find(' ');
    // Cuts the GUID out of the argument text. It is 36 characters and a '-', together 37, just
    // before the first blank: in "Setup-GUID attrs=0x7 size=3382" the blank is at 42, so the first
    // 5 characters are kept and the text becomes "Setup attrs=0x7 size=3382". This relies on a
    // name without blanks.
    set_calls.push_back(args.substr(0, space - 37) + args.substr(space));
  }
  for (const std::string& call : scenario.set_variable_calls) {
    // The table's calls also give the data, which is cut off here because the trace's arguments
    // end with the size.
    expected_set_calls.push_back(call.substr(0, call.find(" data=")));
  }
  for (const host::Service service : scenario.calls) expected_services.push_back(host::ServiceName(service));
  EXPECT_EQ(set_calls, expected_set_calls);
  // A scenario with an empty list of calls does not pin their sequence; the SetVariable calls are
  // compared in either case.
  if (!scenario.calls.empty()) {
    EXPECT_EQ(services, expected_services);
  }

  // The scenario as given, and whether each fault fired.
  const JsonValue& given = document["scenario"];
  EXPECT_EQ(given["store"].text, directory);
  EXPECT_EQ(given["nvme_at_load"].Unsigned(), scenario.plan.nvme_at_load);
  EXPECT_EQ(given["lock_protocol"].boolean, scenario.plan.lock_protocol);
  ASSERT_EQ(given["failures"].items.size(), scenario.faults.size());
  for (std::size_t index = 0; index < scenario.faults.size(); ++index) {
    // A failure that did not fire would leave the scenario testing an ordinary boot, so each one
    // must have been reached. The document lists them in the order of the options.
    EXPECT_TRUE(given["failures"][index]["fired"].boolean) << index;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ScenarioThroughJson, ::testing::ValuesIn(driver_scenarios::AllRuns()),
                         driver_scenarios::RunName);

TEST(BootsimJson, HoldsEverythingTheLinesHoldPlusCallsAndChanges) {
  const ProcessResult lines = RunProgram(kBootsim, {"--format", "lines", "--boots", "2"});
  const ProcessResult result =
      RunProgram(kBootsim, {"--format", "json", "--boots", "2", "--fail", "SetVariable@2", "--fail", "AllocatePool"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const JsonValue document = ParseJson(result);
  const JsonValue& given = document["scenario"];
  EXPECT_EQ(given["store"].text, "built-in");
  EXPECT_TRUE(given["image"].IsNull());
  EXPECT_EQ(given["nvme_later"].Unsigned(), 1u);
  ASSERT_EQ(given["failures"].items.size(), 2u);
  EXPECT_EQ(given["failures"][0]["service"].text, "SetVariable");
  EXPECT_EQ(given["failures"][0]["call"].Unsigned(), 2u);
  EXPECT_TRUE(given["failures"][0]["fired"].boolean);
  // A failure given without a call number has null here and not 0, since 0 is not a valid call
  // number.
  EXPECT_TRUE(given["failures"][1]["call"].IsNull());
  EXPECT_FALSE(given["failures"][1]["fired"].boolean) << "the driver never allocates pool";

  const JsonValue& boot = document["boots"][0];
  EXPECT_EQ(boot["boot"].Unsigned(), 1u);
  EXPECT_EQ(boot["entry_status"].text, "Success");
  // Counted from 0, the entry point's calls are the read of Setup, the write that clears its
  // option, and this write of the request. The neighbour at index 1 succeeded and must not be
  // marked as injected.
  const JsonValue& request_write = boot["calls"][2];
  EXPECT_EQ(request_write["service"].text, "SetVariable");
  EXPECT_EQ(request_write["status"].text, "Device Error");
  EXPECT_TRUE(request_write["injected"].boolean);
  EXPECT_FALSE(boot["calls"][1]["injected"].boolean);
  // Boot 1 clears the option but loses the request; boot 2 changes nothing
  // in Setup, and resets and sets TcgNvmeVar again.
  std::map<std::string, std::string> changes;
  for (const JsonValue& variable : boot["variables"].items) changes[variable["name"].text] = variable["change"].text;
  EXPECT_EQ(changes, (std::map<std::string, std::string>{{"Setup", "changed"}, {"TcgNvmeVar", "created"}}));
  // Without this, a name left over from boot 1 would hide that boot 2 no longer lists the
  // variable.
  changes.clear();
  for (const JsonValue& variable : document["boots"][1]["variables"].items) {
    changes[variable["name"].text] = variable["change"].text;
  }
  // The change is judged by the store before and after the boot, not by the writes in between:
  // TcgNvmeVar goes from 1 to 0 and back to 1, and counts as unchanged.
  EXPECT_EQ(changes, (std::map<std::string, std::string>{{"Setup", "unchanged"}, {"TcgNvmeVar", "unchanged"}}));
  EXPECT_FALSE(lines.out.empty());
}

TEST_F(BootsimStore, JsonKeepsADeletedVariableWithItsLastValue) {
  WriteFile("Volatile-" + kSetupGuid, {0x06, 0, 0, 0, 0xAB});
  const JsonValue document = ParseJson(RunProgram(kBootsim, {"--format", "json", "--vars", directory}));
  const JsonValue& variables = document["boots"][0]["variables"];
  // Must be fatal: with an empty list, the size minus 1 below would wrap to a huge index.
  ASSERT_FALSE(variables.items.empty());
  const JsonValue& dropped = variables[variables.items.size() - 1];
  EXPECT_EQ(dropped["name"].text, "Volatile");
  EXPECT_EQ(dropped["change"].text, "deleted");
  EXPECT_EQ(dropped["attributes"].Unsigned(), 6u);
  EXPECT_EQ(dropped["data"].text, "AB");
}

// ---------------------------------------------------------------- text

// The facts the text format must state in the cases that surprise, and no
// line much longer than a terminal.
struct TextCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, Bytes>> store;  // files of the store; none: the built-in store
  // Searched for in the output after Flowed, so each must be written with single blanks and no
  // line breaks, however the program wraps it.
  std::vector<std::string> facts;
};

Bytes SetupData(std::size_t size, std::uint8_t option) {
  Bytes data(size, 0);
  // A size of 1738 or less has no option byte, and the option is then ignored. A larger size than
  // the driver's 3382, such as 5000, still gets it, so that a driver which wrongly read that
  // variable would act on it.
  if (size > 1738) data[1738] = option;
  return data;
}

// GoogleTest finds this by the type's namespace and uses it when it prints a parameter; without it
// a case would appear as a dump of its bytes. It has to stay in the same namespace as TextCase.
void PrintTo(const TextCase& text_case, std::ostream* stream) { *stream << text_case.name; }

// The text with every run of blanks and line breaks as one blank, so that a
// fact is found wherever the lines were wrapped.
std::string Flowed(const std::string& text) {
  std::string flowed;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    // A blank is dropped at the start of the text and after another blank: "  a\n   b" becomes "a
    // b". A run at the very end leaves one blank.
    if (blank && (flowed.empty() || flowed.back() == ' ')) continue;
    flowed += blank ? ' ' : c;
  }
  return flowed;
}

class TextFormat : public BootsimStore, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextFormat, StatesTheFacts) {
  std::vector<std::string> arguments = GetParam().arguments;
  // A case without files runs on the built-in store and gets no --vars; an empty directory passed
  // instead would be a store without Setup.
  if (!GetParam().store.empty()) {
    for (const auto& [name, bytes] : GetParam().store) WriteFile(name, bytes);
    arguments.push_back("--vars");
    arguments.push_back(directory);
  }
  const auto before = Snapshot();
  const ProcessResult result = RunProgram(kBootsim, arguments);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string flowed = Flowed(result.out);
  for (const std::string& fact : GetParam().facts) {
    EXPECT_NE(flowed.find(fact), std::string::npos) << "missing: " << fact << "\n" << result.out;
  }
  // Line lengths are taken from the output as printed, since the flowed text has no line breaks
  // left. They count bytes, without the break itself.
  std::size_t start = 0;
  while (start < result.out.size()) {
    const std::size_t end = result.out.find('\n', start);
    EXPECT_LE(end - start, 100u) << result.out.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_EQ(Snapshot(), before) << "the text format writes nothing";
}

const std::string kDbxFile = "dbx-d719b2cb-3d3a-4596-a3bc-dad00e67656f";

// The request 97 is the 0x61 of the other formats. The 13000-byte dbx would need 26000 hexadecimal
// digits, so the text only counts it as unchanged. GetVariable@50 lies beyond the three calls of
// the default boot: one for Setup and two for TcgNvmeVar. In UnloadedDriverAndLeakedPool the
// controller is there at load, so the entry point itself gets a handle buffer, and its failed
// FreePool leaves the one block reported.
INSTANTIATE_TEST_SUITE_P(
    Bootsim, TextFormat,
    ::testing::Values(
        TextCase{"DefaultRun",
                 {},
                 {},
                 {"Scenario: 1 boot of the driver linked into bootsim", "Store: built-in",
                  "NVMe controllers: none at load; 1 installed", "Variable-lock protocol: installed",
                  "Injected failures: none", "Entry point returned Success: the driver stays loaded",
                  "notification armed", "ran once", "physical-presence request 97", "Setup byte 1738: 01 -> 00",
                  "QEBTCGPPIVAR [physical-presence GUID] NV|BS|RT, 24 bytes: created",
                  "TcgNvmeVar [Setup GUID] NV|BS, 1 byte: created, locked", "data: 01 (an NVMe controller was found)",
                  "GetVariable(TcgNvmeVar [Setup GUID], buffer of 1 byte) -> Not Found, the variable does not exist",
                  "Pool blocks left: 0", "Store: built-in, not written"}},
        TextCase{
            "LargeDbxShowsOnlyWhatChanged",
            {},
            {{kSetupFile, VariableFile(7, SetupData(3382, 1))}, {kDbxFile, VariableFile(0x27, Bytes(13000, 0x5A))}},
            {"Setup byte 1738: 01 -> 00", "1 unchanged", "is untouched"}},
        TextCase{"SetupOfAnotherSizeIsNotRead",
                 {},
                 {{kSetupFile, VariableFile(7, SetupData(5000, 1))}},
                 {"WARNING: the driver did nothing with Setup",
                  "Buffer Too Small, the variable has 5000 bytes and the driver asked for 3382",
                  "Setup has 5000 bytes and the driver reads exactly 3382"}},
        TextCase{
            "ControllerAtLoadWithoutRecordWritesAndLocksNothing",
            {"--nvme-at-load", "1", "--nvme-later", "0"},
            {{kSetupFile, VariableFile(7, SetupData(3382, 0))}},
            {"NVMe controllers: 1 at load; none installed",
             "an NVMe controller was found, but TcgNvmeVar does not exist", "nothing was written and nothing locked",
             "WARNING: TcgNvmeVar does not exist after this boot", "is 0: no physical-presence request"}},
        TextCase{"LostRequestWhileTheEntrySaysSuccess",
                 {"--fail", "SetVariable@2"},
                 {},
                 {"Injected failures: SetVariable fails with Device Error on its second call",
                  "WARNING: the physical-presence request is LOST", "failed with Device Error (injected)",
                  "still returned Success",
                  "SetVariable(QEBTCGPPIVAR [physical-presence GUID], NV|BS|RT, 24 bytes) -> Device Error"}},
        TextCase{"FailureThatNeverFired",
                 {"--fail", "AllocatePool", "--fail", "GetVariable@50"},
                 {},
                 {"WARNING: --fail AllocatePool never fired: the run made no AllocatePool call",
                  "WARNING: --fail GetVariable@50 never fired: the run made only 3 GetVariable calls"}},
        TextCase{"UnloadedDriverAndLeakedPool",
                 {"--fail", "CreateEvent", "--fail", "FreePool", "--nvme-at-load", "1", "--no-lock-protocol"},
                 {},
                 {"Variable-lock protocol: absent", "Entry point returned Device Error: the driver is unloaded",
                  "CreateEvent failed with Device Error (injected)",
                  "CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK) -> Device Error (injected)",
                  "WARNING: pool blocks left: 1"}},
        TextCase{"TraceNamesProtocolsEventsAndTpls",
                 {"--trace"},
                 {},
                 {"call CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK) -> Success",
                  "call RegisterProtocolNotify(NVMe pass-thru protocol) -> Success",
                  "call LocateProtocol(variable-lock protocol) -> Success",
                  "call RequestLock(TcgNvmeVar [Setup GUID]) -> Success"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
