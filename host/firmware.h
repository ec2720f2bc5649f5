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
// The model:
// - handles and protocols: InstallProtocolInterface, HandleProtocol,
//   LocateHandleBuffer (AllHandles, ByProtocol, ByRegisterNotify; the buffer
//   is pool that the caller frees) and LocateProtocol;
// - events of type 0 or EVT_NOTIFY_SIGNAL: CreateEvent, SignalEvent,
//   CloseEvent, RegisterProtocolNotify, and the task priority levels that
//   decide when notify functions run: a signalled event's notify function
//   runs as soon as the current level is below the event's, so a signal at
//   TPL_APPLICATION notifies before SignalEvent returns, and a signal from a
//   notify function at TPL_CALLBACK waits until that function has returned;
// - pool with accounting of live blocks;
// - GetVariable and SetVariable over a VariableStore, and the variable-lock
//   protocol, whose locks are enforced from EnforceLocks() on;
// - a log of every call of the services below, for traces and tests.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/guest_memory.h"
#include "host/variable_store.h"
#include "uefi/services.h"

namespace host {

// The services a driver's calls can be traced and failed on.
enum class Service {
  LocateHandleBuffer,
  HandleProtocol,
  AllocatePool,
  FreePool,
  LocateProtocol,
  CreateEvent,
  RegisterProtocolNotify,
  CloseEvent,
  GetVariable,
  SetVariable,
  RequestLock,
};
constexpr std::size_t ServiceCount = static_cast<std::size_t>(Service::RequestLock) + 1;

const char* ServiceName(Service service);
// The service named by text ("AllocatePool"), or false.
bool ServiceFromName(const std::string& name, Service* service);
// What an injected failure of the service returns: EFI_OUT_OF_RESOURCES for
// AllocatePool, EFI_NOT_FOUND for the two lookups, else EFI_DEVICE_ERROR.
EFI_STATUS InjectedFailureStatus(Service service);

// The text of a status, as the format engine's "%r" gives it.
std::string StatusText(EFI_STATUS status);

// One call of a traced service, as "call SERVICE(ARGUMENTS) -> STATUS".
struct ServiceCall {
  Service service;
  // NAME-GUID attrs=0xA size=S for GetVariable (the size passed in, the
  // attributes returned, 0 when none were) and SetVariable; NAME-GUID for
  // RequestLock; empty for the others.
  std::string arguments;
  EFI_STATUS status = EFI_SUCCESS;
  // What a SetVariable call asked to write, for tests.
  std::vector<std::uint8_t> data;
};
std::string TraceLine(const ServiceCall& call);

// Live pool blocks and their sizes: an open-addressing hash table with
// linear probing, so that tracking a block allocates nothing of its own.
// Every pool call of the library looks its block up here.
class BlockTable {
 public:
  void Insert(void* block, std::size_t size);
  // Removes a live block; false when the block is not live.
  bool Erase(void* block);
  std::size_t Count() const { return count_; }
  // The live blocks and their sizes, in address order.
  std::vector<std::pair<void*, std::size_t>> Blocks() const;

 private:
  struct Slot {
    void* block = nullptr;
    std::size_t size = 0;
  };
  std::size_t Home(const void* block) const;
  std::size_t Next(std::size_t index) const { return (index + 1) & (slots_.size() - 1); }
  void Grow();

  std::vector<Slot> slots_ = std::vector<Slot>(64);  // a power of two, at most half full
  unsigned shift_ = 58;                              // 64 minus log2 of the slot count
  std::size_t count_ = 0;
};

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
  void FailOn(Service service, unsigned call = 0);
  void ClearFaults();
  // Calls made to a service so far.
  unsigned CallCount(Service service) const;
  // Counts a call and tells whether it is one that must fail.
  bool ShouldFail(Service service);

  // The call log: off until asked for, so that a long-lived firmware under
  // a library benchmark or fuzzer does not grow a log of pool calls.
  void RecordCalls(bool record) { recording_ = record; }
  // Every traced call made while recording, in the order the calls were made.
  const std::vector<ServiceCall>& Calls() const { return calls_log_; }

  // Pointer checks for an untrusted image: with a GuestMemory set, every
  // service the image calls checks the memory it is handed against it.
  void SetGuestMemory(GuestMemory* guest);
  const GuestMemory* Guest() const { return guest_; }

  // Pool accounting.
  std::size_t LiveBlocks() const { return live_blocks_.Count(); }
  std::size_t LiveBytes() const;
  std::size_t TotalAllocations() const { return total_allocations_; }
  // Frees of a pointer that is not a live block (double or foreign frees).
  std::size_t BadFrees() const { return bad_frees_; }
  std::string LeakReport() const;

  // Pool internals, used by the service functions.
  EFI_STATUS Allocate(UINTN size, void** buffer);
  EFI_STATUS Free(void* buffer);

  // The platform side. These are what the platform itself does during a
  // boot; they are not traced and cannot be failed.
  //
  // Installs a protocol on a new handle and returns the handle. Notifications
  // registered for the protocol run before this returns.
  EFI_HANDLE InstallProtocolOnNewHandle(const EFI_GUID& protocol, void* interface);
  // An NVMe pass-thru instance on a new handle (the interface is a dummy:
  // only its presence counts).
  EFI_HANDLE InstallNvmePassThru();
  // The variable-lock protocol on a new handle.
  EFI_HANDLE InstallVariableLock();
  std::size_t HandleCount() const { return handles_.size(); }

  // Starts a driver through its entry point at TPL_APPLICATION. A driver
  // whose entry point returns an error is unloaded: every event it created
  // is closed, so none of its notifications runs.
  EFI_STATUS StartDriver(EFI_IMAGE_ENTRY_POINT entry);

  std::size_t OpenEvents() const { return events_.size(); }
  // Registrations of open events for later installations of the protocol.
  std::size_t NotifyRegistrations(const EFI_GUID& protocol) const;
  // Notify functions run so far.
  unsigned NotificationsRun() const { return notifications_run_; }

  // Variables and locks.
  VariableStore& Variables() { return variables_; }
  const VariableStore& Variables() const { return variables_; }
  // From now on a locked variable cannot be written; the end of the boot's
  // driver phase.
  void EnforceLocks() { locks_enforced_ = true; }
  // A lock was granted for the variable in this boot.
  bool LockRequested(std::u16string_view name, const EFI_GUID& guid) const;

  // The services themselves, called through the tables.
  EFI_STATUS InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol, EFI_INTERFACE_TYPE type,
                                      void* interface);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, void* key, UINTN* count,
                                EFI_HANDLE** buffer);
  EFI_STATUS LocateProtocol(const EFI_GUID* protocol, void* registration, void** interface);
  EFI_STATUS CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, void* context, EFI_EVENT* event);
  EFI_STATUS RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event, void** registration);
  EFI_STATUS SignalEvent(EFI_EVENT event);
  EFI_STATUS CloseEvent(EFI_EVENT event);
  EFI_TPL RaiseTpl(EFI_TPL tpl);
  void RestoreTpl(EFI_TPL tpl);
  EFI_STATUS GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size, void* data);
  EFI_STATUS SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size, const void* data);
  EFI_STATUS RequestLock(VARIABLE_LOCK_PROTOCOL* self, const CHAR16* name, const EFI_GUID* guid);

  // Log bookkeeping for the service functions: a call is entered in the log
  // when it starts, so that the log keeps call order, and completed when it
  // returns. BeginCall gives NotRecorded while the log is off.
  static constexpr std::size_t NotRecorded = static_cast<std::size_t>(-1);
  std::size_t BeginCall(Service service);
  void EndCall(std::size_t index, EFI_STATUS status, std::string arguments = {},
               std::vector<std::uint8_t> data = {});

 private:
  struct HandleRecord {
    std::vector<std::pair<EFI_GUID, void*>> protocols;
  };
  struct EventRecord {
    UINT32 type = 0;
    EFI_TPL tpl = 0;
    EFI_EVENT_NOTIFY function = nullptr;
    void* context = nullptr;
    bool queued = false;
    unsigned owner = 0;  // the driver that created it, 0 for the platform
  };
  struct Registration {
    EFI_GUID protocol{};
    EFI_EVENT event = nullptr;
    std::vector<EFI_HANDLE> pending;  // installed since, not yet located
  };

  HandleRecord* FindHandle(EFI_HANDLE handle);
  EventRecord* FindEvent(EFI_EVENT event);
  void* FindInterface(HandleRecord* record, const EFI_GUID& protocol);
  void CloseEventsOf(unsigned owner);
  void Dispatch();

  EFI_SYSTEM_TABLE system_table_{};
  EFI_BOOT_SERVICES boot_services_{};
  EFI_RUNTIME_SERVICES runtime_services_{};
  VARIABLE_LOCK_PROTOCOL variable_lock_{};
  Firmware* previous_ = nullptr;
  EFI_SYSTEM_TABLE* saved_system_table_ = nullptr;
  EFI_BOOT_SERVICES* saved_boot_services_ = nullptr;
  EFI_RUNTIME_SERVICES* saved_runtime_services_ = nullptr;

  struct Fault {
    bool every = false;
    std::vector<unsigned> calls;  // absolute call numbers that fail
  };
  Fault faults_[ServiceCount];
  unsigned calls_[ServiceCount] = {};
  std::vector<ServiceCall> calls_log_;
  bool recording_ = false;

  BlockTable live_blocks_;
  GuestMemory* guest_ = nullptr;
  std::size_t total_allocations_ = 0;
  std::size_t bad_frees_ = 0;

  std::vector<std::unique_ptr<HandleRecord>> handles_;  // in installation order
  std::unordered_map<EFI_HANDLE, HandleRecord*> handle_index_;
  std::map<EFI_EVENT, std::unique_ptr<EventRecord>> events_;
  std::vector<EFI_EVENT> queue_;  // signalled notify events, in signal order
  std::vector<std::unique_ptr<Registration>> registrations_;
  EFI_TPL tpl_ = TPL_APPLICATION;
  unsigned notifications_run_ = 0;
  unsigned current_owner_ = 0;
  unsigned drivers_started_ = 0;
  std::uint8_t nvme_pass_thru_interface_ = 0;

  VariableStore variables_;
  std::set<std::string> locks_;  // NAME-GUID of the granted locks
  bool locks_enforced_ = false;
};

}  // namespace host
