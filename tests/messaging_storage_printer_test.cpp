// Printers of the messaging storage-bus and USB nodes: node bytes and flags to
// the exact text.
#include <string>

#include "devpath/to_text/printers.h"
#include "devpath/to_text/sas_topology.h"
#include "tests/support/devpath_support.h"
#include "tests/support/node_cases.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::CaseName;
using test_support::HexBytes;
using test_support::PrinterCase;
using test_support::PrintNode;

class StoragePrinter : public test_support::PrinterTest {};

TEST_P(StoragePrinter, PrintsExactText) {
  const PrinterCase& test = GetParam();
  EXPECT_EQ(PrintNode(HexBytes(test.node), test.display_only, test.allow_shortcuts), test.expected);
}

const PrinterCase kCases[] = {
    // Ata: the channel and drive words come only from the value 1; DisplayOnly
    // shows the LUN alone.
    {"AtaSecondaryMaster", "03010800 01 00 0000", false, false, "Ata(Secondary,Master,0x0)"},
    {"AtaPrimarySlave", "03010800 00 01 3412", false, false, "Ata(Primary,Slave,0x1234)"},
    {"AtaOtherValuesArePrimaryMaster", "03010800 02 FF 0100", false, false, "Ata(Primary,Master,0x1)"},
    {"AtaDisplayOnly", "03010800 01 01 0000", true, false, "Ata(0x0)"},
    {"AtaDisplayOnlyShowsLun", "03010800 01 01 FFFF", true, true, "Ata(0xFFFF)"},
    {"AtaIgnoresShortcuts", "03010800 01 01 0200", false, true, "Ata(Secondary,Slave,0x2)"},

    {"Scsi", "03020800 3412 FFFF", false, false, "Scsi(0x1234,0xFFFF)"},
    {"ScsiIgnoresDisplayOnly", "03020800 0000 0100", true, true, "Scsi(0x0,0x1)"},

    // Fibre: two little-endian 64-bit numbers; the reserved field is not shown.
    {"Fibre", "03031800 FFFFFFFF 0100600106005020 0800000000000000", false, false, "Fibre(0x2050000601600001,0x8)"},
    {"FibreAllOnes", "03031800 00000000 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF", false, false,
     "Fibre(0xFFFFFFFFFFFFFFFF,0xFFFFFFFFFFFFFFFF)"},

    // FibreEx: byte arrays in node order, every byte as two digits.
    {"FibreExBytesInNodeOrder", "03151800 FFFFFFFF 5006016000000001 0000000000000102", false, false,
     "FibreEx(0x5006016000000001,0x0000000000000102)"},
    {"FibreExZero", "03151800 00000000 0000000000000000 0000000000000000", false, false,
     "FibreEx(0x0000000000000000,0x0000000000000000)"},

    // SasEx: the topology forms (the decoding is shared with the SAS vendor
    // form, tested below on its own).
    {"SasExNoTopology", "03161800 5000C50012345678 0000000000000001 0000 0100", false, false,
     "SasEx(0x5000C50012345678,0x0000000000000001,0x1,NoTopology,0,0,0)"},
    {"SasExDevice", "03161800 0000000000000000 0000000000000000 0100 0000", false, false,
     "SasEx(0x0000000000000000,0x0000000000000000,0x0,SAS,Internal,Direct,0)"},
    {"SasExDriveBay", "03161800 0000000000000000 0000000000000000 1205 0200", false, false,
     "SasEx(0x0000000000000000,0x0000000000000000,0x2,SATA,Internal,Direct,0x6)"},
    {"SasExUndecodedKind", "03161800 0000000000000000 0000000000000000 0400 0000", false, false,
     "SasEx(0x0000000000000000,0x0000000000000000,0x0,0x4,0,0,0)"},

    // NVMe: the EUI-64 bytes last to first.
    {"NvmeEuiMostSignificantFirst", "03171000 01000000 0102030405060708", false, false,
     "NVMe(0x1,08-07-06-05-04-03-02-01)"},
    {"NvmeZeroPadsEachByte", "03171000 FFFFFFFF 000A0000000000B0", false, false,
     "NVMe(0xFFFFFFFF,B0-00-00-00-00-00-0A-00)"},

    {"Ufs", "03190600 01 FF", false, false, "UFS(0x1,0xFF)"},
    {"Sd", "031A0500 03", false, false, "SD(0x3)"},
    {"Emmc", "031D0500 00", false, false, "eMMC(0x0)"},

    // I1394: sixteen digits, no prefix.
    {"I1394SixteenDigits", "03041000 FFFFFFFF 3412000000000000", false, false, "I1394(0000000000001234)"},
    {"I1394Full", "03041000 00000000 EFCDAB8967452301", false, false, "I1394(0123456789ABCDEF)"},

    {"Usb", "03050600 01 02", false, false, "USB(0x1,0x2)"},
    {"Unit", "03110500 FF", false, false, "Unit(0xFF)"},
    {"Sata", "03120A00 0100 FFFF 0000", false, false, "Sata(0x1,0xFFFF,0x0)"},
    {"I2o", "03060800 78563412", false, false, "I2O(0x12345678)"},

    // UsbWwid: vendor, product, interface, although the node stores the
    // interface first; the serial number is quoted.
    {"UsbWwidNoSerial", "03100A00 0100 8104 2350", false, false, "UsbWwid(0x481,0x5023,0x1,\"\")"},
    {"UsbWwidSerialWithoutNul", "03101000 0000 3412 7856 5800 5900 5A00", false, false,
     "UsbWwid(0x1234,0x5678,0x0,\"XYZ\")"},
    {"UsbWwidTrailingOddByteIgnored", "03101100 0000 3412 7856 5800 5900 5A00 41", false, false,
     "UsbWwid(0x1234,0x5678,0x0,\"XYZ\")"},
    {"UsbWwidSerialWithNul", "03101000 0200 0100 0200 4100 4200 0000", false, false, "UsbWwid(0x1,0x2,0x2,\"AB\")"},
    {"UsbWwidSerialEndsAtFirstNul", "03101200 0000 0100 0200 4100 0000 4200 0000", false, false,
     "UsbWwid(0x1,0x2,0x0,\"A\")"},
    {"UsbWwidNulInsideUnterminatedSerial", "03101000 0000 0100 0200 4100 0000 4200", false, false,
     "UsbWwid(0x1,0x2,0x0,\"A\")"},
    {"UsbWwidOnlyNul", "03100C00 0000 0100 0200 0000", false, false, "UsbWwid(0x1,0x2,0x0,\"\")"},
    {"UsbWwidOneOddByte", "03100B00 0000 0100 0200 41", false, false, "UsbWwid(0x1,0x2,0x0,\"\")"},

    // UsbClass: the keyword stands in for the class (and for the subclass of
    // the application-specific keywords).
    {"UsbClassAudio", "030F0B00 0100 0200 01 03 04", false, false, "UsbAudio(0x1,0x2,0x3,0x4)"},
    {"UsbClassCdcControl", "030F0B00 0100 0200 02 00 00", false, false, "UsbCDCControl(0x1,0x2,0x0,0x0)"},
    {"UsbClassHid", "030F0B00 6D04 1000 03 01 02", false, false, "UsbHID(0x46D,0x10,0x1,0x2)"},
    {"UsbClassImage", "030F0B00 0000 0000 06 01 01", false, false, "UsbImage(0x0,0x0,0x1,0x1)"},
    {"UsbClassPrinter", "030F0B00 0000 0000 07 01 02", false, false, "UsbPrinter(0x0,0x0,0x1,0x2)"},
    {"UsbClassMassStorage", "030F0B00 FFFF FFFF 08 06 50", false, false, "UsbMassStorage(0xFFFF,0xFFFF,0x6,0x50)"},
    {"UsbClassHub", "030F0B00 0000 0000 09 00 00", false, false, "UsbHub(0x0,0x0,0x0,0x0)"},
    {"UsbClassCdcData", "030F0B00 0000 0000 0A 00 00", false, false, "UsbCDCData(0x0,0x0,0x0,0x0)"},
    {"UsbClassSmartCard", "030F0B00 0000 0000 0B 00 00", false, false, "UsbSmartCard(0x0,0x0,0x0,0x0)"},
    {"UsbClassVideo", "030F0B00 0000 0000 0E 01 00", false, false, "UsbVideo(0x0,0x0,0x1,0x0)"},
    {"UsbClassDiagnostic", "030F0B00 0000 0000 DC 01 01", false, false, "UsbDiagnostic(0x0,0x0,0x1,0x1)"},
    {"UsbClassWireless", "030F0B00 0000 0000 E0 01 01", false, false, "UsbWireless(0x0,0x0,0x1,0x1)"},
    {"UsbClassFirmwareUpdate", "030F0B00 0100 0200 FE 01 03", false, false, "UsbDeviceFirmwareUpdate(0x1,0x2,0x3)"},
    {"UsbClassIrdaBridge", "030F0B00 0100 0200 FE 02 03", false, false, "UsbIrdaBridge(0x1,0x2,0x3)"},
    {"UsbClassTestAndMeasurement", "030F0B00 0100 0200 FE 03 03", false, false, "UsbTestAndMeasurement(0x1,0x2,0x3)"},
    {"UsbClassApplicationOtherSubclass", "030F0B00 0100 0200 FE 04 03", false, false, "UsbClass(0x1,0x2,0xFE,0x4,0x3)"},
    {"UsbClassApplicationSubclassZero", "030F0B00 0100 0200 FE 00 03", false, false, "UsbClass(0x1,0x2,0xFE,0x0,0x3)"},
    {"UsbClassZero", "030F0B00 0000 0000 00 00 00", false, false, "UsbClass(0x0,0x0,0x0,0x0,0x0)"},
    {"UsbClassUnnamedClass", "030F0B00 FFFF FFFF FF FF FF", false, false, "UsbClass(0xFFFF,0xFFFF,0xFF,0xFF,0xFF)"},
    {"UsbClassSubclassOfOtherClassNotApplication", "030F0B00 0000 0000 05 01 00", false, false,
     "UsbClass(0x0,0x0,0x5,0x1,0x0)"},

    // NVDIMM: the namespace label's UUID, an EFI_GUID.
    {"Nvdimm", "03201400 67452301AB89EFCD0123456789ABCDEF", false, false,
     "NVDIMM(01234567-89AB-CDEF-0123-456789ABCDEF)"},

    // NVMEoF: the NQN decoded from UTF-8, the identifier by its type, digits
    // in stored order and lower case. (The forms that fall back to the
    // generic form are in path_to_text_test.cpp.)
    {"NvmeOfUuid",
     "03224900 03 4EFF7F8ED3534E9BA4ECDEEA8EAB84D7 "
     "6E716E2E313939312D30352E6F72672E756566693A6E766D656F667461726765742D6E766D656F666469736B2D746172676574 00",
     false, false,
     "NVMEoF(nqn.1991-05.org.uefi:nvmeoftarget-nvmeofdisk-target,urn:uuid:4eff7f8e-d353-4e9b-a4ec-deea8eab84d7)"},
    {"NvmeOfEui64", "03221700 01 0011223344556677 0000000000000000 6E00", false, false,
     "NVMEoF(n,eui.0011223344556677)"},
    {"NvmeOfNguid", "03221700 02 00112233445566778899AABBCCDDEEFF 6E00", true, true,
     "NVMEoF(n,eui.00112233445566778899aabbccddeeff)"},
    {"NvmeOfEmptyNqn", "03221600 03 00000000000000000000000000000000 00", false, false,
     "NVMEoF(,urn:uuid:00000000-0000-0000-0000-000000000000)"},
    {"NvmeOfNqnTwoAndThreeByteCharacters", "03221F00 01 00000000000000000000000000000000 6EC3A9E282ACEFBFBD 00", false,
     false, "NVMEoF(n\u00E9\u20AC\uFFFD,eui.0000000000000000)"},
    {"NvmeOfNqnKeepsBlanksAndSlashes", "03221A00 03 00000000000000000000000000000000 20612F2000", false, false,
     "NVMEoF( a/ ,urn:uuid:00000000-0000-0000-0000-000000000000)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StoragePrinter, ::testing::ValuesIn(kCases), CaseName);

// The topology pieces, which the SAS vendor form completes with ",0x%x)".
struct TopologyCase {
  unsigned topology;
  const char* expected;
};

class SasTopologyText : public PoolTest, public ::testing::WithParamInterface<TopologyCase> {};

TEST_P(SasTopologyText, AppendsPiecesWithoutTrailingComma) {
  TextAccumulator text{};
  AppendSasTopology(&text, static_cast<UINT16>(GetParam().topology));
  EXPECT_EQ(test_support::TakeText(text), GetParam().expected);
}

const TopologyCase kTopologies[] = {
    {0x0000, "NoTopology,0,0,0"},
    {0x0100, "NoTopology,0,0,0"},  // only the low byte decides
    {0xFF70, "NoTopology,0,0,0"},  // bus, location and connection bits alone are no topology
    {0x0001, "SAS,Internal,Direct,0"},
    {0x0071, "SATA,External,Expanded,0"},
    {0x0512, "SATA,Internal,Direct,0x6"},
    {0x0312, "SATA,Internal,Direct,0x4"},
    {0xFF02, "SAS,Internal,Direct,0x100"},  // bay 255 + 1, no 8-bit wrap
    {0x0004, "0x4,0,0,0"},
    {0x000F, "0xF,0,0,0"},
    {0x0083, "0x83,0,0,0"},
    {0x0281, "0x281,0,0,0"},  // bit 7 shows the whole word
    {0x0080, "0x80,0,0,0"},
};

INSTANTIATE_TEST_SUITE_P(Words, SasTopologyText, ::testing::ValuesIn(kTopologies));

using UsbWwidCopy = PoolTest;

// A serial number without its own NUL is copied out to be terminated. When that
// copy cannot be had the printer appends nothing and marks the text failed,
// rather than print a wrong serial number.
TEST_F(UsbWwidCopy, FailedCopyMarksTheTextFailed) {
  const test_support::Bytes node = HexBytes("03100E00 0000 0100 0200 4100 4200");
  firmware.FailOn(host::Service::AllocatePool, 2);  // the accumulator's buffer is the first
  TextAccumulator text{};
  AppendFormatted(&text, u"x");
  PrintUsbWwidNode(&text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data()), 0, 0);
  EXPECT_TRUE(text.Failed);
  EXPECT_EQ(test_support::TakeText(text), "x");
}

// The serial number is read at any node address, whatever its alignment.
TEST_F(UsbWwidCopy, SerialAtOddAddress) {
  const test_support::Bytes bytes = HexBytes("00 03100E00 0000 0100 0200 4100 0000");
  TextAccumulator text{};
  PrintUsbWwidNode(&text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data() + 1), 0, 0);
  EXPECT_FALSE(text.Failed);
  EXPECT_EQ(test_support::TakeText(text), "UsbWwid(0x1,0x2,0x0,\"A\")");
}

}  // namespace
