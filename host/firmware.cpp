/*
 * Fills the boot and runtime service tables with plain functions the image can call, and points
 * the image's globals at those tables while a Firmware lives. The functions carry no object, so
 * they reach their target through the current firmware. A traced call passes its pointer checks,
 * is entered in the log, counted and perhaps failed, then runs the real service and completes its
 * log entry. GetVariable, SetVariable and RequestLock write this sequence out themselves because
 * they also log formatted arguments. The task priority services, SignalEvent and
 * InstallProtocolInterface go straight to the part behind them, uncounted and unlogged.
 */
#include "host/firmware.h"

#include <optional>
#include <string>

#include "base/platform.h"

namespace host {

namespace {

// Set by the constructor and put back by the destructor, so it holds the innermost living
// Firmware, or null when there is none. The service functions dereference it unchecked: the tables
// may be called only while a Firmware lives.
Firmware* current_firmware = nullptr;

// The pointer checks for an untrusted image (none without a GuestMemory),
// made before a service touches anything it was passed, its log included.
// A null pointer is left to the service's own checks. A typed pointer must
// also be aligned for its type, as UEFI passes data: the stand-in reads and
// writes through it. A call that fails them is counted and logged as
// refused, and touches nothing.
bool GuestAllows(const void* pointer, std::size_t size, unsigned access, std::size_t alignment = 1) {
  const GuestMemory* guest = Firmware::Current()->Guest();
  // Alignment is tested before ownership: 0x1004 passed as a void** fails because 0x1004 % 8 is 4,
  // even when all eight bytes belong to the image.
  return guest == nullptr || pointer == nullptr ||
         (reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0 && guest->Allows(pointer, size, access));
}
bool GuestGuid(const EFI_GUID* guid) {
  return GuestAllows(guid, sizeof(EFI_GUID), GuestMemory::Read, alignof(EFI_GUID));
}
// Asks for both rights because some outputs are inputs too: GetVariable reads *size and
// InstallProtocolInterface reads *handle before writing them. Size and alignment follow from the
// pointed-to type, so a UINT32* needs 4 bytes at a multiple of 4.
template <typename T>
bool GuestOut(T* pointer) {
  return GuestAllows(pointer, sizeof(T), GuestMemory::Read | GuestMemory::Write, alignof(T));
}
// For raw data, whose length the caller states and which may start at any address.
bool GuestBytesOut(void* pointer, std::size_t size) {
  return GuestAllows(pointer, size, GuestMemory::Read | GuestMemory::Write);
}
// The length is unknown until the terminator is found, so the text is scanned within the permitted
// memory instead of being checked as a fixed range.
bool GuestText(const CHAR16* text) {
  const GuestMemory* guest = Firmware::Current()->Guest();
  return guest == nullptr || text == nullptr ||
         (reinterpret_cast<std::uintptr_t>(text) % alignof(CHAR16) == 0 && guest->ReadableText(text));
}
// Goes through BeginCall and ShouldFail so that a refused call still takes its number: if the
// second call is refused, the next one counts as the third. ShouldFail's answer is dropped, as the
// refusal status is returned either way. The arguments are logged as a fixed text because
// describing them would mean reading the memory just refused.
EFI_STATUS RefusedForMemory(Service service) {
  Firmware* firmware = Firmware::Current();
  const std::size_t index = firmware->BeginCall(service);
  firmware->ShouldFail(service);
  if (ServiceCall* call = firmware->OpenCall())
    call->reason = "a pointer it was passed lies outside the image's memory or is not aligned for its type";
  firmware->EndCall(index, EFI_INVALID_PARAMETER, "(memory the image does not own)");
  return EFI_INVALID_PARAMETER;
}

// The service functions in the tables. Each traced one counts the call,
// fails it when asked to (touching no output), and logs it: with what it
// named, for a report a person reads, and why the stand-in refused it.

struct NothingToNote {
  // Lets Traced call its note without a test for services that have nothing to record.
  void operator()(ServiceCall&) const {}
};

// Notes what the call names before it runs (so that an injected failure has
// it too) and, for a refusal the part that owns the service gave, the reason
// that explain finds from the status.
template <typename Body, typename Note = NothingToNote>
EFI_STATUS Traced(Service service, Body body, const EFI_GUID* protocol = nullptr, Note note = {},
                  std::string (*explain)(EFI_STATUS) = nullptr) {
  Firmware* firmware = Firmware::Current();
  const std::size_t index = firmware->BeginCall(service);
  if (ServiceCall* call = firmware->OpenCall()) {
    // The GUID is copied because the log entry outlives the call; has_protocol tells a call
    // without a GUID from one that named it.
    if (protocol != nullptr) {
      call->has_protocol = true;
      call->protocol = *protocol;
    }
    note(*call);
  }
  // ShouldFail both counts and decides, so it must run exactly once per call; a second use would
  // shift every later failure planned for a k-th call. When it says yes the body is skipped, which
  // leaves the outputs as the caller had them.
  const bool injected = firmware->ShouldFail(service);
  const EFI_STATUS status = injected ? InjectedFailureStatus(service) : body(firmware);
  // The entry is fetched again rather than kept from above, since the log is a vector and a call
  // entered during the body could move its entries. An injected failure gets no reason: explain
  // would blame, say, a missing protocol for a status that the fault plan produced.
  if (ServiceCall* call = firmware->OpenCall(); call != nullptr && !injected && explain != nullptr) {
    call->reason = explain(status);
  }
  firmware->EndCall(index, status);
  return status;
}

// Like the other explain functions, gives a reason for one status and an empty string for the
// rest, so a success is logged without a reason.
std::string NoHandleCarriesIt(EFI_STATUS status) {
  return status == EFI_NOT_FOUND ? "no handle carries the protocol" : "";
}

// EFI_UNSUPPORTED comes from a known handle without the protocol; an unknown handle gives
// EFI_INVALID_PARAMETER and gets no reason here.
std::string HandleLacksIt(EFI_STATUS status) {
  return status == EFI_UNSUPPORTED ? "the handle does not carry the protocol" : "";
}

std::string NotAPoolBlock(EFI_STATUS status) {
  return status == EFI_INVALID_PARAMETER ? "the pointer is not a live pool block" : "";
}

std::string NoSuchEvent(EFI_STATUS status) { return status == EFI_INVALID_PARAMETER ? "no such event" : ""; }

// A fault plan has no effect on changes of task priority, because they never pass through
// ShouldFail.
EFI_TPL EFIAPI RaiseTplService(EFI_TPL tpl) { return Firmware::Current()->RaiseTpl(tpl); }

void EFIAPI RestoreTplService(EFI_TPL tpl) { Firmware::Current()->RestoreTpl(tpl); }

EFI_STATUS EFIAPI AllocatePoolService(EFI_MEMORY_TYPE type, UINTN size, void** buffer) {
  if (!GuestOut(buffer)) return RefusedForMemory(Service::AllocatePool);

  // The requested size is noted before the allocation, so an injected failure still shows how much
  // was asked for.
  return Traced(
      Service::AllocatePool, [&](Firmware* firmware) { return firmware->AllocatePool(type, size, buffer); }, nullptr,
      [&](ServiceCall& call) { call.size = size; });
}

// The pool itself judges the pointer; a block freed twice, for example, is logged with the reason
// from NotAPoolBlock.
EFI_STATUS EFIAPI FreePoolService(void* buffer) {
  return Traced(
      Service::FreePool, [&](Firmware* firmware) { return firmware->Free(buffer); }, nullptr, NothingToNote{},
      NotAPoolBlock);
}

// One byte is enough for the function check: it shows that the entry address lies in executable
// memory. Pool blocks fail it, as they do not count as executable. A null function passes and is
// left to the event queue.
EFI_STATUS EFIAPI CreateEventService(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, void* context,
                                     EFI_EVENT* event) {
  // A notify function is called later: it must be code of the image.
  if (!GuestOut(event) || !GuestAllows(reinterpret_cast<const void*>(function), 1, GuestMemory::Execute)) {
    return RefusedForMemory(Service::CreateEvent);
  }

  return Traced(
      Service::CreateEvent,
      [&](Firmware* firmware) { return firmware->CreateEvent(type, tpl, function, context, event); }, nullptr,
      [&](ServiceCall& call) {
        call.event_type = type;
        call.tpl = tpl;
      });
}

EFI_STATUS EFIAPI SignalEventService(EFI_EVENT event) { return Firmware::Current()->SignalEvent(event); }

EFI_STATUS EFIAPI CloseEventService(EFI_EVENT event) {
  return Traced(
      Service::CloseEvent, [&](Firmware* firmware) { return firmware->CloseEvent(event); }, nullptr, NothingToNote{},
      NoSuchEvent);
}

// Refuses with a bare status instead of RefusedForMemory, because this service has no log entry or
// count to keep. The interface is only stored in the handle's record, not read through.
EFI_STATUS EFIAPI InstallProtocolInterfaceService(EFI_HANDLE* handle, const EFI_GUID* protocol, EFI_INTERFACE_TYPE type,
                                                  void* interface) {
  if (!GuestOut(handle) || !GuestGuid(protocol)) return EFI_INVALID_PARAMETER;

  return Firmware::Current()->InstallProtocolInterface(handle, protocol, type, interface);
}

EFI_STATUS EFIAPI HandleProtocolService(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface) {
  if (!GuestGuid(protocol) || !GuestOut(interface)) return RefusedForMemory(Service::HandleProtocol);

  return Traced(
      Service::HandleProtocol,
      [&](Firmware* firmware) { return firmware->HandleProtocol(handle, protocol, interface); }, protocol,
      NothingToNote{}, HandleLacksIt);
}

EFI_STATUS EFIAPI RegisterProtocolNotifyService(const EFI_GUID* protocol, EFI_EVENT event, void** registration) {
  if (!GuestGuid(protocol) || !GuestOut(registration)) {
    return RefusedForMemory(Service::RegisterProtocolNotify);
  }

  return Traced(
      Service::RegisterProtocolNotify,
      [&](Firmware* firmware) { return firmware->RegisterProtocolNotify(protocol, event, registration); }, protocol);
}

EFI_STATUS EFIAPI LocateHandleBufferService(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, void* key,
                                            UINTN* count, EFI_HANDLE** buffer) {
  if (!GuestGuid(protocol) || !GuestOut(count) || !GuestOut(buffer)) {
    return RefusedForMemory(Service::LocateHandleBuffer);
  }

  // With ByRegisterNotify, EFI_NOT_FOUND only means that no new handle is waiting for this
  // registration, so the reason that no handle carries the protocol would be wrong and is left
  // out.
  return Traced(
      Service::LocateHandleBuffer,
      [&](Firmware* firmware) { return firmware->LocateHandleBuffer(type, protocol, key, count, buffer); }, protocol,
      NothingToNote{}, type == ByRegisterNotify ? nullptr : NoHandleCarriesIt);
}

EFI_STATUS EFIAPI LocateProtocolService(const EFI_GUID* protocol, void* registration, void** interface) {
  if (!GuestGuid(protocol) || !GuestOut(interface)) return RefusedForMemory(Service::LocateProtocol);

  // With a registration the search covers only the handles still waiting for it, so a miss does
  // not prove that no handle carries the protocol.
  return Traced(
      Service::LocateProtocol,
      [&](Firmware* firmware) { return firmware->LocateProtocol(protocol, registration, interface); }, protocol,
      NothingToNote{}, registration == nullptr ? NoHandleCarriesIt : nullptr);
}

// The variable services log their arguments as well: GetVariable the size
// passed in and the attributes returned, SetVariable what it asked to write.

void NoteVariable(ServiceCall* call, const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size) {
  if (call == nullptr) return;
  call->variable = name == nullptr ? std::string("(null)") : Utf8FromUcs2(name);
  if (guid != nullptr) call->vendor = *guid;
  call->attributes = attributes;
  call->size = size;
}

// The checks rely on left-to-right evaluation: size is checked before *size is read to learn how
// many bytes data must hold. A null size passes GuestOut, so it is tested again before that read.
EFI_STATUS EFIAPI GetVariableService(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size,
                                     void* data) {
  // Each size is read only from memory already checked.
  if (!GuestText(name) || !GuestGuid(guid) || !GuestOut(attributes) || !GuestOut(size) ||
      (size != nullptr && !GuestBytesOut(data, *size))) {
    return RefusedForMemory(Service::GetVariable);
  }

  Firmware* firmware = Firmware::Current();
  const std::size_t call = firmware->BeginCall(Service::GetVariable);
  // Kept before the call because the service writes the variable's real size to *size. For a
  // 12-byte variable and a passed size of 4, the log shows 4 and the reason says that the variable
  // has 12 bytes and the driver asked for 4.
  const UINTN size_passed = size == nullptr ? 0 : *size;
  EFI_STATUS status;
  UINT32 returned_attributes = 0;
  std::string reason;
  if (firmware->ShouldFail(Service::GetVariable)) {
    status = InjectedFailureStatus(Service::GetVariable);
  } else {
    status = firmware->GetVariable(name, guid, attributes, size, data);
    // Attributes are read back only after a success; otherwise the log shows 0 rather than
    // whatever the caller's variable held.
    if (!EFI_ERROR(status) && attributes != nullptr) returned_attributes = *attributes;
    if (status == EFI_NOT_FOUND) reason = "the variable does not exist";
    if (status == EFI_BUFFER_TOO_SMALL) {
      reason = "the variable has " + std::to_string(*size) + " bytes and the driver asked for " +
               std::to_string(size_passed);
    }
  }
  if (ServiceCall* open = firmware->OpenCall()) {
    NoteVariable(open, name, guid, returned_attributes, size_passed);
    open->reason = std::move(reason);
  }
  firmware->EndCall(call, status, VariableCallArguments(name, guid, returned_attributes, size_passed));
  return status;
}

// Why the variable services refuse a write, from the rules in their order
// (variable_services.cpp) and the variable as it was before the call.
std::string SetVariableRefusal(EFI_STATUS status, const Variable* existing, UINT32 attributes) {
  if (status == EFI_WRITE_PROTECTED) return "the variable is locked";
  if (status == EFI_NOT_FOUND) return "there is no such variable to delete";
  // Equal or zero attributes cannot be the mismatch, so they get no reason. For a variable stored
  // with attributes 7, a write with 3 is explained by naming both sets, while a write with 7 that
  // fails for another cause falls through to the empty string.
  if (status == EFI_INVALID_PARAMETER && existing != nullptr && attributes != 0 && attributes != existing->attributes) {
    return "the variable exists with attributes " + AttributeNames(existing->attributes) + ", not " +
           AttributeNames(attributes);
  }
  return "";
}

EFI_STATUS EFIAPI SetVariableService(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size,
                                     const void* data) {
  if (!GuestText(name) || !GuestGuid(guid) || !GuestAllows(data, size, GuestMemory::Read)) {
    return RefusedForMemory(Service::SetVariable);
  }

  Firmware* firmware = Firmware::Current();
  const std::size_t call = firmware->BeginCall(Service::SetVariable);
  // The data as passed in, copied before the service runs and moved into the log at the end, for
  // an injected failure as well. Null data leaves it empty, whatever size says.
  std::vector<std::uint8_t> bytes;
  if (data != nullptr)
    bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  const bool injected = firmware->ShouldFail(Service::SetVariable);
  // Holds a copy, not a pointer into the store, because the SetVariable call below may change or
  // delete the variable that the reason must describe.
  std::optional<Variable> existing;
  if (!injected && name != nullptr && guid != nullptr) {
    if (const Variable* found = firmware->Variables().Find(name, *guid)) existing = *found;
  }
  const EFI_STATUS status = injected ? InjectedFailureStatus(Service::SetVariable)
                                     : firmware->SetVariable(name, guid, attributes, size, data);
  if (ServiceCall* open = firmware->OpenCall()) {
    NoteVariable(open, name, guid, attributes, size);
    if (!injected && EFI_ERROR(status)) {
      open->reason = SetVariableRefusal(status, existing ? &*existing : nullptr, attributes);
    }
  }
  firmware->EndCall(call, status, VariableCallArguments(name, guid, attributes, size), std::move(bytes));
  return status;
}

EFI_STATUS EFIAPI RequestLockService(VARIABLE_LOCK_PROTOCOL* self, const CHAR16* name, const EFI_GUID* guid) {
  if (!GuestText(name) || !GuestGuid(guid)) return RefusedForMemory(Service::RequestLock);

  Firmware* firmware = Firmware::Current();
  const std::size_t call = firmware->BeginCall(Service::RequestLock);
  const bool injected = firmware->ShouldFail(Service::RequestLock);
  const EFI_STATUS status =
      injected ? InjectedFailureStatus(Service::RequestLock) : firmware->RequestLock(self, name, guid);
  if (ServiceCall* open = firmware->OpenCall()) {
    // A lock request has no attributes or size, so both are noted as 0.
    NoteVariable(open, name, guid, 0, 0);
    if (!injected && status == EFI_ACCESS_DENIED) open->reason = "locks are already enforced";
  }
  firmware->EndCall(call, status, LockCallArguments(name, guid));
  return status;
}

}  // namespace

// Only the signature and size of each header are set, and a service not assigned below stays null,
// since the tables start zeroed. The lock protocol's function is set here too, so that lock
// requests are counted and logged like the table services.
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

  // Firmwares nest: each remembers what was current and what the globals held, and its destructor
  // puts that back. They must be destroyed in the reverse order of construction, or the globals
  // would be left pointing at tables that are gone.
  previous_ = current_firmware;
  current_firmware = this;
  // The leading :: selects the image's globals; without it these names would mean the member
  // functions.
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

// Ties the pool's block table to the guest, so that memory from AllocatePool is accepted when the
// image passes it back. Both pointers are borrowed: the guest must live as long as it is set here,
// and must not be asked about memory once this Firmware is gone. Null switches the checks off.
void Firmware::SetGuestMemory(GuestMemory* guest) {
  guest_ = guest;
  if (guest_ != nullptr) guest_->SetPool(&pool_.Blocks());
}

// Calling it twice gives two handles that share one interface pointer.
EFI_HANDLE Firmware::InstallNvmePassThru() {
  return InstallProtocolOnNewHandle(NvmExpressPassThruProtocolGuid, &nvme_pass_thru_interface_);
}

EFI_HANDLE Firmware::InstallVariableLock() {
  return InstallProtocolOnNewHandle(VariableLockProtocolGuid, variables_.LockProtocol());
}

// The token gives the driver a non-null address and nothing more. It is not in the handle
// database, so HandleProtocol on the image handle returns EFI_INVALID_PARAMETER.
EFI_STATUS Firmware::StartDriver(EFI_IMAGE_ENTRY_POINT entry) {
  // The image handle is a token of this start: the driver does not keep it.
  static std::uint8_t image_handle_token;
  return events_.RunDriver(entry, &image_handle_token, &system_table_);
}

}  // namespace host
