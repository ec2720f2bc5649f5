#include "devpath/to_text/printers.h"

void PrintPciNode(TextAccumulator*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void PrintPcCardNode(TextAccumulator*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void PrintMemoryMappedNode(TextAccumulator*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void PrintCtrlNode(TextAccumulator*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void PrintBmcNode(TextAccumulator*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void PrintAcpiNode(TextAccumulator*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void PrintAcpiExNode(TextAccumulator*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
void PrintAcpiAdrNode(TextAccumulator*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
