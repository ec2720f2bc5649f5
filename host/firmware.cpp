#include "host/firmware.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

#include "driver/platform.h"
#include "print/format.h"

namespace host {

namespace {

Firmware* current_firmware = nullptr;

constexpr const char* kServiceNames[ServiceCount] = {
    "LocateHandleBuffer", "HandleProtocol", "AllocatePool", "FreePool", "LocateProtocol", "CreateEvent",
    "RegisterProtocolNotify", "CloseEvent", "GetVariable", "SetVariable", "RequestLock",
};

constexpr UINT32 kKnownVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

std::string VariableArguments(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size) {
  std::ostringstream text;
  text << (name == nullptr ? std::string("(null)") : Utf8FromUcs2(name)) << "-"
       << (guid == nullptr ? std::string("(null)") : GuidText(*guid));
  text << " attrs=0x" << std::uppercase << std::hex << attributes << std::dec << " size=" << size;
  return text.str();
}

std::string LockArguments(const CHAR16* name, const EFI_GUID* guid) {
  return (name == nullptr ? std::string("(null)") : Utf8FromUcs2(name)) + "-" +
         (guid == nullptr ? std::string("(null)") : GuidText(*guid));
}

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
    if (type != EfiBootServicesData && type != EfiRuntimeServicesData && type != EfiLoaderData &&
        type != EfiBootServicesCode && type != EfiRuntimeServicesCode && type != EfiLoaderCode) {
      return EFI_INVALID_PARAMETER;
    }
    return firmware->Allocate(size, buffer);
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

EFI_STATUS EFIAPI GetVariableService(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size,
                                     void* data) {
  Firmware* firmware = Firmware::Current();
  const std::size_t call = firmware->BeginCall(Service::GetVariable);
  // Checked in order: each size is read only from memory already checked.
  const bool valid = GuestText(name) && GuestGuid(guid) && GuestOut(attributes, sizeof(UINT32)) &&
                     GuestOut(size, sizeof(UINTN)) && (size == nullptr || GuestOut(data, *size));
  const UINTN size_passed = size == nullptr || !valid ? 0 : *size;
  EFI_STATUS status;
  UINT32 returned_attributes = 0;
  if (!valid) {
    firmware->ShouldFail(Service::GetVariable);
    firmware->EndCall(call, EFI_INVALID_PARAMETER, "(memory the image does not own)");
    return EFI_INVALID_PARAMETER;
  }
  if (firmware->ShouldFail(Service::GetVariable)) {
    status = InjectedFailureStatus(Service::GetVariable);
  } else {
    status = firmware->GetVariable(name, guid, attributes, size, data);
    if (!EFI_ERROR(status) && attributes != nullptr) returned_attributes = *attributes;
  }
  firmware->EndCall(call, status, VariableArguments(name, guid, returned_attributes, size_passed));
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
  firmware->EndCall(call, status, VariableArguments(name, guid, attributes, size), std::move(bytes));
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
  firmware->EndCall(call, status, LockArguments(name, guid));
  return status;
}

}  // namespace

const char* ServiceName(Service service) { return kServiceNames[static_cast<std::size_t>(service)]; }

bool ServiceFromName(const std::string& name, Service* service) {
  for (std::size_t index = 0; index < ServiceCount; ++index) {
    if (name == kServiceNames[index]) {
      *service = static_cast<Service>(index);
      return true;
    }
  }
  return false;
}

EFI_STATUS InjectedFailureStatus(Service service) {
  switch (service) {
    case Service::AllocatePool:
      return EFI_OUT_OF_RESOURCES;
    case Service::LocateProtocol:
    case Service::LocateHandleBuffer:
      return EFI_NOT_FOUND;
    default:
      return EFI_DEVICE_ERROR;
  }
}

std::string StatusText(EFI_STATUS status) {
  char text[64];
  const UINTN length = FormatToBuffer(text, sizeof text, 0, "%r", status);
  return std::string(text, length);
}

std::string TraceLine(const ServiceCall& call) {
  return std::string("call ") + ServiceName(call.service) + "(" + call.arguments + ") -> " + StatusText(call.status);
}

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
  variable_lock_.RequestLock = RequestLockService;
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

Firmware::~Firmware() {
  for (const auto& [block, size] : live_blocks_.Blocks()) std::free(block);
  current_firmware = previous_;
  ::SystemTable = saved_system_table_;
  ::BootServices = saved_boot_services_;
  ::RuntimeServices = saved_runtime_services_;
}

std::size_t BlockTable::Home(const void* block) const {
  // Fibonacci hashing: the top bits of the address times 2^64 / phi.
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(block) * 0x9E3779B97F4A7C15ull) >> shift_);
}

void BlockTable::Insert(void* block, std::size_t size) {
  if (2 * (count_ + 1) > slots_.size()) Grow();
  std::size_t index = Home(block);
  while (slots_[index].block != nullptr) index = Next(index);
  slots_[index] = {block, size};
  ++count_;
}

bool BlockTable::Erase(void* block) {
  std::size_t index = Home(block);
  while (slots_[index].block != block) {
    if (slots_[index].block == nullptr) return false;
    index = Next(index);
  }
  // Backward-shift deletion: each later block of the run whose home does not
  // lie after the hole moves into it, so that no probe stops short.
  for (std::size_t later = Next(index); slots_[later].block != nullptr; later = Next(later)) {
    const std::size_t home = Home(slots_[later].block);
    const bool home_after_hole = index <= later ? (home > index && home <= later) : (home > index || home <= later);
    if (!home_after_hole) {
      slots_[index] = slots_[later];
      index = later;
    }
  }
  slots_[index] = {};
  --count_;
  return true;
}

void BlockTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  --shift_;
  count_ = 0;
  for (const Slot& slot : old) {
    if (slot.block != nullptr) Insert(slot.block, slot.size);
  }
}

std::vector<std::pair<void*, std::size_t>> BlockTable::Blocks() const {
  std::vector<std::pair<void*, std::size_t>> blocks;
  for (const Slot& slot : slots_) {
    if (slot.block != nullptr) blocks.emplace_back(slot.block, slot.size);
  }
  std::sort(blocks.begin(), blocks.end(), [](const auto& left, const auto& right) {
    return std::less<void*>()(left.first, right.first);
  });
  return blocks;
}

Firmware* Firmware::Current() { return current_firmware; }

void Firmware::SetGuestMemory(GuestMemory* guest) {
  guest_ = guest;
  if (guest_ != nullptr) guest_->SetPool(&live_blocks_);
}

void Firmware::FailOn(Service service, unsigned call) {
  Fault& fault = faults_[static_cast<std::size_t>(service)];
  if (call == 0) {
    fault.every = true;
  } else {
    fault.calls.push_back(calls_[static_cast<std::size_t>(service)] + call);
  }
}

void Firmware::ClearFaults() {
  for (Fault& fault : faults_) fault = Fault{};
}

unsigned Firmware::CallCount(Service service) const { return calls_[static_cast<std::size_t>(service)]; }

bool Firmware::ShouldFail(Service service) {
  const std::size_t index = static_cast<std::size_t>(service);
  const unsigned call = ++calls_[index];
  if (faults_[index].every) return true;
  for (unsigned failing : faults_[index].calls) {
    if (failing == call) return true;
  }
  return false;
}

std::size_t Firmware::BeginCall(Service service) {
  if (!recording_) return NotRecorded;
  calls_log_.push_back(ServiceCall{service, {}, EFI_SUCCESS, {}});
  return calls_log_.size() - 1;
}

void Firmware::EndCall(std::size_t index, EFI_STATUS status, std::string arguments, std::vector<std::uint8_t> data) {
  if (index == NotRecorded) return;
  ServiceCall& call = calls_log_[index];
  call.status = status;
  call.arguments = std::move(arguments);
  call.data = std::move(data);
}

std::size_t Firmware::LiveBytes() const {
  std::size_t bytes = 0;
  for (const auto& [block, size] : live_blocks_.Blocks()) bytes += size;
  return bytes;
}

std::string Firmware::LeakReport() const {
  std::ostringstream report;
  for (const auto& [block, size] : live_blocks_.Blocks()) report << "pool block " << block << " of " << size << " bytes\n";
  if (bad_frees_ != 0) report << bad_frees_ << " free(s) of a pointer that is not a live pool block\n";
  return report.str();
}

EFI_STATUS Firmware::Allocate(UINTN size, void** buffer) {
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  // A block of exactly the size asked for, so that the sanitizers see any
  // access past its end. A zero-size request still gets a distinct block.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  live_blocks_.Insert(block, size);
  ++total_allocations_;
  *buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::Free(void* buffer) {
  if (!live_blocks_.Erase(buffer)) {
    ++bad_frees_;
    return EFI_INVALID_PARAMETER;
  }
  std::free(buffer);
  return EFI_SUCCESS;
}

// Handles and protocols.

Firmware::HandleRecord* Firmware::FindHandle(EFI_HANDLE handle) {
  const auto found = handle_index_.find(handle);
  return found == handle_index_.end() ? nullptr : found->second;
}

void* Firmware::FindInterface(HandleRecord* record, const EFI_GUID& protocol) {
  for (auto& [guid, interface] : record->protocols) {
    if (SameGuid(guid, protocol)) return &interface;
  }
  return nullptr;
}

EFI_STATUS Firmware::InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol, EFI_INTERFACE_TYPE type,
                                              void* interface) {
  if (handle == nullptr || protocol == nullptr || type != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  HandleRecord* record = nullptr;
  if (*handle == nullptr) {
    handles_.push_back(std::make_unique<HandleRecord>());
    record = handles_.back().get();
    handle_index_[record] = record;
  } else {
    record = FindHandle(*handle);
    if (record == nullptr) return EFI_INVALID_PARAMETER;
    if (FindInterface(record, *protocol) != nullptr) return EFI_INVALID_PARAMETER;
  }
  record->protocols.emplace_back(*protocol, interface);
  *handle = record;
  // Every registration sees the new instance before any notify function
  // runs; a notify function may close events and so change the list.
  std::vector<EFI_EVENT> to_signal;
  for (auto& registration : registrations_) {
    if (!SameGuid(registration->protocol, *protocol)) continue;
    registration->pending.push_back(record);
    to_signal.push_back(registration->event);
  }
  for (EFI_EVENT event : to_signal) {
    if (FindEvent(event) != nullptr) SignalEvent(event);
  }
  return EFI_SUCCESS;
}

EFI_HANDLE Firmware::InstallProtocolOnNewHandle(const EFI_GUID& protocol, void* interface) {
  EFI_HANDLE handle = nullptr;
  InstallProtocolInterface(&handle, &protocol, EFI_NATIVE_INTERFACE, interface);
  return handle;
}

EFI_HANDLE Firmware::InstallNvmePassThru() {
  return InstallProtocolOnNewHandle(NvmExpressPassThruProtocolGuid, &nvme_pass_thru_interface_);
}

EFI_HANDLE Firmware::InstallVariableLock() { return InstallProtocolOnNewHandle(VariableLockProtocolGuid, &variable_lock_); }

EFI_STATUS Firmware::HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface) {
  if (protocol == nullptr || interface == nullptr) return EFI_INVALID_PARAMETER;
  HandleRecord* record = FindHandle(handle);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  void** found = static_cast<void**>(FindInterface(record, *protocol));
  if (found == nullptr) {
    *interface = nullptr;
    return EFI_UNSUPPORTED;
  }
  *interface = *found;
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, void* key,
                                        UINTN* count, EFI_HANDLE** buffer) {
  if (count == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HANDLE> found;
  switch (type) {
    case AllHandles:
      for (auto& record : handles_) found.push_back(record.get());
      break;
    case ByProtocol:
      if (protocol == nullptr) return EFI_INVALID_PARAMETER;
      for (auto& record : handles_) {
        if (FindInterface(record.get(), *protocol) != nullptr) found.push_back(record.get());
      }
      break;
    case ByRegisterNotify: {
      // One handle per call: the next one installed since registration.
      auto registration = std::find_if(registrations_.begin(), registrations_.end(),
                                       [&](const auto& entry) { return entry.get() == key; });
      if (registration == registrations_.end()) return EFI_INVALID_PARAMETER;
      auto& pending = (*registration)->pending;
      if (!pending.empty()) {
        found.push_back(pending.front());
        pending.erase(pending.begin());
      }
      break;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
  if (found.empty()) return EFI_NOT_FOUND;
  void* block = nullptr;
  if (EFI_ERROR(Allocate(found.size() * sizeof(EFI_HANDLE), &block))) return EFI_OUT_OF_RESOURCES;
  std::memcpy(block, found.data(), found.size() * sizeof(EFI_HANDLE));
  *count = found.size();
  *buffer = static_cast<EFI_HANDLE*>(block);
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::LocateProtocol(const EFI_GUID* protocol, void* registration, void** interface) {
  if (protocol == nullptr || interface == nullptr) return EFI_INVALID_PARAMETER;
  if (registration != nullptr) {
    // The next instance installed since registration.
    auto found = std::find_if(registrations_.begin(), registrations_.end(),
                              [&](const auto& entry) { return entry.get() == registration; });
    if (found == registrations_.end()) return EFI_INVALID_PARAMETER;
    auto& pending = (*found)->pending;
    while (!pending.empty()) {
      HandleRecord* record = FindHandle(pending.front());
      pending.erase(pending.begin());
      void** slot = record == nullptr ? nullptr : static_cast<void**>(FindInterface(record, *protocol));
      if (slot != nullptr) {
        *interface = *slot;
        return EFI_SUCCESS;
      }
    }
    *interface = nullptr;
    return EFI_NOT_FOUND;
  }
  for (auto& record : handles_) {
    if (void** slot = static_cast<void**>(FindInterface(record.get(), *protocol))) {
      *interface = *slot;
      return EFI_SUCCESS;
    }
  }
  *interface = nullptr;
  return EFI_NOT_FOUND;
}

// Events and task priority levels.

Firmware::EventRecord* Firmware::FindEvent(EFI_EVENT event) {
  const auto found = events_.find(event);
  return found == events_.end() ? nullptr : found->second.get();
}

EFI_STATUS Firmware::CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, void* context,
                                 EFI_EVENT* event) {
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  if (type != 0 && type != EVT_NOTIFY_SIGNAL) return EFI_INVALID_PARAMETER;
  if (type == EVT_NOTIFY_SIGNAL) {
    if (function == nullptr) return EFI_INVALID_PARAMETER;
    if (tpl <= TPL_APPLICATION || tpl > TPL_HIGH_LEVEL) return EFI_INVALID_PARAMETER;
  }
  auto record = std::make_unique<EventRecord>();
  record->type = type;
  record->tpl = tpl;
  record->function = function;
  record->context = context;
  record->owner = current_owner_;
  EFI_EVENT handle = record.get();
  events_.emplace(handle, std::move(record));
  *event = handle;
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event, void** registration) {
  if (protocol == nullptr || registration == nullptr || FindEvent(event) == nullptr) return EFI_INVALID_PARAMETER;
  auto record = std::make_unique<Registration>();
  record->protocol = *protocol;
  record->event = event;
  *registration = record.get();
  registrations_.push_back(std::move(record));
  return EFI_SUCCESS;
}

std::size_t Firmware::NotifyRegistrations(const EFI_GUID& protocol) const {
  return static_cast<std::size_t>(std::count_if(registrations_.begin(), registrations_.end(),
                                                [&](const auto& entry) { return SameGuid(entry->protocol, protocol); }));
}

EFI_STATUS Firmware::SignalEvent(EFI_EVENT event) {
  EventRecord* record = FindEvent(event);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  if (record->type == EVT_NOTIFY_SIGNAL && !record->queued) {
    record->queued = true;
    queue_.push_back(event);
  }
  Dispatch();
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::CloseEvent(EFI_EVENT event) {
  if (FindEvent(event) == nullptr) return EFI_INVALID_PARAMETER;
  std::erase(queue_, event);
  std::erase_if(registrations_, [&](const auto& entry) { return entry->event == event; });
  events_.erase(event);
  return EFI_SUCCESS;
}

void Firmware::CloseEventsOf(unsigned owner) {
  std::vector<EFI_EVENT> owned;
  for (const auto& [event, record] : events_) {
    if (record->owner == owner) owned.push_back(event);
  }
  for (EFI_EVENT event : owned) CloseEvent(event);
}

EFI_TPL Firmware::RaiseTpl(EFI_TPL tpl) {
  const EFI_TPL old = tpl_;
  if (tpl > tpl_) tpl_ = tpl;
  return old;
}

void Firmware::RestoreTpl(EFI_TPL tpl) {
  if (tpl < tpl_) tpl_ = tpl;
  Dispatch();
}

// Runs queued notify functions whose level is above the current one,
// highest level first and in signal order within a level. The notify
// function may close its own event: nothing of the event is touched after
// the call.
void Firmware::Dispatch() {
  for (;;) {
    auto next = queue_.end();
    for (auto candidate = queue_.begin(); candidate != queue_.end(); ++candidate) {
      const EFI_TPL level = FindEvent(*candidate)->tpl;
      if (level > tpl_ && (next == queue_.end() || level > FindEvent(*next)->tpl)) next = candidate;
    }
    if (next == queue_.end()) return;
    const EFI_EVENT event = *next;
    queue_.erase(next);
    EventRecord* record = FindEvent(event);
    record->queued = false;
    const EFI_EVENT_NOTIFY function = record->function;
    void* const context = record->context;
    const EFI_TPL saved_tpl = tpl_;
    const unsigned saved_owner = current_owner_;
    tpl_ = record->tpl;
    current_owner_ = record->owner;
    ++notifications_run_;
    function(event, context);
    tpl_ = saved_tpl;
    current_owner_ = saved_owner;
  }
}

EFI_STATUS Firmware::StartDriver(EFI_IMAGE_ENTRY_POINT entry) {
  // The image handle is a token of this start: the driver does not keep it.
  static std::uint8_t image_handle_token;
  const unsigned saved_owner = current_owner_;
  const EFI_TPL saved_tpl = tpl_;
  current_owner_ = ++drivers_started_;
  tpl_ = TPL_APPLICATION;
  const EFI_STATUS status = entry(&image_handle_token, &system_table_);
  tpl_ = saved_tpl;
  if (EFI_ERROR(status)) CloseEventsOf(current_owner_);
  current_owner_ = saved_owner;
  return status;
}

// Variables and locks.

EFI_STATUS Firmware::GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size,
                                 void* data) {
  if (name == nullptr || guid == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  const Variable* variable = variables_.Find(name, *guid);
  if (variable == nullptr) return EFI_NOT_FOUND;
  if (*size < variable->data.size()) {
    *size = variable->data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (data == nullptr) return EFI_INVALID_PARAMETER;
  // A variable without data has no storage to copy from.
  if (!variable->data.empty()) std::memcpy(data, variable->data.data(), variable->data.size());
  *size = variable->data.size();
  if (attributes != nullptr) *attributes = variable->attributes;
  return EFI_SUCCESS;
}

// The rules, in order: arguments; a locked variable once locks are enforced;
// attributes that differ from the existing variable's; then size 0, or no
// access attribute, deletes; anything else creates or replaces.
EFI_STATUS Firmware::SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size,
                                 const void* data) {
  if (name == nullptr || name[0] == 0 || guid == nullptr) return EFI_INVALID_PARAMETER;
  if (size != 0 && data == nullptr) return EFI_INVALID_PARAMETER;
  // Authenticated, hardware-error and append writes are not modelled.
  if ((attributes & ~kKnownVariableAttributes) != 0) return EFI_INVALID_PARAMETER;
  if ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 && (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (locks_enforced_ && LockRequested(name, *guid)) return EFI_WRITE_PROTECTED;
  const Variable* existing = variables_.Find(name, *guid);
  if (existing != nullptr && attributes != 0 && attributes != existing->attributes) return EFI_INVALID_PARAMETER;
  const bool deleting = size == 0 || (attributes & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0;
  if (deleting) {
    return variables_.Erase(name, *guid) ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  Variable variable;
  variable.name = name;
  variable.guid = *guid;
  variable.attributes = attributes;
  variable.data.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  variables_.Put(std::move(variable));
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::RequestLock(VARIABLE_LOCK_PROTOCOL* self, const CHAR16* name, const EFI_GUID* guid) {
  if (self != &variable_lock_ || name == nullptr || name[0] == 0 || guid == nullptr) return EFI_INVALID_PARAMETER;
  // Locks are requested during the driver phase; once enforced, the set of
  // locks is closed.
  if (locks_enforced_) return EFI_ACCESS_DENIED;
  locks_.insert(VariableFileName(name, *guid));
  return EFI_SUCCESS;
}

bool Firmware::LockRequested(std::u16string_view name, const EFI_GUID& guid) const {
  return locks_.count(VariableFileName(name, guid)) != 0;
}

}  // namespace host
