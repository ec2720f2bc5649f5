// The NVMe presence driver: entry point, the Setup-option presence request
// and the NVMe presence record.
#pragma once

#include "uefi/services.h"

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
void EFIAPI OnNvmePassThruInstalled(EFI_EVENT Event, void* Context);
EFI_STATUS RecordNvmePresence();
void ApplySetupPresenceRequest();

extern EFI_EVENT NvmeNotifyEvent;
extern void* NvmeNotifyRegistration;
