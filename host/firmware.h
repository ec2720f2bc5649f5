// A small, readable model of the firmware the image runs on: boot services,
// runtime services and the pieces of the platform the driver relies on. Each
// service does what the UEFI specification says and nothing more, and each
// can be made to fail on its k-th call or on every call.
//
// One Firmware is current at a time: while it lives, the image's globals
// (SystemTable, BootServices, RuntimeServices) point at its tables, so code
// linked into a test or tool runs against it. One Firmware is one boot: its
// handles, events, pool and locks start empty; its variables are loaded into
// it and taken out again by whoever runs the boot.
//
// Firmware is the facade over one part per concern, each in its own file:
// - HandleDatabase (handle_database.h): handles and protocols;
// - EventQueue (event_queue.h): events, protocol notifications and the task
//   priority levels that decide when notify functions run;
// - Pool (pool.h): pool with accounting of live blocks;
// - VariableServices (variable_services.h): GetVariable, SetVariable and the
//   variable-lock protocol;
// - FaultPlan (fault_plan.h): the calls that fail;
// - CallLog (call_log.h): a log of every traced call, for traces and tests.
// The service tables in firmware.cpp count, fail and log each traced call
// and hand the rest to the part that owns the service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/block_table.h"
#include "host/call_log.h"
#include "host/event_queue.h"
#include "host/fault_plan.h"
#include "host/guest_memory.h"
#include "host/handle_database.h"
#include "host/pool.h"
#include "host/service.h"
#include "host/variable_services.h"
#include "host/variable_store.h"
#include "uefi/services.h"

namespace host {

class Firmware {
 public:
  Firmware();
  ~Firmware();
  Firmware(const Firmware&) = delete;
  Firmware& operator=(const Firmware&) = delete;

  static Firmware* Current();

  EFI_SYSTEM_TABLE* SystemTable() { return &system_table_; }
  EFI_BOOT_SERVICES* BootServices() { return &boot_services_; }
  EFI_RUNTIME_SERVICES* RuntimeServices() { return &runtime_services_; }

  // Fault injection: the service fails on its call-th call (1-based) counted
  // from now, or on every call when call is 0.
  void FailOn(Service service, unsigned call = 0) { faults_.FailOn(service, call); }
  void ClearFaults() { faults_.Clear(); }
  // Calls made to a service so far.
  unsigned CallCount(Service service) const { return faults_.CallCount(service); }
  // Counts a call and tells whether it is one that must fail; a call that
  // must is marked injected in the log.
  bool ShouldFail(Service service) {
    const bool fail = faults_.ShouldFail(service);
    if (ServiceCall* call = fail ? log_.Open() : nullptr) call->injected = true;
    return fail;
  }

  // The call log: off until asked for, so that a long-lived firmware under
  // a library benchmark or fuzzer does not grow a log of pool calls.
  void RecordCalls(bool record) { log_.Record(record); }
  // Every traced call made while recording, in the order the calls were made.
  const std::vector<ServiceCall>& Calls() const { return log_.Calls(); }

  // Pointer checks for an untrusted image: with a GuestMemory set, every
  // service the image calls checks the memory it is handed against it.
  void SetGuestMemory(GuestMemory* guest);
  const GuestMemory* Guest() const { return guest_; }

  // Pool accounting.
  std::size_t LiveBlocks() const { return pool_.LiveBlocks(); }
  std::size_t LiveBytes() const { return pool_.LiveBytes(); }
  std::size_t TotalAllocations() const { return pool_.TotalAllocations(); }
  // Frees of a pointer that is not a live block (double or foreign frees).
  std::size_t BadFrees() const { return pool_.BadFrees(); }
  std::string LeakReport() const { return pool_.LeakReport(); }

  // Pool internals, used by the service functions.
  EFI_STATUS Allocate(UINTN size, void** buffer) { return pool_.Allocate(size, buffer); }
  EFI_STATUS Free(void* buffer) { return pool_.Free(buffer); }

  // The platform side. These are what the platform itself does during a
  // boot; they are not traced and cannot be failed.
  //
  // Installs a protocol on a new handle and returns the handle. Notifications
  // registered for the protocol run before this returns.
  EFI_HANDLE InstallProtocolOnNewHandle(const EFI_GUID& protocol, void* interface) {
    return handles_.InstallOnNewHandle(protocol, interface);
  }
  // An NVMe pass-thru instance on a new handle (the interface is a dummy:
  // only its presence counts).
  EFI_HANDLE InstallNvmePassThru();
  // The variable-lock protocol on a new handle.
  EFI_HANDLE InstallVariableLock();
  std::size_t HandleCount() const { return handles_.Count(); }

  // Starts a driver through its entry point at TPL_APPLICATION. A driver
  // whose entry point returns an error is unloaded: every event it created
  // is closed, so none of its notifications runs.
  EFI_STATUS StartDriver(EFI_IMAGE_ENTRY_POINT entry);

  std::size_t OpenEvents() const { return events_.OpenEvents(); }
  // Registrations of open events for later installations of the protocol.
  std::size_t NotifyRegistrations(const EFI_GUID& protocol) const { return events_.NotifyRegistrations(protocol); }
  // Notify functions run so far.
  unsigned NotificationsRun() const { return events_.NotificationsRun(); }

  // Variables and locks.
  VariableStore& Variables() { return variables_.Store(); }
  const VariableStore& Variables() const { return variables_.Store(); }
  // From now on a locked variable cannot be written; the end of the boot's
  // driver phase.
  void EnforceLocks() { variables_.EnforceLocks(); }
  // A lock was granted for the variable in this boot.
  bool LockRequested(std::u16string_view name, const EFI_GUID& guid) const {
    return variables_.LockRequested(name, guid);
  }

  // The services themselves, called through the tables.
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, void** buffer) {
    return pool_.AllocatePool(type, size, buffer);
  }
  EFI_STATUS InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol, EFI_INTERFACE_TYPE type,
                                      void* interface) {
    return handles_.InstallProtocolInterface(handle, protocol, type, interface);
  }
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface) {
    return handles_.HandleProtocol(handle, protocol, interface);
  }
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, void* key, UINTN* count,
                                EFI_HANDLE** buffer) {
    return handles_.LocateHandleBuffer(type, protocol, key, count, buffer);
  }
  EFI_STATUS LocateProtocol(const EFI_GUID* protocol, void* registration, void** interface) {
    return handles_.LocateProtocol(protocol, registration, interface);
  }
  EFI_STATUS CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, void* context, EFI_EVENT* event) {
    return events_.Create(type, tpl, function, context, event);
  }
  EFI_STATUS RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event, void** registration) {
    return events_.RegisterProtocolNotify(protocol, event, registration);
  }
  EFI_STATUS SignalEvent(EFI_EVENT event) { return events_.Signal(event); }
  EFI_STATUS CloseEvent(EFI_EVENT event) { return events_.Close(event); }
  EFI_TPL RaiseTpl(EFI_TPL tpl) { return events_.RaiseTpl(tpl); }
  void RestoreTpl(EFI_TPL tpl) { events_.RestoreTpl(tpl); }
  EFI_STATUS GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size, void* data) {
    return variables_.GetVariable(name, guid, attributes, size, data);
  }
  EFI_STATUS SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size, const void* data) {
    return variables_.SetVariable(name, guid, attributes, size, data);
  }
  EFI_STATUS RequestLock(VARIABLE_LOCK_PROTOCOL* self, const CHAR16* name, const EFI_GUID* guid) {
    return variables_.RequestLock(self, name, guid);
  }

  // Log bookkeeping for the service functions: a call is entered in the log
  // when it starts, so that the log keeps call order, and completed when it
  // returns. BeginCall gives NotRecorded while the log is off.
  static constexpr std::size_t NotRecorded = CallLog::NotRecorded;
  std::size_t BeginCall(Service service) {
    if (service_entry_hook != nullptr) service_entry_hook();
    return log_.Begin(service);
  }
  // Called as each traced service call begins, before it changes anything:
  // the sandbox gives a boot up there when it was interrupted while the
  // stand-in was running (host/sandbox.cpp). Null elsewhere.
  static inline void (*service_entry_hook)() = nullptr;
  void EndCall(std::size_t index, EFI_STATUS status, std::string arguments = {}, std::vector<std::uint8_t> data = {}) {
    log_.End(index, status, std::move(arguments), std::move(data));
  }
  // The log entry of the call in progress, or null while the log is off.
  ServiceCall* OpenCall() { return log_.Open(); }

 private:
  EFI_SYSTEM_TABLE system_table_{};
  EFI_BOOT_SERVICES boot_services_{};
  EFI_RUNTIME_SERVICES runtime_services_{};
  Firmware* previous_ = nullptr;
  EFI_SYSTEM_TABLE* saved_system_table_ = nullptr;
  EFI_BOOT_SERVICES* saved_boot_services_ = nullptr;
  EFI_RUNTIME_SERVICES* saved_runtime_services_ = nullptr;

  FaultPlan faults_;
  CallLog log_;
  Pool pool_;
  GuestMemory* guest_ = nullptr;
  EventQueue events_;
  HandleDatabase handles_{events_, pool_};
  VariableServices variables_;
  std::uint8_t nvme_pass_thru_interface_ = 0;
};

}  // namespace host
