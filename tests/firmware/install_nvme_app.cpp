// Test application: installs an NVMe pass-thru protocol instance on a new
// handle, as a platform does when it connects an NVMe controller.
//
// The TPL is raised to TPL_NOTIFY around the installation, so that the
// notification it triggers runs when the TPL drops again rather than inside
// InstallProtocolInterface: a notify function may then close its own event
// (as the driver's does) on firmware that dispatches notifications in place.
#include "uefi/services.h"

extern "C" EFI_STATUS EFIAPI InstallNvmeMain(EFI_HANDLE, EFI_SYSTEM_TABLE* SystemTable) {
  EFI_BOOT_SERVICES* Services = SystemTable->BootServices;
  // The instance is never called, only found; it lives in pool memory so that
  // it outlives this application.
  void* Instance = nullptr;
  EFI_STATUS Status = Services->AllocatePool(EfiBootServicesData, 64, &Instance);
  if (EFI_ERROR(Status)) return Status;
  EFI_HANDLE Handle = nullptr;
  const EFI_TPL OldTpl = Services->RaiseTPL(TPL_NOTIFY);
  Status = Services->InstallProtocolInterface(&Handle, &NvmExpressPassThruProtocolGuid, EFI_NATIVE_INTERFACE, Instance);
  Services->RestoreTPL(OldTpl);
  return Status;
}
