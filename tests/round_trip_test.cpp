// Text to node and back: for every keyword, a text that its printer writes
// parses to a node that prints as the same text. The forms that do not come
// back unchanged are listed in one table below, each with its reason.
#include <string>

#include "devpath/device_path_text.h"
#include "tests/support/canonical_texts.h"
#include "tests/support/devpath_support.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::CanonicalText;
using test_support::Narrow;
using test_support::Widen;

// The canonical texts: those of tests/data/canonical_texts.txt marked
// round-trip.
std::vector<CanonicalText> RoundTripTexts() { return test_support::CanonicalTexts(&CanonicalText::round_trip); }

// Forms that read back as another text: the text, the flags of the second
// printing, the text that the node it parses to prints, and why.
struct LossyForm {
  const char* text;
  bool display_only;
  bool shortcuts;
  const char* reprinted;
  const char* reason;
};

const LossyForm kLossyForms[] = {
    {"Acpi(0x0000ABCD,0x1)", false, false, "Acpi(0xABCD4310,0x1)",
     "the eight-digit HID form is read back as three EISA letters and a product number"},
    {"Uart(DEFAULT,DEFAULT,D,D)", false, false, "Uart(115200,8,D,D)",
     "the parser stores DEFAULT as 115200 and 8, the printer writes DEFAULT for 0"},
    {"Uart(9600,8,Even,1)", false, false, "Uart(9600,8,E,1)", "parity is read from its first letter"},
    {"Ata(0x5)", false, false, "Ata(Primary,Master,0x0)",
     "the DisplayOnly form names the unit; read back it is the channel"},
    {"CDROM(0x1)", false, false, "CDROM(0x1,0x0,0x0)", "the DisplayOnly form drops start and size"},
    {"IPv4(192.168.0.2)", false, false, "IPv4(192.168.0.2,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)",
     "the DisplayOnly form drops everything after the remote address"},
    {"BBS(HD,Disk0)", false, false, "BBS(HD,Disk0,0x0)", "the DisplayOnly form drops the status flag"},
    {"UsbClass(0x1,0x2,0x1,0x3,0x4)", false, false, "UsbAudio(0x1,0x2,0x3,0x4)",
     "a class with its own keyword prints under that keyword"},
    {"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)", false, true, "VenPcAnsi()",
     "a standard messaging vendor GUID prints as its keyword under AllowShortcuts"},
    {"VenPcAnsi()", false, false, "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)",
     "without AllowShortcuts the vendor node prints in the general form"},
    {"Path(1,1,021F)", false, false, "Pci(0x1F,0x2)", "a generic text of a known node prints its keyword"},
    {"Sata(0x1)", false, false, "Sata(0x1,0xFFFF,0x0)", "an empty port-multiplier port stores 0xFFFF"},
    {"UsbWwid(0x1,0x2,0x3,AB)", false, false, "UsbWwid(0x1,0x2,0x3,\"AB\")",
     "the serial number prints between double quotes"},
    {"HD(3,1,0x12345678,0,0)", false, false, "HD(3,MBR,0x00000000,0x0,0x0)",
     "a numeric MBR signature type does not read the signature"},
};

class RoundTripTest : public PoolTest {
 protected:
  // Text -> path -> text, or "error: MESSAGE".
  std::string Reprint(const std::string& text, bool display_only, bool shortcuts) {
    UINTN size = 0;
    DevicePathError error;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(Widen(text).c_str(), &size, &error);
    if (path == nullptr) return "error: " + Narrow(error.Message, std::char_traits<char16_t>::length(error.Message));
    CHAR16* printed = DevicePathToText(path, size, display_only, shortcuts, &error);
    PoolFree(path);
    if (printed == nullptr) return "error: " + Narrow(error.Message, std::char_traits<char16_t>::length(error.Message));
    std::string result = Narrow(printed, std::char_traits<char16_t>::length(printed));
    PoolFree(printed);
    return result;
  }
};

TEST_F(RoundTripTest, CanonicalTextsComeBackUnchanged) {
  for (const CanonicalText& row : RoundTripTexts()) {
    EXPECT_EQ(Reprint(row.text, false, row.shortcuts), row.text);
  }
}

TEST_F(RoundTripTest, EveryKeywordHasACanonicalText) {
  const std::vector<CanonicalText> rows = RoundTripTexts();
  for (const TextToNodeRow* row = TextToNodeTable; row->Keyword != nullptr; ++row) {
    const std::string keyword = Narrow(row->Keyword, std::char_traits<char16_t>::length(row->Keyword));
    bool found = false;
    for (const CanonicalText& text : rows) found = found || text.text.find(keyword + "(") != std::string::npos;
    EXPECT_TRUE(found) << keyword;
  }
}

TEST_F(RoundTripTest, LossyFormsReprintAsListed) {
  for (const LossyForm& form : kLossyForms) {
    EXPECT_EQ(Reprint(form.text, form.display_only, form.shortcuts), form.reprinted) << form.reason;
  }
}

}  // namespace
