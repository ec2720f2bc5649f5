/*
 * Plays a boot plan against the firmware in a fixed order, reading its counters between the steps
 * so that the outcome tells the driver's start from what followed.
 */
#include "host/boot.h"

namespace host {

BootOutcome RunBoot(Firmware& firmware, EFI_IMAGE_ENTRY_POINT entry, const BootPlan& plan) {
  BootOutcome outcome;
  firmware.RecordCalls(true);
  for (unsigned index = 0; index < plan.nvme_at_load; ++index) firmware.InstallNvmePassThru();
  if (plan.lock_protocol) firmware.InstallVariableLock();

  // A baseline, since installations before the driver starts may already have run notifications: 3
  // here and 5 at the end report 2.
  const unsigned notifications_before = firmware.NotificationsRun();
  outcome.entry_status = firmware.StartDriver(entry);
  outcome.entry_calls = firmware.Calls().size();
  // Only the driver registers notifications in this boot, and an unloaded
  // driver has none left.
  outcome.notification_registered = firmware.NotifyRegistrations(NvmExpressPassThruProtocolGuid) != 0;

  for (unsigned index = 0; index < plan.nvme_later; ++index) firmware.InstallNvmePassThru();
  firmware.EnforceLocks();

  outcome.notifications_run = firmware.NotificationsRun() - notifications_before;
  outcome.pool_blocks_outstanding = firmware.LiveBlocks();
  return outcome;
}

}  // namespace host
