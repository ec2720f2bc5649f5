// Text to node and back: for every keyword, a text that its printer writes
// parses to a node that prints as the same text. The forms that do not come
// back unchanged are listed in one table below, each with its reason.
#include <string>

#include "devpath/device_path_text.h"
#include "tests/support/devpath_support.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::Narrow;
using test_support::Widen;

constexpr const char* kGuid = "01234567-89AB-CDEF-0123-456789ABCDEF";

struct RoundTrip {
  std::string text;
  bool shortcuts;
};

std::vector<RoundTrip> CanonicalTexts() {
  const std::string g = kGuid;
  const std::string v6 = "FE80:0000:0000:0000:0000:0000:0000:0001";
  const std::string v6b = "0000:0000:0000:0000:0000:0000:0000:0002";
  return {
      {"Pci(0x1F,0x2)", false}, {"PcCard(0x3)", false}, {"MemoryMapped(0xB,0x1000,0x1FFF)", false},
      {"VenHw(" + g + ")", false}, {"VenHw(" + g + ",0102FF)", false}, {"Ctrl(0x1)", false},
      {"BMC(0x1,0xFED1C000)", false}, {"Acpi(PNP0C0F,0x0)", false}, {"PciRoot(0x0)", false},
      {"PcieRoot(0x1)", false}, {"Floppy(0x0)", false}, {"Keyboard(0x0)", false}, {"Serial(0x1)", false},
      {"ParallelPort(0x0)", false}, {"AcpiEx(PNP0A03,PNP0A08,0x1,abc,de,f)", false},
      {"AcpiExp(PNP0A03,0,7)", false}, {"AcpiExp(PNP0A03,PNP0A08,7)", false}, {"AcpiAdr(0x1,0x2,0x3)", false},
      {"Ata(Secondary,Slave,0x2)", false}, {"Scsi(0x1,0x2)", false}, {"Fibre(0x1234,0x0)", false},
      {"FibreEx(0x5006016000000001,0x0000000000000001)", false}, {"I1394(0000000000001234)", false},
      {"USB(0x1,0x0)", false}, {"I2O(0x5)", false},
      {"Infiniband(0x1," + g + ",0x2,0x3,0x4)", false}, {"VenMsg(" + g + ",AB)", true},
      {"VenPcAnsi()", true}, {"VenVt100()", true}, {"VenVt100Plus()", true}, {"VenUtf8()", true},
      {"DebugPort()", true}, {"UartFlowCtrl(None)", true}, {"UartFlowCtrl(Hardware)", true},
      {"UartFlowCtrl(XonXoff)", true}, {"SAS(0x5000,0x0,0x0,NoTopology,0,0,0,0x0)", true},
      {"SAS(0x5000,0x1,0x2,SATA,External,Expanded,0x3,0x7)", true},
      {"SAS(0x5000,0x1,0x2,SAS,Internal,Direct,0,0x0)", true}, {"SAS(0x5000,0x0,0x0,0x83,0,0,0,0x0)", true},
      {"SasEx(0x0000000000005000,0x0000000000000001,0x2,SATA,Internal,Direct,0x6)", false},
      {"SasEx(0x0000000000005000,0x0000000000000000,0x0,NoTopology,0,0,0)", false},
      {"NVMe(0x1,01-02-03-04-05-06-07-08)", false}, {"UFS(0x1,0x0)", false}, {"SD(0x1)", false},
      {"eMMC(0x0)", false}, {"MAC(001122334455,0x1)", false},
      {"IPv4(192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,255.255.255.0)", false},
      {"IPv4(10.0.0.2,UDP,DHCP,10.0.0.1,0.0.0.0,0.0.0.0)", false},
      {"IPv6(" + v6 + ",UDP,StatelessAutoConfigure," + v6b + ",0x40," + v6 + ")", false},
      {"IPv6(" + v6 + ",TCP,Static," + v6b + ",0x0,0000:0000:0000:0000:0000:0000:0000:0000)", false},
      {"Uart(115200,8,N,1)", false}, {"Uart(9600,7,E,1.5)", false}, {"Uart(57600,5,S,2)", false},
      {"UsbClass(0x46D,0xC52B,0x5,0x1,0x2)", false}, {"UsbAudio(0x1,0x2,0x3,0x4)", false},
      {"UsbCDCControl(0x1,0x2,0x3,0x4)", false}, {"UsbHID(0x46D,0x10,0x1,0x2)", false},
      {"UsbImage(0x1,0x2,0x3,0x4)", false}, {"UsbPrinter(0x1,0x2,0x3,0x4)", false},
      {"UsbMassStorage(0x1,0x2,0x6,0x50)", false}, {"UsbHub(0x1,0x2,0x0,0x0)", false},
      {"UsbCDCData(0x1,0x2,0x3,0x4)", false}, {"UsbSmartCard(0x1,0x2,0x3,0x4)", false},
      {"UsbVideo(0x1,0x2,0x3,0x4)", false}, {"UsbDiagnostic(0x1,0x2,0x3,0x4)", false},
      {"UsbWireless(0x1,0x2,0x3,0x4)", false}, {"UsbDeviceFirmwareUpdate(0x1,0x2,0x3)", false},
      {"UsbIrdaBridge(0x1,0x2,0x3)", false}, {"UsbTestAndMeasurement(0x1,0x2,0x3)", false},
      {"UsbWwid(0x1,0x2,0x3,\"AB12\")", false}, {"Unit(0x1)", false},
      {"iSCSI(iqn.2001-04.com.example:disk,0x1,0x0000000000000001,CRC32C,None,CHAP_UNI,TCP)", false},
      {"iSCSI(t,0x0,0x0102030405060708,None,CRC32C,None,TCP)", false}, {"Vlan(4095)", false},
      {"Dns(192.168.0.1,10.0.0.1)", false}, {"Dns(" + v6 + "," + v6b + ")", false},
      {"Uri(http://boot.example/x.efi)", false}, {"Bluetooth(001122AABBCC)", false},
      {"Wi-Fi(MyNetwork)", false}, {"BluetoothLE(001122AABBCC,0x01)", false},
      {"HD(1,MBR,0x12345678,0x800,0x100000)", false}, {"HD(2,GPT," + g + ",0x800,0x100000)", false},
      {"HD(3,0,0,0x800,0x1000)", false},
      {"HD(4294967295,MBR,0x00000001,0x0,0x1)", false}, {"Uart(18446744073709551615,8,O,2)", false}, {"CDROM(0x1,0x10,0x20)", false}, {"VenMedia(" + g + ",00)", false},
      {"Media(" + g + ")", false}, {"Fv(" + g + ")", false}, {"FvFile(" + g + ")", false},
      {"Offset(0x0,0x1FF)", false}, {"RamDisk(0x1000,0x1FFF,0," + g + ")", false},
      {"VirtualDisk(0x1000,0x1FFF,0)", false}, {"VirtualCD(0x1000,0x1FFF,1)", false},
      {"PersistentVirtualDisk(0x1000,0x1FFF,2)", false}, {"PersistentVirtualCD(0x1000,0x1FFF,3)", false},
      {"BBS(HD,Disk0,0x10)", false}, {"BBS(0x80,Boot,0x0)", false}, {"Sata(0x1,0xFFFF,0x0)", false},
      {"\\EFI\\BOOT\\BOOTX64.EFI", false}, {"HardwarePath(2)", false}, {"Msg(99,00A0C9)", false},
      {"AcpiPath(99,01)", false}, {"MediaPath(99)", false}, {"BbsPath(2,ABCD)", false},
      {"Path(128,3,FF)", false},
      {"PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)/HD(1,GPT," + g + ",0x800,0x100000)/\\EFI\\BOOT,"
       "VenHw(" + g + ")",
       false},
  };
}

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
  for (const RoundTrip& row : CanonicalTexts()) {
    EXPECT_EQ(Reprint(row.text, false, row.shortcuts), row.text);
  }
}

TEST_F(RoundTripTest, EveryKeywordHasACanonicalText) {
  const std::vector<RoundTrip> rows = CanonicalTexts();
  for (const TextToNodeRow* row = TextToNodeTable; row->Keyword != nullptr; ++row) {
    const std::string keyword = Narrow(row->Keyword, std::char_traits<char16_t>::length(row->Keyword));
    bool found = false;
    for (const RoundTrip& text : rows) found = found || text.text.find(keyword + "(") != std::string::npos;
    EXPECT_TRUE(found) << keyword;
  }
}

TEST_F(RoundTripTest, LossyFormsReprintAsListed) {
  for (const LossyForm& form : kLossyForms) {
    EXPECT_EQ(Reprint(form.text, form.display_only, form.shortcuts), form.reprinted) << form.reason;
  }
}

}  // namespace
