// The one-shot physical-presence option of the platform's Setup variable,
// turned into a request for the platform's physical-presence code.
#include "base/field.h"
#include "base/memory.h"
#include "base/platform.h"
#include "driver/nvme_presence.h"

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
  RuntimeServices->SetVariable(PresenceRequestVariableName, &PresenceRequestVariableGuid, PresenceRequestAttributes,
                               sizeof PresenceRequestRecord, PresenceRequestRecord);
}
