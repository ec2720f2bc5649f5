#include "host/firmware.h"

#include "base/platform.h"

namespace host {

namespace {

Firmware* current_firmware = nullptr;

// The pointer checks for an untrusted image (none without a GuestMemory).
// A null pointer is left to the service's own checks.
bool GuestAllows(const void* pointer, std::size_t size, unsigned access) {
  const GuestMemory* guest = Firmware::Current()->Guest();
  return guest == nullptr || pointer == nullptr || guest->Allows(pointer, size, access);
}
bool GuestGuid(const EFI_GUID* guid) { return GuestAllows(guid, sizeof(EFI_GUID), GuestMemory::Read); }
bool GuestOut(const void* pointer, std::size_t size) {
  return GuestAllows(pointer, size, GuestMemory::Read | GuestMemory::Write);
}
bool GuestText(const CHAR16* text) {
  const GuestMemory* guest = Firmware::Current()->Guest();
  return guest == nullptr || text == nullptr || guest->ReadableText(text);
}

// The service functions in the tables. Each traced one counts the call,
// fails it when asked to (touching no output), and logs it.

template <typename Body>
EFI_STATUS Traced(Service service, Body body) {
  Firmware* firmware = Firmware::Current();
  const std::size_t call = firmware->BeginCall(service);
  const EFI_STATUS status = firmware->ShouldFail(service) ? InjectedFailureStatus(service) : body(firmware);
  firmware->EndCall(call, status);
  return status;
}

EFI_TPL EFIAPI RaiseTplService(EFI_TPL tpl) { return Firmware::Current()->RaiseTpl(tpl); }

void EFIAPI RestoreTplService(EFI_TPL tpl) { Firmware::Current()->RestoreTpl(tpl); }

EFI_STATUS EFIAPI AllocatePoolService(EFI_MEMORY_TYPE type, UINTN size, void** buffer) {
  return Traced(Service::AllocatePool, [&](Firmware* firmware) {
    if (!GuestOut(buffer, sizeof(void*))) return EFI_INVALID_PARAMETER;
    return firmware->AllocatePool(type, size, buffer);
  });
}

EFI_STATUS EFIAPI FreePoolService(void* buffer) {
  return Traced(Service::FreePool, [&](Firmware* firmware) { return firmware->Free(buffer); });
}

EFI_STATUS EFIAPI CreateEventService(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, void* context,
                                     EFI_EVENT* event) {
  return Traced(Service::CreateEvent, [&](Firmware* firmware) {
    // A notify function is called later: it must be code of the image.
    if (!GuestOut(event, sizeof(EFI_EVENT)) ||
        !GuestAllows(reinterpret_cast<const void*>(function), 1, GuestMemory::Execute)) {
      return EFI_INVALID_PARAMETER;
    }
    return firmware->CreateEvent(type, tpl, function, context, event);
  });
}

EFI_STATUS EFIAPI SignalEventService(EFI_EVENT event) { return Firmware::Current()->SignalEvent(event); }

EFI_STATUS EFIAPI CloseEventService(EFI_EVENT event) {
  return Traced(Service::CloseEvent, [&](Firmware* firmware) { return firmware->CloseEvent(event); });
}

EFI_STATUS EFIAPI InstallProtocolInterfaceService(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                                  EFI_INTERFACE_TYPE type, void* interface) {
  if (!GuestOut(handle, sizeof(EFI_HANDLE)) || !GuestGuid(protocol)) return EFI_INVALID_PARAMETER;
  return Firmware::Current()->InstallProtocolInterface(handle, protocol, type, interface);
}

EFI_STATUS EFIAPI HandleProtocolService(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface) {
  return Traced(Service::HandleProtocol, [&](Firmware* firmware) {
    if (!GuestGuid(protocol) || !GuestOut(interface, sizeof(void*))) return EFI_INVALID_PARAMETER;
    return firmware->HandleProtocol(handle, protocol, interface);
  });
}

EFI_STATUS EFIAPI RegisterProtocolNotifyService(const EFI_GUID* protocol, EFI_EVENT event, void** registration) {
  return Traced(Service::RegisterProtocolNotify, [&](Firmware* firmware) {
    if (!GuestGuid(protocol) || !GuestOut(registration, sizeof(void*))) return EFI_INVALID_PARAMETER;
    return firmware->RegisterProtocolNotify(protocol, event, registration);
  });
}

EFI_STATUS EFIAPI LocateHandleBufferService(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, void* key,
                                            UINTN* count, EFI_HANDLE** buffer) {
  return Traced(Service::LocateHandleBuffer, [&](Firmware* firmware) {
    if (!GuestGuid(protocol) || !GuestOut(count, sizeof(UINTN)) || !GuestOut(buffer, sizeof(void*))) {
      return EFI_INVALID_PARAMETER;
    }
    return firmware->LocateHandleBuffer(type, protocol, key, count, buffer);
  });
}

EFI_STATUS EFIAPI LocateProtocolService(const EFI_GUID* protocol, void* registration, void** interface) {
  return Traced(Service::LocateProtocol, [&](Firmware* firmware) {
    if (!GuestGuid(protocol) || !GuestOut(interface, sizeof(void*))) return EFI_INVALID_PARAMETER;
    return firmware->LocateProtocol(protocol, registration, interface);
  });
}

// The variable services log their arguments as well: GetVariable the size
// passed in and the attributes returned, SetVariable what it asked to write.

EFI_STATUS EFIAPI GetVariableService(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size,
                                     void* data) {
  Firmware* firmware = Firmware::Current();
  const std::size_t call = firmware->BeginCall(Service::GetVariable);
  // Checked in order: each size is read only from memory already checked.
  const bool valid = GuestText(name) && GuestGuid(guid) && GuestOut(attributes, sizeof(UINT32)) &&
                     GuestOut(size, sizeof(UINTN)) && (size == nullptr || GuestOut(data, *size));
  if (!valid) {
    firmware->ShouldFail(Service::GetVariable);
    firmware->EndCall(call, EFI_INVALID_PARAMETER, "(memory the image does not own)");
    return EFI_INVALID_PARAMETER;
  }
  const UINTN size_passed = size == nullptr ? 0 : *size;
  EFI_STATUS status;
  UINT32 returned_attributes = 0;
  if (firmware->ShouldFail(Service::GetVariable)) {
    status = InjectedFailureStatus(Service::GetVariable);
  } else {
    status = firmware->GetVariable(name, guid, attributes, size, data);
    if (!EFI_ERROR(status) && attributes != nullptr) returned_attributes = *attributes;
  }
  firmware->EndCall(call, status, VariableCallArguments(name, guid, returned_attributes, size_passed));
  return status;
}

EFI_STATUS EFIAPI SetVariableService(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size,
                                     const void* data) {
  Firmware* firmware = Firmware::Current();
  const std::size_t call = firmware->BeginCall(Service::SetVariable);
  if (!GuestText(name) || !GuestGuid(guid) || !GuestAllows(data, size, GuestMemory::Read)) {
    firmware->ShouldFail(Service::SetVariable);
    firmware->EndCall(call, EFI_INVALID_PARAMETER, "(memory the image does not own)");
    return EFI_INVALID_PARAMETER;
  }
  std::vector<std::uint8_t> bytes;
  if (data != nullptr) bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  const EFI_STATUS status = firmware->ShouldFail(Service::SetVariable)
                                ? InjectedFailureStatus(Service::SetVariable)
                                : firmware->SetVariable(name, guid, attributes, size, data);
  firmware->EndCall(call, status, VariableCallArguments(name, guid, attributes, size), std::move(bytes));
  return status;
}

EFI_STATUS EFIAPI RequestLockService(VARIABLE_LOCK_PROTOCOL* self, const CHAR16* name, const EFI_GUID* guid) {
  Firmware* firmware = Firmware::Current();
  const std::size_t call = firmware->BeginCall(Service::RequestLock);
  if (!GuestText(name) || !GuestGuid(guid)) {
    firmware->ShouldFail(Service::RequestLock);
    firmware->EndCall(call, EFI_INVALID_PARAMETER, "(memory the image does not own)");
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS status = firmware->ShouldFail(Service::RequestLock) ? InjectedFailureStatus(Service::RequestLock)
                                                                       : firmware->RequestLock(self, name, guid);
  firmware->EndCall(call, status, LockCallArguments(name, guid));
  return status;
}

}  // namespace

Firmware::Firmware() {
  system_table_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  system_table_.Hdr.HeaderSize = sizeof system_table_;
  boot_services_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  boot_services_.Hdr.HeaderSize = sizeof boot_services_;
  runtime_services_.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  runtime_services_.Hdr.HeaderSize = sizeof runtime_services_;
  boot_services_.RaiseTPL = RaiseTplService;
  boot_services_.RestoreTPL = RestoreTplService;
  boot_services_.AllocatePool = AllocatePoolService;
  boot_services_.FreePool = FreePoolService;
  boot_services_.CreateEvent = CreateEventService;
  boot_services_.SignalEvent = SignalEventService;
  boot_services_.CloseEvent = CloseEventService;
  boot_services_.InstallProtocolInterface = InstallProtocolInterfaceService;
  boot_services_.HandleProtocol = HandleProtocolService;
  boot_services_.RegisterProtocolNotify = RegisterProtocolNotifyService;
  boot_services_.LocateHandleBuffer = LocateHandleBufferService;
  boot_services_.LocateProtocol = LocateProtocolService;
  runtime_services_.GetVariable = GetVariableService;
  runtime_services_.SetVariable = SetVariableService;
  variables_.LockProtocol()->RequestLock = RequestLockService;
  system_table_.BootServices = &boot_services_;
  system_table_.RuntimeServices = &runtime_services_;

  previous_ = current_firmware;
  current_firmware = this;
  saved_system_table_ = ::SystemTable;
  saved_boot_services_ = ::BootServices;
  saved_runtime_services_ = ::RuntimeServices;
  ::SystemTable = &system_table_;
  ::BootServices = &boot_services_;
  ::RuntimeServices = &runtime_services_;
}

// The pool releases the blocks still live when its member goes.
Firmware::~Firmware() {
  current_firmware = previous_;
  ::SystemTable = saved_system_table_;
  ::BootServices = saved_boot_services_;
  ::RuntimeServices = saved_runtime_services_;
}

Firmware* Firmware::Current() { return current_firmware; }

void Firmware::SetGuestMemory(GuestMemory* guest) {
  guest_ = guest;
  if (guest_ != nullptr) guest_->SetPool(&pool_.Blocks());
}

EFI_HANDLE Firmware::InstallNvmePassThru() {
  return InstallProtocolOnNewHandle(NvmExpressPassThruProtocolGuid, &nvme_pass_thru_interface_);
}

EFI_HANDLE Firmware::InstallVariableLock() {
  return InstallProtocolOnNewHandle(VariableLockProtocolGuid, variables_.LockProtocol());
}

EFI_STATUS Firmware::StartDriver(EFI_IMAGE_ENTRY_POINT entry) {
  // The image handle is a token of this start: the driver does not keep it.
  static std::uint8_t image_handle_token;
  return events_.RunDriver(entry, &image_handle_token, &system_table_);
}

}  // namespace host
