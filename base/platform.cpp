/*
 * Holds the three platform pointers, null until set; pool calls must come later.
 */
#include "base/platform.h"

EFI_SYSTEM_TABLE* SystemTable = nullptr;
EFI_BOOT_SERVICES* BootServices = nullptr;
EFI_RUNTIME_SERVICES* RuntimeServices = nullptr;
