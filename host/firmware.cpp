#include "host/firmware.h"

#include <cstdlib>
#include <sstream>

#include "driver/platform.h"

namespace host {

namespace {

Firmware* current_firmware = nullptr;

constexpr const char* kServiceNames[ServiceCount] = {
    "LocateHandleBuffer", "HandleProtocol", "AllocatePool", "FreePool", "LocateProtocol", "CreateEvent",
    "RegisterProtocolNotify", "CloseEvent", "GetVariable", "SetVariable", "RequestLock",
};

EFI_STATUS EFIAPI AllocatePoolService(EFI_MEMORY_TYPE, UINTN size, void** buffer) {
  Firmware* firmware = Firmware::Current();
  if (firmware->ShouldFail(Service::AllocatePool)) return EFI_OUT_OF_RESOURCES;
  return firmware->Allocate(size, buffer);
}

EFI_STATUS EFIAPI FreePoolService(void* buffer) {
  Firmware* firmware = Firmware::Current();
  if (firmware->ShouldFail(Service::FreePool)) return EFI_DEVICE_ERROR;
  return firmware->Free(buffer);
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

Firmware::Firmware() {
  system_table_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  system_table_.Hdr.HeaderSize = sizeof system_table_;
  boot_services_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  boot_services_.Hdr.HeaderSize = sizeof boot_services_;
  runtime_services_.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  runtime_services_.Hdr.HeaderSize = sizeof runtime_services_;
  boot_services_.AllocatePool = AllocatePoolService;
  boot_services_.FreePool = FreePoolService;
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
  for (auto& [block, size] : live_blocks_) std::free(block);
  current_firmware = previous_;
  ::SystemTable = saved_system_table_;
  ::BootServices = saved_boot_services_;
  ::RuntimeServices = saved_runtime_services_;
}

Firmware* Firmware::Current() { return current_firmware; }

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

std::size_t Firmware::LiveBytes() const {
  std::size_t bytes = 0;
  for (const auto& [block, size] : live_blocks_) bytes += size;
  return bytes;
}

std::string Firmware::LeakReport() const {
  std::ostringstream report;
  for (const auto& [block, size] : live_blocks_) report << "pool block " << block << " of " << size << " bytes\n";
  if (bad_frees_ != 0) report << bad_frees_ << " free(s) of a pointer that is not a live pool block\n";
  return report.str();
}

EFI_STATUS Firmware::Allocate(UINTN size, void** buffer) {
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  // A block of exactly the size asked for, so that the sanitizers see any
  // access past its end. A zero-size request still gets a distinct block.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  live_blocks_[block] = size;
  ++total_allocations_;
  *buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::Free(void* buffer) {
  auto found = live_blocks_.find(buffer);
  if (found == live_blocks_.end()) {
    ++bad_frees_;
    return EFI_INVALID_PARAMETER;
  }
  live_blocks_.erase(found);
  std::free(buffer);
  return EFI_SUCCESS;
}

}  // namespace host
