// Test driver: installs a variable-lock protocol whose RequestLock records
// each request in variables the test reads back: "RecordedLockCount" (one
// byte) and "RecordedLock" (the vendor GUID, then the UCS-2 name and its NUL,
// of the last request). It returns success, so it stays resident.
#include "uefi/services.h"

namespace {

constexpr EFI_GUID RecorderGuid = {0x3B5A1C2E, 0x77D4, 0x4E21, {0x9A, 0x61, 0x52, 0x0C, 0x3E, 0x19, 0xB8, 0x47}};
constexpr UINT32 VolatileAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

EFI_RUNTIME_SERVICES* Runtime = nullptr;

EFI_STATUS EFIAPI RecordLock(VARIABLE_LOCK_PROTOCOL*, const CHAR16* VariableName, const EFI_GUID* VendorGuid) {
  UINT8 Record[16 + 2 * 64];
  const UINT8* GuidBytes = reinterpret_cast<const UINT8*>(VendorGuid);
  UINTN Size = 0;
  for (; Size < 16; ++Size) Record[Size] = GuidBytes[Size];
  for (UINTN Index = 0; Index < 63; ++Index) {
    const CHAR16 Character = VariableName[Index];
    Record[Size++] = static_cast<UINT8>(Character);
    Record[Size++] = static_cast<UINT8>(Character >> 8);
    if (Character == 0) break;
  }
  Runtime->SetVariable(u"RecordedLock", &RecorderGuid, VolatileAttributes, Size, Record);

  UINT8 Count = 0;
  UINT32 Attributes = 0;
  UINTN CountSize = 1;
  if (EFI_ERROR(Runtime->GetVariable(u"RecordedLockCount", &RecorderGuid, &Attributes, &CountSize, &Count))) Count = 0;
  ++Count;
  Runtime->SetVariable(u"RecordedLockCount", &RecorderGuid, VolatileAttributes, 1, &Count);
  return EFI_SUCCESS;
}

VARIABLE_LOCK_PROTOCOL Recorder = {RecordLock};

}  // namespace

extern "C" EFI_STATUS EFIAPI LockRecorderEntry(EFI_HANDLE, EFI_SYSTEM_TABLE* SystemTable) {
  Runtime = SystemTable->RuntimeServices;
  EFI_HANDLE Handle = nullptr;
  return SystemTable->BootServices->InstallProtocolInterface(&Handle, &VariableLockProtocolGuid, EFI_NATIVE_INTERFACE,
                                                             &Recorder);
}
