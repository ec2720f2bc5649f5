#include "devpath/to_text/printers.h"

void PrintVendorNode(TextAccumulator*, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, BOOLEAN) {}
