#include "devpath/core/node.h"
#include "devpath/to_text/printers.h"

const CHAR16 HardwarePathKeyword[] = u"HardwarePath";
const CHAR16 AcpiPathKeyword[] = u"AcpiPath";
const CHAR16 MsgKeyword[] = u"Msg";
const CHAR16 MediaPathKeyword[] = u"MediaPath";
const CHAR16 BbsPathKeyword[] = u"BbsPath";

extern "C" constexpr NodeToTextRow NodeToTextTable[50] = {
    {1, 1, PrintPciNode},
    {1, 2, PrintPcCardNode},
    {1, 3, PrintMemoryMappedNode},
    {1, 4, PrintVendorNode},
    {1, 5, PrintCtrlNode},
    {1, 6, PrintBmcNode},
    {2, 1, PrintAcpiNode},
    {2, 2, PrintAcpiExNode},
    {2, 3, PrintAcpiAdrNode},
    {3, 1, PrintAtaNode},
    {3, 2, PrintScsiNode},
    {3, 3, PrintFibreNode},
    {3, 21, PrintFibreExNode},
    {3, 22, PrintSasExNode},
    {3, 23, PrintNvmeNode},
    {3, 25, PrintUfsNode},
    {3, 26, PrintSdNode},
    {3, 29, PrintEmmcNode},
    {3, 4, PrintI1394Node},
    {3, 5, PrintUsbNode},
    {3, 16, PrintUsbWwidNode},
    {3, 17, PrintUnitNode},
    {3, 15, PrintUsbClassNode},
    {3, 18, PrintSataNode},
    {3, 6, PrintI2oNode},
    {3, 11, PrintMacNode},
    {3, 12, PrintIpv4Node},
    {3, 13, PrintIpv6Node},
    {3, 9, PrintInfinibandNode},
    {3, 14, PrintUartNode},
    {3, 10, PrintVendorNode},
    {3, 19, PrintIscsiNode},
    {3, 20, PrintVlanNode},
    {3, 31, PrintDnsNode},
    {3, 24, PrintUriNode},
    {3, 27, PrintBluetoothNode},
    {3, 28, PrintWiFiNode},
    {3, 30, PrintBluetoothLeNode},
    {4, 1, PrintHardDriveNode},
    {4, 2, PrintCdromNode},
    {4, 3, PrintVendorNode},
    {4, 5, PrintMediaProtocolNode},
    {4, 4, PrintFilePathNode},
    {4, 7, PrintFvNode},
    {4, 6, PrintFvFileNode},
    {4, 8, PrintOffsetNode},
    {4, 9, PrintRamDiskNode},
    {5, 1, PrintBbsNode},
    {END_DEVICE_PATH_TYPE, 1, PrintEndInstanceNode},
    {0, 0, nullptr},
};

constexpr NodeTypeNameRow NodeTypeNameTable[6] = {
    {HARDWARE_DEVICE_PATH, HardwarePathKeyword}, {ACPI_DEVICE_PATH, AcpiPathKeyword},
    {MESSAGING_DEVICE_PATH, MsgKeyword},         {MEDIA_DEVICE_PATH, MediaPathKeyword},
    {BBS_DEVICE_PATH, BbsPathKeyword},           {0, nullptr},
};

void PrintEndInstanceNode(TextAccumulator* Str, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {
  AppendFormatted(Str, u",");
}

void AppendHexBytes(TextAccumulator* Str, const UINT8* Bytes, UINTN Count) {
  // Chunks of 32 bytes: each becomes one "%s" append of 64 digits.
  constexpr UINTN ChunkBytes = 32;
  CHAR16 Digits[2 * ChunkBytes + 1];
  while (Count != 0) {
    const UINTN Take = Count < ChunkBytes ? Count : ChunkBytes;
    for (UINTN Index = 0; Index < Take; ++Index) WriteHexPair(Digits + 2 * Index, Bytes[Index]);
    Digits[2 * Take] = 0;
    AppendFormatted(Str, u"%s", Digits);
    Bytes += Take;
    Count -= Take;
  }
}
