// The NVMe presence record: "TcgNvmeVar" kept in step with the hardware and
// locked for the rest of the boot.
#include "base/platform.h"
#include "driver/nvme_presence.h"

namespace {

// The handle buffer belongs to the driver once LocateHandleBuffer has given
// it; it is released on every path. HandleBuffer starts null, so a failed
// enumeration never leads to freeing a pointer the firmware did not give.
void FreeHandleBuffer(EFI_HANDLE* HandleBuffer) {
  if (HandleBuffer != nullptr) BootServices->FreePool(HandleBuffer);
}

// No controller exists: make sure the variable says 0, writing only when it
// is missing or holds something else. A variable that cannot be read for any
// other reason is left alone.
void RecordNoController() {
  UINT8 Value = 0;
  UINT32 Attributes = 0;
  UINTN DataSize = NvmePresenceVariableSize;
  const EFI_STATUS Status =
      RuntimeServices->GetVariable(NvmePresenceVariableName, &SetupVariableGuid, &Attributes, &DataSize, &Value);
  if (Status == EFI_NOT_FOUND) {
    Attributes = NvmePresenceCreateAttributes;
  } else if (EFI_ERROR(Status) || Value == 0) {
    return;
  }
  // An existing variable is rewritten with the attributes it already has:
  // the firmware refuses a rewrite with different attributes, which would
  // leave a stale 1 behind.
  Value = 0;
  RuntimeServices->SetVariable(NvmePresenceVariableName, &SetupVariableGuid, Attributes, NvmePresenceVariableSize,
                               &Value);
}

}  // namespace

// Returns success only when controllers were found, the variable existed and
// the lock was requested. Every other outcome is an error, which makes the
// entry point arm the deferred re-check: EFI_NOT_FOUND when no controller
// handle exists, the read's error when the variable cannot be read, or the
// lock protocol lookup's error.
EFI_STATUS RecordNvmePresence() {
  UINTN HandleCount = 0;
  EFI_HANDLE* HandleBuffer = nullptr;
  EFI_STATUS Status = BootServices->LocateHandleBuffer(ByProtocol, &NvmExpressPassThruProtocolGuid, nullptr,
                                                       &HandleCount, &HandleBuffer);
  if (EFI_ERROR(Status)) {
    FreeHandleBuffer(HandleBuffer);
    RecordNoController();
    return EFI_NOT_FOUND;
  }

  BOOLEAN Found = 0;
  for (UINTN Index = 0; Index < HandleCount; ++Index) {
    void* Interface = nullptr;
    if (!EFI_ERROR(BootServices->HandleProtocol(HandleBuffer[Index], &NvmExpressPassThruProtocolGuid, &Interface))) {
      Found = 1;
      break;
    }
  }

  // Only an existing variable is updated, with the attributes it has: this
  // path never creates it. The record is one byte whatever size it read
  // back with: an existing variable without data, rewritten at size 0,
  // would be deleted instead.
  UINT8 Value = 0;
  UINT32 Attributes = 0;
  UINTN DataSize = NvmePresenceVariableSize;
  Status = RuntimeServices->GetVariable(NvmePresenceVariableName, &SetupVariableGuid, &Attributes, &DataSize, &Value);
  if (EFI_ERROR(Status)) {
    FreeHandleBuffer(HandleBuffer);
    return Status;
  }
  Value = Found;
  RuntimeServices->SetVariable(NvmePresenceVariableName, &SetupVariableGuid, Attributes, NvmePresenceVariableSize,
                               &Value);

  // The value is written before the lock is requested, so the locked value
  // is always the one just computed.
  VARIABLE_LOCK_PROTOCOL* VariableLock = nullptr;
  Status = BootServices->LocateProtocol(&VariableLockProtocolGuid, nullptr, reinterpret_cast<void**>(&VariableLock));
  if (!EFI_ERROR(Status)) VariableLock->RequestLock(VariableLock, NvmePresenceVariableName, &SetupVariableGuid);

  FreeHandleBuffer(HandleBuffer);
  return Status;
}
