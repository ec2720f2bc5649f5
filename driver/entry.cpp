#include "driver/nvme_presence.h"
#include "driver/platform.h"

EFI_EVENT NvmeNotifyEvent = nullptr;
void* NvmeNotifyRegistration = nullptr;

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE, EFI_SYSTEM_TABLE* Table) {
  ::SystemTable = Table;
  ::BootServices = Table->BootServices;
  ::RuntimeServices = Table->RuntimeServices;
  return EFI_SUCCESS;
}
