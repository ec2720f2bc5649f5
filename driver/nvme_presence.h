// The NVMe presence driver: entry point, the Setup-option presence request
// and the NVMe presence record, with the variables, GUIDs and constants that
// fix its behaviour.
#pragma once

#include "uefi/services.h"

// Vendor GUID of "Setup" and of "TcgNvmeVar".
constexpr EFI_GUID SetupVariableGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
// Vendor GUID of "QEBTCGPPIVAR".
constexpr EFI_GUID PresenceRequestVariableGuid = {
    0xA8A2093B, 0xFEFA, 0x43C1, {0x8E, 0x62, 0xCE, 0x52, 0x68, 0x47, 0x26, 0x5E}};

inline constexpr CHAR16 SetupVariableName[] = u"Setup";
inline constexpr CHAR16 NvmePresenceVariableName[] = u"TcgNvmeVar";
inline constexpr CHAR16 PresenceRequestVariableName[] = u"QEBTCGPPIVAR";

// The platform's Setup record: read whole into a buffer of exactly this size;
// PresenceRequestOption is the one byte of it the driver owns.
constexpr UINTN SetupVariableSize = 3382;
constexpr UINTN PresenceRequestOptionOffset = 1738;

// PresenceRequestRecord, stored as "QEBTCGPPIVAR": the request code as a
// little-endian UINT32 at offset 0, then zero bytes.
constexpr UINT32 PresenceRequestCode = 97;
constexpr UINTN PresenceRequestRecordSize = 24;
constexpr UINT32 PresenceRequestAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// "TcgNvmeVar": one byte, 1 when an NVMe pass-thru controller was found in
// this boot and 0 when none; created non-volatile with boot-service access.
constexpr UINTN NvmePresenceVariableSize = 1;
constexpr UINT32 NvmePresenceCreateAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
void EFIAPI OnNvmePassThruInstalled(EFI_EVENT Event, void* Context);
EFI_STATUS RecordNvmePresence();
void ApplySetupPresenceRequest();

// Written only by DriverEntry: the notification event and its registration
// key (stored, never read back).
extern EFI_EVENT NvmeNotifyEvent;
extern void* NvmeNotifyRegistration;
