// The platform operations the image uses (boot services, runtime services,
// the variable-lock protocol) are reached only through these three globals,
// set once by the entry point before anything else runs. On the host, the
// firmware stand-in sets them for code linked into a test or tool.
#pragma once

#include "uefi/services.h"

extern EFI_SYSTEM_TABLE* SystemTable;
extern EFI_BOOT_SERVICES* BootServices;
extern EFI_RUNTIME_SERVICES* RuntimeServices;
