// The image entry point and the deferred NVMe re-check.
#include "base/platform.h"
#include "driver/nvme_presence.h"

EFI_EVENT NvmeNotifyEvent = nullptr;
void* NvmeNotifyRegistration = nullptr;

// Runs the driver's two jobs in their fixed order. When no NVMe controller
// could be recorded yet, arms a notification for the first pass-thru
// protocol installed later; only failing to arm it unloads the driver.
extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE, EFI_SYSTEM_TABLE* Table) {
  ::SystemTable = Table;
  ::BootServices = Table->BootServices;
  ::RuntimeServices = Table->RuntimeServices;

  ApplySetupPresenceRequest();

  const EFI_STATUS RecordStatus = RecordNvmePresence();
  if (!EFI_ERROR(RecordStatus)) return RecordStatus;

  // The record's error only selects this path; it is never returned.
  EFI_STATUS Status =
      BootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnNvmePassThruInstalled, nullptr, &NvmeNotifyEvent);
  if (EFI_ERROR(Status)) return Status;

  Status =
      BootServices->RegisterProtocolNotify(&NvmExpressPassThruProtocolGuid, NvmeNotifyEvent, &NvmeNotifyRegistration);
  return Status;
}

// The first pass-thru installation after registration: check once more and
// close the event, so later installations are not seen.
void EFIAPI OnNvmePassThruInstalled(EFI_EVENT Event, void*) {
  RecordNvmePresence();
  BootServices->CloseEvent(Event);
}
