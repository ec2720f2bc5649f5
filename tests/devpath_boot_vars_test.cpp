// devpath on a machine's boot variables: a store directory laid out as a copy
// of efivarfs, written from a table of the kind of entries real machines
// carry, and the load-option commands that read and write them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/text.h"
#include "lib/load_option.h"
#include "tests/support/process.h"

namespace {

using test_support::RunProgram;
using Bytes = std::vector<std::uint8_t>;

// The tests run the built program as a child process, and the build passes the directory that
// holds it in NVME_BIN_DIR.
const std::string kDevpath = std::string(NVME_BIN_DIR) + "/devpath";
// The GUID of the EFI global variables, in the lower-case spelling efivarfs uses in its file
// names. The same variable name under another GUID is a different variable, which the last entry
// of MachineStore relies on.
const std::string kGlobal = "8be4df61-93ca-11d2-aa0d-00e098032b8c";

// A string that does not decode is recorded as a test failure but does not end the test, so the
// caller still gets a vector back. It also runs before main, when kWindowsData is set up.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  std::string error;
  EXPECT_TRUE(host::BytesFromHex(hex, &bytes, &error)) << error;
  return bytes;
}

// The path bytes of each text, through devpath's line mode.
std::vector<Bytes> PathBytes(const std::vector<std::string>& texts) {
  // One run converts all the texts: they go in one per line and come back as one line of hex each,
  // in the same order, so paths[i] belongs to texts[i]. A newline inside a text would break that
  // pairing.
  std::string input;
  for (const std::string& text : texts) input += text + "\n";
  const auto result = RunProgram(kDevpath, {"from-text"}, input);
  // A text that does not convert makes the run exit with 1 and puts an "error:" line where its hex
  // would be, so a slip in a table shows up here, with the program's message.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<Bytes> paths;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) paths.push_back(FromHex(line));
  return paths;
}

// The low byte of each unit goes first, as in the firmware's strings: u"ro" gives 72 00 6F 00.
// With nul set, two zero bytes follow; they are part of the data and count in its size.
Bytes Utf16(const std::u16string& text, bool nul) {
  Bytes bytes;
  for (const char16_t unit : text)
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(unit >> 8)});
  if (nul) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Builds the bytes of a load option with the library's encoder, while the path texts go through
// the program. The order of the paths is kept: the first is what gets loaded and the others follow
// it, as with the initrd of Boot0006.
Bytes Option(std::uint32_t attributes, const std::u16string& description, const std::vector<std::string>& paths,
             const Bytes& optional_data = {}) {
  load_option::LoadOption option;
  option.attributes = attributes;
  option.description = description;
  option.paths = PathBytes(paths);
  option.optional_data = optional_data;
  Bytes bytes;
  std::string error;
  // A failed encoding is recorded with its reason, and the caller goes on with whatever bytes
  // holds.
  EXPECT_TRUE(load_option::Encode(option, &bytes, &error)) << error;
  return bytes;
}

// Sixteen-bit numbers, low byte first, as BootOrder, BootCurrent and Timeout hold them: 0x000A
// gives 0A 00. The casts drop what lies above 16 bits, so values must be at most 0xFFFF.
Bytes U16s(std::initializer_list<unsigned> values) {
  Bytes bytes;
  for (const unsigned value : values)
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
  return bytes;
}

// One variable as a file of the store. The default attributes 7 mean non-volatile (1), boot
// service access (2) and runtime access (4); the entries with 6 lack the non-volatile bit, as
// variables that the firmware sets anew at each start do.
struct StoreFile {
  std::string name;  // NAME-GUID
  Bytes data;
  std::uint32_t attributes = 7;
};

// A fresh store directory holding the files.
std::string WriteStore(const std::string& label, const std::vector<StoreFile>& files) {
  // The label keeps the tests of one process apart and the process number keeps parallel runs
  // apart. A directory left by an earlier process with the same number is removed first, since a
  // stray file in it would turn up in the listing.
  const std::string dir = "/tmp/devpath-vars-" + label + "-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const StoreFile& file : files) {
    std::ofstream out(dir + "/" + file.name, std::ios::binary);
    // An efivarfs file begins with the attributes as four bytes, low byte first, and the
    // variable's data follows: 7 is written as 07 00 00 00. The reader needs these four bytes even
    // when the data is empty.
    const std::uint32_t a = file.attributes;
    const char attributes[4] = {char(a), char(a >> 8), char(a >> 16), char(a >> 24)};
    out.write(attributes, 4);
    out.write(reinterpret_cast<const char*>(file.data.data()), static_cast<std::streamsize>(file.data.size()));
  }
  // The directory now belongs to the caller, which removes it at the end of its test.
  return dir;
}

// The file name of a global variable, such as Timeout-8be4df61-93ca-11d2-aa0d-00e098032b8c.
std::string Global(const std::string& name) { return name + "-" + kGlobal; }

// This and the two paths below are spelled as the program prints them, with upper-case GUIDs and
// hexadecimal numbers, so one constant serves both as input to Option and as expected output in
// the listings.
const std::string kEsp = "HD(1,GPT,3E5B2A9C-61D4-4B0E-9F43-6A2D8C1E7F50,0x800,0x100000)";
const std::string kWindowsEsp = "HD(2,GPT,C7A1D2E3-4F56-4789-9ABC-DEF012345678,0x109000,0x32000)";
const std::string kNic = "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(3CECEF0A1B2C,0x1)";
// What a Windows boot entry carries after its path.
const Bytes kWindowsData = FromHex("57494E444F5753000100000088000000780000004200430044004F0042004A0045004300540000");

// A machine: a Linux distribution (shim and GRUB) booted, Windows beside it,
// network boot over IPv4, IPv6 and HTTP, a USB stick, a loader with its initrd
// as a second path, the firmware's hidden setup application, the consoles,
// and one entry cut short. A variable of another vendor is not part of the
// listing.
std::vector<StoreFile> MachineStore() {
  // BootOrder puts 0001 before 0000 and leaves out 0007 and 000A, so a listing sorted by number or
  // by file name would not match. Boot0005 has attributes 0 and is inactive; the 0x109 of Boot0007
  // is active (1), hidden (8) and the application category (0x100).
  return {
      {Global("BootCurrent"), U16s({0x0001}), 6},
      {Global("Timeout"), U16s({5})},
      {Global("BootOrder"), U16s({0x0001, 0x0000, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0008, 0x0009})},
      {Global("Boot0000"),
       Option(1, u"Windows Boot Manager", {kWindowsEsp + "/\\EFI\\Microsoft\\Boot\\bootmgfw.efi"}, kWindowsData)},
      {Global("Boot0001"), Option(1, u"ubuntu", {kEsp + "/\\EFI\\ubuntu\\shimx64.efi"})},
      {Global("Boot0002"), Option(1, u"UEFI PXEv4 (MAC:3CECEF0A1B2C)", {kNic + "/IPv4(0.0.0.0)"})},
      {Global("Boot0003"), Option(1, u"UEFI PXEv6 (MAC:3CECEF0A1B2C)", {kNic + "/IPv6(::)"})},
      {Global("Boot0004"), Option(1, u"UEFI HTTPv4 (MAC:3CECEF0A1B2C)", {kNic + "/IPv4(0.0.0.0)/Uri()"})},
      {Global("Boot0005"), Option(0, u"UEFI: SanDisk Cruzer", {"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)"})},
      {Global("Boot0006"),
       Option(1, u"Linux (unified)", {kEsp + "/\\EFI\\Linux\\vmlinuz.efi", kEsp + "/\\EFI\\Linux\\initrd.img"},
              Utf16(u"root=/dev/nvme0n1p2 quiet", true))},
      {Global("Boot0007"),
       Option(0x109, u"Enter Setup",
              {"FvVol(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(462CAA21-7614-4503-836E-8AB6F4662331)"})},
      // Cut inside its path: the file path list runs past the data.
      {Global("Boot0008"),
       [] {
         Bytes option = Option(1, u"debian", {kEsp + "/\\EFI\\debian\\grubx64.efi"});
         // The whole option is 118 bytes: a 6-byte header, 14 bytes for "debian" with its NUL, and
         // a 98-byte path list (42 for HD, 52 for the file path, 4 for the end node). Cut to 40,
         // it keeps the header and description but only 20 bytes of the list, hence "at byte 20 of
         // 98 bytes" in the listing.
         option.resize(40);
         return option;
       }()},
      // Not in BootOrder: listed after the ordered ones.
      {Global("Boot000A"), Option(1, u"EFI Shell", {"FvFile(7C04A583-9E3E-4F1C-AD65-E05268D0B4D1)"})},
      {Global("ConIn"), PathBytes({"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)"})[0], 6},
      {Global("ConOut"), PathBytes({"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)"})[0], 6},
      {Global("ErrOut"), PathBytes({"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)"})[0], 6},
      {"Boot0001-3e5b2a9c-61d4-4b0e-9f43-6a2d8c1e7f50", Option(1, u"not a boot entry", {"HardwarePath(2)"})},
  };
}

// The printers write every field of the network nodes.
const std::string kIPv4 = "IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)";
// MachineStore writes just IPv6(::). What the text leaves out is filled in when it is read, and
// each address comes back as eight groups of four digits.
const std::string kIPv6 =
    "IPv6(0000:0000:0000:0000:0000:0000:0000:0000,0x0,StatefulAutoConfigure,0000:0000:0000:0000:0000:0000:0000:0000,"
    "0x0,0000:0000:0000:0000:0000:0000:0000:0000)";

// Options come in BootOrder, then the others by number, and the console paths come last. An
// asterisk marks an active entry, a blank an inactive one; tabs separate the description, each
// path and the data. The value is put together before main from constants above it, so it has to
// stay below kEsp, kWindowsEsp, kNic, kWindowsData, kIPv4 and kIPv6.
const std::string kMachineListing =
    "BootCurrent: 0001\n"
    "Timeout: 5 seconds\n"
    "BootOrder: 0001,0000,0002,0003,0004,0005,0006,0008,0009\n"
    "Boot0001* ubuntu\t" +
    kEsp +
    "/\\EFI\\ubuntu\\shimx64.efi\n"
    "Boot0000* Windows Boot Manager\t" +
    kWindowsEsp + "/\\EFI\\Microsoft\\Boot\\bootmgfw.efi\tdata=" + host::HexFromBytes(kWindowsData) +
    "\n"
    "Boot0002* UEFI PXEv4 (MAC:3CECEF0A1B2C)\t" +
    kNic + "/" + kIPv4 +
    "\n"
    "Boot0003* UEFI PXEv6 (MAC:3CECEF0A1B2C)\t" +
    kNic + "/" + kIPv6 +
    "\n"
    "Boot0004* UEFI HTTPv4 (MAC:3CECEF0A1B2C)\t" +
    kNic + "/" + kIPv4 +
    "/Uri()\n"
    "Boot0005  UEFI: SanDisk Cruzer\tPciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)\n"
    "Boot0006* Linux (unified)\t" +
    kEsp + "/\\EFI\\Linux\\vmlinuz.efi\t" + kEsp +
    "/\\EFI\\Linux\\initrd.img\tdata=" + host::HexFromBytes(Utf16(u"root=/dev/nvme0n1p2 quiet", true)) +
    "\n"
    "error: Boot0008: file path list at byte 20 of 98 bytes runs past the end of the 40 bytes of data\n"
    "Boot0007* Enter Setup "
    "[hidden,app]\tFvVol(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(462CAA21-7614-4503-836E-8AB6F4662331)\n"
    "Boot000A* EFI Shell\tFvFile(7C04A583-9E3E-4F1C-AD65-E05268D0B4D1)\n"
    "ConIn: PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)\n"
    "ConOut: PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)\n"
    "ErrOut: PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)\n";

TEST(DevpathVars, ListsAMachineLikeABootManagerAndGoesOnPastABadEntry) {
  const std::string dir = WriteStore("machine", MachineStore());
  const auto result = RunProgram(kDevpath, {"vars", dir});
  // One bad entry makes the exit status 1, yet the listing is complete: the status tells a script
  // that something was wrong, not that output is missing.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, kMachineListing);
  // The message appears twice: on stdout as an "error:" line in the entry's place, and on stderr
  // behind the program's name, where it is seen even if stdout is piped away.
  EXPECT_EQ(result.err,
            "devpath: Boot0008: file path list at byte 20 of 98 bytes runs past the end of the 40 bytes of data\n");
  std::filesystem::remove_all(dir);
}

// The JSON form parses, and holds what the text listing holds.
TEST(DevpathVars, JsonParsesAndCarriesTheSameListing) {
  const std::string dir = WriteStore("json", MachineStore());
  const auto result = RunProgram(kDevpath, {"vars", "--json", dir});
  // Boot0008 counts as an error in JSON too, so the status matches that of the text listing.
  EXPECT_EQ(result.exit_code, 1);
  // Options are an array in listing order, so index 5 is Boot0005, 6 is Boot0006, 7 the cut
  // Boot0008 and 8 is Boot0007. Variables that the store lacks are null, and the entry that failed
  // has just its name, ok and error. The prefix 72006F00 is "ro" of "root=" in UTF-16.
  const std::string check =
      "import json, sys\n"
      "v = json.load(sys.stdin)\n"
      "assert v['boot_current'] == 1 and v['boot_next'] is None and v['timeout'] == 5, v\n"
      "assert v['boot_order'] == [1, 0, 2, 3, 4, 5, 6, 8, 9] and v['driver_order'] is None\n"
      "names = [o['name'] for o in v['options']]\n"
      "assert names == ['Boot0001', 'Boot0000', 'Boot0002', 'Boot0003', 'Boot0004', 'Boot0005', 'Boot0006',"
      " 'Boot0008', 'Boot0007', 'Boot000A'], names\n"
      "o = v['options'][6]\n"
      "assert o['ok'] and len(o['paths']) == 2 and o['optional_data'].startswith('72006F00'), o\n"
      "s = v['options'][8]\n"
      "assert s['hidden'] and s['category'] == 'app' and s['attributes'] == 0x109 and s['optional_data'] is None\n"
      "assert not v['options'][5]['active'] and v['options'][7] == {'name': 'Boot0008', 'ok': False,"
      " 'error': v['errors'][0]['error']}\n"
      "assert v['errors'][0]['name'] == 'Boot0008'\n"
      "assert sorted(v['device_paths']) == ['ConIn', 'ConOut', 'ErrOut']\n";
  // Python's standard input carries the JSON, so the check itself has to come from a file.
  const std::string script = "/tmp/devpath-vars-check-" + std::to_string(::getpid()) + ".py";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(script) << check;
  const auto parsed = RunProgram("/usr/bin/python3", {script}, result.out);
  // An assertion that fails, or JSON that does not parse, makes Python exit with 1 and a traceback
  // on stderr.
  EXPECT_EQ(parsed.exit_code, 0) << parsed.err << result.out;
  std::filesystem::remove(script);
  std::filesystem::remove_all(dir);
}

// A BootOrder of odd size is an error in its place; the options are then all
// listed by number. A bad console path is an error line too.
TEST(DevpathVars, OddBootOrderAndBadConsolePathAreErrorsInTheirPlace) {
  // Each bad variable still has its four attribute bytes; it is the data after them that is wrong.
  // The three bytes of BootOrder would give 0001 and half a number, and the list is dropped as a
  // whole rather than used up to there. In ConOut the node's length field, 02 00, is less than the
  // 4 bytes of a node header.
  const std::string dir = WriteStore(
      "odd", {
                 {Global("BootOrder"), {0x01, 0x00, 0x00}},
                 {Global("Boot0001"), Option(1, u"ubuntu", {kEsp + "/\\EFI\\ubuntu\\shimx64.efi"})},
                 {Global("Boot0000"),
                  Option(1, u"Windows Boot Manager", {kWindowsEsp + "/\\EFI\\Microsoft\\Boot\\bootmgfw.efi"})},
                 {Global("Timeout"), {0x05}},
                 {Global("ConOut"), {0x01, 0x01, 0x02, 0x00}},
             });
  const auto result = RunProgram(kDevpath, {"vars", dir});
  EXPECT_EQ(result.exit_code, 1);
  // Boot0000 comes before Boot0001 because there is no usable order left to follow.
  EXPECT_EQ(result.out,
            "error: Timeout: holds 1 byte, not a 16-bit number\n"
            "error: BootOrder: holds 3 bytes, an odd size for a list of 16-bit option numbers\n"
            "Boot0000* Windows Boot Manager\t" +
                kWindowsEsp +
                "/\\EFI\\Microsoft\\Boot\\bootmgfw.efi\n"
                "Boot0001* ubuntu\t" +
                kEsp +
                "/\\EFI\\ubuntu\\shimx64.efi\n"
                "error: ConOut: node at byte 0 has length 2, below 4\n");
  std::filesystem::remove_all(dir);
}

// An error in a variable's data is a line in the listing, but a file too short for its attributes,
// or a directory that is not there, ends the command with nothing on stdout. The good Timeout in
// the first store shows that no partial listing is printed.
TEST(DevpathVars, AStoreThatCannotBeReadIsBadInput) {
  const std::string dir = WriteStore("bad", {{Global("Timeout"), U16s({5})}});
  // Written directly because WriteStore puts four attribute bytes in front of the data; this file
  // has two bytes in all.
  std::ofstream(dir + "/" + Global("BootOrder"), std::ios::binary) << "ab";
  for (const std::string& where : {dir, std::string("/nonexistent/store")}) {
    const auto result = RunProgram(kDevpath, {"vars", where});
    EXPECT_EQ(result.exit_code, 1) << where;
    EXPECT_EQ(result.out, "") << where;
    EXPECT_NE(result.err, "") << where;
  }
  // A missing operand is a usage error and exits with 2, unlike the 1 for a store that cannot be
  // read.
  EXPECT_EQ(RunProgram(kDevpath, {"vars"}).exit_code, 2);
  std::filesystem::remove_all(dir);
}

// Each malformed option gets its message, naming the byte where it goes wrong.
TEST(DevpathLoadOption, EachMalformedOptionNamesTheByte) {
  // Byte numbers count from the start of the option, not of the path list. In the fourth case the
  // header takes 6 bytes and the empty description 2, so the first node is at byte 8. In the last,
  // the end node at byte 8 closes the first path and the second begins at 12; its 4 bytes use up
  // the 8-byte list, and AA already belongs to the optional data.
  const struct {
    const char* hex;
    const char* message;
  } kCases[] = {
      {"0100000004", "data ends at byte 5, inside the 6-byte header"},
      {"0100000004004100", "description at byte 6 has no NUL inside the 8 bytes of data"},
      {"01000000040041000000", "file path list at byte 10 of 4 bytes runs past the end of the 10 bytes of data"},
      {"0100000008000000 0101020000000000", "node at byte 8 has length 2, below 4"},
      {"0100000006000000 7FFF04000101", "truncated node header at byte 12"},
      {"0100000008000000 01010A000000 7FFF",
       "node at byte 8 has length 10 but only 8 bytes remain in the file path list"},
      {"010000000A000000 01010600021F 7F010400",
       "device path at byte 8 does not end with an end node inside the 10-byte file path list"},
      {"0100000008000000 7FFF0400 01010400 AA",
       "device path at byte 12 does not end with an end node inside the 8-byte file path list"},
  };
  for (const auto& c : kCases) {
    std::string hex = c.hex;
    std::erase(hex, ' ');
    // The program gets the text with its blanks; the copy without them is for FromHex below.
    const auto result = RunProgram(kDevpath, {"load-option", c.hex});
    EXPECT_EQ(result.exit_code, 1) << c.hex;
    EXPECT_EQ(result.out, "") << c.hex;
    // Bytes given as an argument have no variable name, so "Option" stands in its place.
    EXPECT_EQ(result.err, std::string("devpath: Option: ") + c.message + "\n") << c.hex;
    // The codec itself, as the library wraps it.
    const Bytes bytes = FromHex(hex);
    load_option::LoadOption option;
    std::string error;
    // Decode gives the bare message, and the program adds only its prefix. Checking both keeps the
    // two from drifting apart.
    EXPECT_FALSE(load_option::Decode(bytes.data(), bytes.size(), &option, &error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(DevpathLoadOption, MakeThenReadGivesBackDescriptionPathsAndData) {
  const std::string loader = kEsp + "/\\EFI\\Linux\\vmlinuz.efi", initrd = kEsp + "/\\EFI\\Linux\\initrd.img";
  const auto made = RunProgram(kDevpath, {"make-load-option", "--description=Linux (unified) \xC3\xA9",
                                          "--optional-data", "DEADBEEF", "--force-reconnect", loader, initrd});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  std::string hex = made.out;
  // Calling pop_back on an empty string is undefined, so the test stops here if nothing was
  // printed. The character removed is the newline after the hex.
  ASSERT_FALSE(hex.empty());
  hex.pop_back();
  // The two bytes C3 A9 are U+00E9 in UTF-8. The option stores it as one 16-bit unit, and reading
  // turns it back into the same two bytes.
  const std::string line =
      "Option* Linux (unified) \xC3\xA9 [force-reconnect]\t" + loader + "\t" + initrd + "\tdata=DEADBEEF\n";
  EXPECT_EQ(RunProgram(kDevpath, {"load-option", hex}).out, line);

  // As a variable file, ready for a store: attributes 7, then the option.
  const std::string dir = WriteStore("made", {});
  const std::string file = dir + "/" + Global("Boot0010");
  // The same option spelled the other way round: values after a blank where the first run used
  // "=", and the reverse, with blanks between the hex bytes and "--" before the paths.
  const auto written = RunProgram(
      kDevpath, {"make-load-option", "--description", "Linux (unified) \xC3\xA9", "--optional-data=DE AD BE EF",
                 "--force-reconnect", "-o", file, "--efivar", "--", loader, initrd});
  ASSERT_EQ(written.exit_code, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(host::HexFromBytes(FromHex(hex)), hex);
  const std::string bytes = test_support::ReadWholeFile(file);
  // The length is given because a string built from the literal alone would end at its first zero
  // byte.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x07\x00\x00\x00", 4));
  EXPECT_EQ(host::HexFromBytes(Bytes(bytes.begin() + 4, bytes.end())), hex);
  // Dropping the six letters of "Option" leaves the rest of the line. A file is listed under its
  // own name without the GUID, and load-option, to-text and vars agree on it.
  const std::string named = "Boot0010" + line.substr(6);
  EXPECT_EQ(RunProgram(kDevpath, {"load-option", "--efivar", file}).out, named);
  EXPECT_EQ(RunProgram(kDevpath, {"to-text", "--efivar", file}).out, named);
  EXPECT_EQ(RunProgram(kDevpath, {"vars", dir}).out, named);

  // Hidden application, inactive, text as optional data.
  const auto setup =
      RunProgram(kDevpath, {"make-load-option", "--description", "Setup", "--hidden", "--inactive", "--category", "app",
                            "--optional-text", "a", "--json", "FvFile(462CAA21-7614-4503-836E-8AB6F4662331)"});
  // Attributes 264 are 0x108: the application category and hidden, without the active bit. In the
  // hex, 1800 is a path list of 24 bytes, a 20-byte FvFile node and the end node, and the optional
  // text "a" ends as 61000000, a UTF-16 letter and its NUL.
  EXPECT_EQ(
      setup.out,
      "{\"name\":null,\"attributes\":264,\"active\":false,\"hidden\":true,\"force_reconnect\":false,"
      "\"category\":\"app\",\"description\":\"Setup\",\"paths\":[\"FvFile(462CAA21-7614-4503-836E-8AB6F4662331)\"],"
      "\"optional_data\":\"61000000\",\"ok\":true,\"hex\":\"080100001800530065007400750070000000"
      "04061400"
      "21AA2C4614760345836E8AB6F4662331"
      "7FFF040061000000\"}\n");
  std::filesystem::remove_all(dir);
}

// Status 2 is for a command line that is wrong in itself, including an odd number of hex digits in
// --optional-data; status 1 is for a path text that is refused.
TEST(DevpathLoadOption, MakeRefusesBadPathsAndUsage) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
  } kCases[] = {
      {{"make-load-option", "HardwarePath(2)"}, 2},     // no description
      {{"make-load-option", "--description", "X"}, 2},  // no path
      {{"make-load-option", "--description", "X", "--category", "disk", "HardwarePath(2)"}, 2},
      {{"make-load-option", "--description", "X", "--efivar", "HardwarePath(2)"}, 2},  // --efivar without -o
      {{"make-load-option", "--description", "X", "--optional-data", "0", "HardwarePath(2)"}, 2},
      {{"make-load-option", "--description", "X", "--optional-data", "00", "--optional-text", "a", "HardwarePath(2)"},
       2},
      {{"make-load-option", "--description", "X", "Pci(0x1F"}, 1},
      {{"make-load-option", "--description", "X", "HardwarePath(2)", "pciroot(0)"}, 1},  // strict
  };
  for (const auto& c : kCases) {
    const auto result = RunProgram(kDevpath, c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args.back();
    EXPECT_EQ(result.out, "") << c.args.back();
    EXPECT_NE(result.err, "") << c.args.back();
  }
  // Paths and pieces both count from 1. The strict reading needs no flag here, whereas from-text
  // accepts the same text unless --strict is given.
  EXPECT_EQ(RunProgram(kDevpath, {"make-load-option", "--description", "X", "HardwarePath(2)", "pciroot(0)"}).err,
            "devpath: path 2: piece 1: \"pciroot\" is not a node keyword (it would become a file path)\n");
}

// Control characters in a description or a node's text keep the listing one
// line per entry: U+FFFD in text, escaped in JSON.
TEST(DevpathLoadOption, ControlCharactersAreReplacedInTextAndEscapedInJson) {
  // Description "A<tab>B", one path: a file path "x<newline>" then the end node.
  const std::string hex =
      "01000000"
      "0E00"
      "410009004200 0000"
      "04040A0078000A000000"
      "7FFF0400";
  // The list length 0E00 is 14: a 10-byte file path node, of which 4 are header and 6 are "x", the
  // newline and a NUL, and then the 4-byte end node.
  std::string compact = hex;
  std::erase(compact, ' ');
  // A tab let through would look like the separator before a path. The literal is split before "B"
  // because B is a hexadecimal digit and would be taken into the \xBD escape.
  EXPECT_EQ(RunProgram(kDevpath, {"load-option", compact}).out,
            "Option* A\xEF\xBF\xBD"
            "B\tx\xEF\xBF\xBD\n");
  const auto json = RunProgram(kDevpath, {"load-option", "--json", compact}).out;
  EXPECT_NE(json.find("\"description\":\"A\\tB\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"paths\":[\"x\\n\"]"), std::string::npos) << json;
  // A single node converts here without an end node after it, and the newline is replaced in the
  // same way.
  EXPECT_EQ(RunProgram(kDevpath, {"to-text", "04040A0078000A000000"}).out, "x\xEF\xBF\xBD\n");
}

}  // namespace
