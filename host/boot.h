// One boot of a platform that loads the driver, as the boot simulator and
// the driver scenarios run it.
#pragma once

#include <cstddef>

#include "host/firmware.h"

namespace host {

struct BootPlan {
  unsigned nvme_at_load = 0;  // pass-thru handles installed before the driver starts
  unsigned nvme_later = 1;    // pass-thru instances installed one by one after it
  bool lock_protocol = true;  // whether the platform has the variable-lock protocol
};

struct BootOutcome {
  EFI_STATUS entry_status = EFI_SUCCESS;
  // The driver left a notification for later pass-thru installations.
  bool notification_registered = false;
  unsigned notifications_run = 0;
  // Traced calls made by the time the entry point returned (the rest were
  // made by notify functions).
  std::size_t entry_calls = 0;
  // Pool blocks allocated during the boot and not freed.
  std::size_t pool_blocks_outstanding = 0;
};

// On a fresh firmware holding the store to boot from: installs the handles
// present at load and the lock protocol, starts the driver, installs the
// later pass-thru instances (their notifications run as each is installed),
// then enforces locks. Volatile variables are still in the firmware's store
// afterwards; dropping them is the reset that follows.
BootOutcome RunBoot(Firmware& firmware, EFI_IMAGE_ENTRY_POINT entry, const BootPlan& plan);

}  // namespace host
