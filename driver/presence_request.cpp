// The one-shot physical-presence option of the platform's Setup variable,
// turned into a request for the platform's physical-presence code.
#include "base/field.h"
#include "base/memory.h"
#include "base/platform.h"
#include "driver/nvme_presence.h"

namespace {

// The attributes of an existing "QEBTCGPPIVAR", whatever its size; false when
// it cannot be read. Firmware may or may not return the attributes with
// EFI_BUFFER_TOO_SMALL, so a larger variable is read whole from pool.
BOOLEAN ReadPresenceRequestAttributes(UINT32* Attributes) {
  UINT8 Record[PresenceRequestRecordSize];
  UINTN DataSize = sizeof Record;
  *Attributes = 0;
  EFI_STATUS Status = RuntimeServices->GetVariable(PresenceRequestVariableName, &PresenceRequestVariableGuid,
                                                   Attributes, &DataSize, Record);
  if (Status == EFI_BUFFER_TOO_SMALL && *Attributes == 0) {
    void* Whole = PoolAllocate(DataSize);
    if (Whole == nullptr) return 0;
    Status = RuntimeServices->GetVariable(PresenceRequestVariableName, &PresenceRequestVariableGuid, Attributes,
                                          &DataSize, Whole);
    PoolFree(Whole);
  }
  return (!EFI_ERROR(Status) || Status == EFI_BUFFER_TOO_SMALL) && *Attributes != 0;
}

}  // namespace

// Clears the option, so that it fires once, and then stores request 97 in
// "QEBTCGPPIVAR". Nothing is reported: an unreadable Setup leaves both
// variables alone, and a failed write of Setup still lets the request through.
void ApplySetupPresenceRequest() {
  UINT8 Setup[SetupVariableSize];
  UINT32 Attributes = 0;
  UINTN DataSize = sizeof Setup;
  // A Setup larger than the buffer fails here with EFI_BUFFER_TOO_SMALL.
  if (EFI_ERROR(RuntimeServices->GetVariable(SetupVariableName, &SetupVariableGuid, &Attributes, &DataSize, Setup))) {
    return;
  }
  if (DataSize <= PresenceRequestOptionOffset || Setup[PresenceRequestOptionOffset] == 0) return;

  // Option first, request second: a power loss between the two writes loses
  // the request rather than repeating it.
  Setup[PresenceRequestOptionOffset] = 0;
  RuntimeServices->SetVariable(SetupVariableName, &SetupVariableGuid, Attributes, DataSize, Setup);

  UINT8 PresenceRequestRecord[PresenceRequestRecordSize];
  ZeroBytes(PresenceRequestRecord, sizeof PresenceRequestRecord);
  WriteUint32(PresenceRequestRecord, PresenceRequestCode);
  const EFI_STATUS Status =
      RuntimeServices->SetVariable(PresenceRequestVariableName, &PresenceRequestVariableGuid, PresenceRequestAttributes,
                                   sizeof PresenceRequestRecord, PresenceRequestRecord);
  // The firmware refuses to rewrite a variable with other attributes than it
  // has. The option is already cleared, so a request refused for that reason
  // would be lost: it is written again with the attributes the variable has,
  // as the NVMe record is.
  UINT32 Existing = 0;
  if (Status == EFI_INVALID_PARAMETER && ReadPresenceRequestAttributes(&Existing) &&
      Existing != PresenceRequestAttributes) {
    RuntimeServices->SetVariable(PresenceRequestVariableName, &PresenceRequestVariableGuid, Existing,
                                 sizeof PresenceRequestRecord, PresenceRequestRecord);
  }
}
