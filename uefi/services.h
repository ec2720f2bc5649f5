// The system table, boot services and runtime services, with every member in
// the order and at the offset the UEFI specification gives: a real firmware
// calls through these tables. Members the image never calls are typed as plain
// pointers of the right size.
#pragma once

#include "uefi/base.h"

// Binary interface through which image code calls firmware, and which a host can fill in to stand
// in for it. An image entry point receives a handle and the system table, and from that table
// follows pointers to the boot services and the runtime services. Each of the three tables begins
// with the same 24-byte header, and calls go through function pointers at fixed offsets, so member
// order and width are the contract. Compile-time checks pin the sizes and the offsets of selected
// members.
struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24, "EFI_TABLE_HEADER layout");

// The eight characters read as a little-endian integer: the lowest byte, 0x49, is 'I' and comes
// first in memory, the highest, 0x54, is the final 'T'.
constexpr UINT64 EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249ULL;      // "IBI SYST"
constexpr UINT64 EFI_BOOT_SERVICES_SIGNATURE = 0x56524553544f4f42ULL;     // "BOOTSERV"
constexpr UINT64 EFI_RUNTIME_SERVICES_SIGNATURE = 0x56524553544e5552ULL;  // "RUNTSERV"

// The UINT32 base fixes the argument at four bytes on both sides of a call. The values follow from
// position, 0, 1 and 2, so the order must not change.
enum EFI_LOCATE_SEARCH_TYPE : UINT32 { AllHandles, ByRegisterNotify, ByProtocol };
enum EFI_INTERFACE_TYPE : UINT32 { EFI_NATIVE_INTERFACE };

typedef void(EFIAPI* EFI_EVENT_NOTIFY)(EFI_EVENT Event, void* Context);

// Returns the previous level, which the caller keeps and hands to EFI_RESTORE_TPL. Nested raises
// must be undone in reverse order.
typedef EFI_TPL(EFIAPI* EFI_RAISE_TPL)(EFI_TPL NewTpl);
typedef void(EFIAPI* EFI_RESTORE_TPL)(EFI_TPL OldTpl);
typedef EFI_STATUS(EFIAPI* EFI_ALLOCATE_POOL)(EFI_MEMORY_TYPE PoolType, UINTN Size, void** Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FREE_POOL)(void* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_CREATE_EVENT)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                             void* NotifyContext, EFI_EVENT* Event);
typedef EFI_STATUS(EFIAPI* EFI_SIGNAL_EVENT)(EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI* EFI_CLOSE_EVENT)(EFI_EVENT Event);
// Handle is read and written: if it points to a null handle, the firmware creates one and stores
// it there. The interface is kept by pointer, so it must outlive the installation.
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                                           EFI_INTERFACE_TYPE InterfaceType, void* Interface);
typedef EFI_STATUS(EFIAPI* EFI_HANDLE_PROTOCOL)(EFI_HANDLE Handle, const EFI_GUID* Protocol, void** Interface);
// The event is signalled when the protocol is installed later. The value stored in Registration
// then serves as SearchKey with ByRegisterNotify, or as the Registration argument of
// EFI_LOCATE_PROTOCOL.
typedef EFI_STATUS(EFIAPI* EFI_REGISTER_PROTOCOL_NOTIFY)(const EFI_GUID* Protocol, EFI_EVENT Event,
                                                         void** Registration);
// On success Buffer holds a pool allocation with NoHandles entries, which the caller releases
// through FreePool.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_HANDLE_BUFFER)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                                     void* SearchKey, UINTN* NoHandles, EFI_HANDLE** Buffer);
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_PROTOCOL)(const EFI_GUID* Protocol, void* Registration, void** Interface);

// After the header come 44 eight-byte pointers, giving 0x18 + 44 * 8 = 0x178 bytes. To start using
// a plain-pointer member, change its type in place; adding or removing one moves everything after
// it.
struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_RAISE_TPL RaiseTPL;
  EFI_RESTORE_TPL RestoreTPL;
  void* AllocatePages;
  void* FreePages;
  void* GetMemoryMap;
  EFI_ALLOCATE_POOL AllocatePool;
  EFI_FREE_POOL FreePool;
  EFI_CREATE_EVENT CreateEvent;
  void* SetTimer;
  void* WaitForEvent;
  EFI_SIGNAL_EVENT SignalEvent;
  EFI_CLOSE_EVENT CloseEvent;
  void* CheckEvent;
  EFI_INSTALL_PROTOCOL_INTERFACE InstallProtocolInterface;
  void* ReinstallProtocolInterface;
  void* UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL HandleProtocol;
  void* Reserved;
  EFI_REGISTER_PROTOCOL_NOTIFY RegisterProtocolNotify;
  void* LocateHandle;
  void* LocateDevicePath;
  void* InstallConfigurationTable;
  void* LoadImage;
  void* StartImage;
  void* Exit;
  void* UnloadImage;
  void* ExitBootServices;
  void* GetNextMonotonicCount;
  void* Stall;
  void* SetWatchdogTimer;
  void* ConnectController;
  void* DisconnectController;
  void* OpenProtocol;
  void* CloseProtocol;
  void* OpenProtocolInformation;
  void* ProtocolsPerHandle;
  EFI_LOCATE_HANDLE_BUFFER LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL LocateProtocol;
  void* InstallMultipleProtocolInterfaces;
  void* UninstallMultipleProtocolInterfaces;
  void* CalculateCrc32;
  void* CopyMem;
  void* SetMem;
  void* CreateEventEx;
};
// These catch a lost or extra member: AllocatePool has five pointers between it and the header, so
// 0x18 + 5 * 8 = 0x40. Swapping two plain pointers would still compile, so check their order by
// hand.
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, RaiseTPL) == 0x18, "boot services layout");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, AllocatePool) == 0x40, "boot services layout");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, FreePool) == 0x48, "boot services layout");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, CreateEvent) == 0x50, "boot services layout");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, SignalEvent) == 0x68, "boot services layout");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, CloseEvent) == 0x70, "boot services layout");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, InstallProtocolInterface) == 0x80, "boot services layout");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 0x98, "boot services layout");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, RegisterProtocolNotify) == 0xA8, "boot services layout");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateHandleBuffer) == 0x138, "boot services layout");
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0x140, "boot services layout");
static_assert(sizeof(EFI_BOOT_SERVICES) == 0x178, "boot services layout");

// DataSize carries the buffer's capacity in and the data's size out. With too small a buffer the
// call returns EFI_BUFFER_TOO_SMALL and stores the size needed.
typedef EFI_STATUS(EFIAPI* EFI_GET_VARIABLE)(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32* Attributes,
                                             UINTN* DataSize, void* Data);
// A DataSize of zero normally deletes the variable instead of storing an empty one.
typedef EFI_STATUS(EFIAPI* EFI_SET_VARIABLE)(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32 Attributes,
                                             UINTN DataSize, const void* Data);

struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  void* GetTime;
  void* SetTime;
  void* GetWakeupTime;
  void* SetWakeupTime;
  void* SetVirtualAddressMap;
  void* ConvertPointer;
  EFI_GET_VARIABLE GetVariable;
  void* GetNextVariableName;
  EFI_SET_VARIABLE SetVariable;
  void* GetNextHighMonotonicCount;
  void* ResetSystem;
  void* UpdateCapsule;
  void* QueryCapsuleCapabilities;
  void* QueryVariableInfo;
};
static_assert(__builtin_offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 0x48, "runtime services layout");
static_assert(__builtin_offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 0x58, "runtime services layout");
static_assert(sizeof(EFI_RUNTIME_SERVICES) == 0x88, "runtime services layout");

// FirmwareRevision ends at 0x24, and the compiler adds four bytes of padding so that
// ConsoleInHandle is aligned at 0x28. Packing this struct would shift every later member.
struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16* FirmwareVendor;
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  void* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  void* ConOut;
  EFI_HANDLE StandardErrorHandle;
  void* StdErr;
  EFI_RUNTIME_SERVICES* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  UINTN NumberOfTableEntries;
  void* ConfigurationTable;
};
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, ConOut) == 0x40, "system table layout");
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 0x58, "system table layout");
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, BootServices) == 0x60, "system table layout");
static_assert(sizeof(EFI_SYSTEM_TABLE) == 0x78, "system table layout");

typedef EFI_STATUS(EFIAPI* EFI_IMAGE_ENTRY_POINT)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// The platform's variable-lock protocol: one operation, RequestLock.
struct VARIABLE_LOCK_PROTOCOL;
typedef EFI_STATUS(EFIAPI* VARIABLE_LOCK_REQUEST_LOCK)(VARIABLE_LOCK_PROTOCOL* This, const CHAR16* VariableName,
                                                       const EFI_GUID* VendorGuid);
// Callers pass the located interface pointer back as This. The forward declaration lets the
// function type name the struct before it is defined.
struct VARIABLE_LOCK_PROTOCOL {
  VARIABLE_LOCK_REQUEST_LOCK RequestLock;
};

// Protocol GUIDs the image and its hosts share.
constexpr EFI_GUID NvmExpressPassThruProtocolGuid = {
    0x52C78312, 0x8EDC, 0x4233, {0x98, 0xF2, 0x1A, 0x1A, 0xA5, 0xE3, 0x88, 0xA5}};
// Each source file gets its own copy of these constants, so compare them by value with SameGuid,
// not by address.
constexpr EFI_GUID VariableLockProtocolGuid = {
    0xCD3D0A05, 0x9E24, 0x437C, {0xA8, 0x91, 0x1E, 0xE0, 0x53, 0xDB, 0x76, 0x38}};
