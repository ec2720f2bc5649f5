// A small, readable model of the firmware the image runs on: boot services,
// runtime services and the pieces of the platform the driver relies on. Each
// service does what the UEFI specification says and nothing more, and each
// can be made to fail on its k-th call or on every call.
//
// One Firmware is current at a time: while it lives, the image's globals
// (SystemTable, BootServices, RuntimeServices) point at its tables, so code
// linked into a test or tool runs against it.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "uefi/services.h"

namespace host {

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

  // Pool accounting.
  std::size_t LiveBlocks() const { return live_blocks_.size(); }
  std::size_t LiveBytes() const;
  std::size_t TotalAllocations() const { return total_allocations_; }
  // Frees of a pointer that is not a live block (double or foreign frees).
  std::size_t BadFrees() const { return bad_frees_; }
  std::string LeakReport() const;

  // Pool internals, used by the service functions.
  EFI_STATUS Allocate(UINTN size, void** buffer);
  EFI_STATUS Free(void* buffer);

 private:
  EFI_SYSTEM_TABLE system_table_{};
  EFI_BOOT_SERVICES boot_services_{};
  EFI_RUNTIME_SERVICES runtime_services_{};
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

  std::map<void*, std::size_t> live_blocks_;
  std::size_t total_allocations_ = 0;
  std::size_t bad_frees_ = 0;
};

}  // namespace host
