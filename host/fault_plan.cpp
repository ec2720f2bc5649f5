/*
 * Counts the calls to each service and decides which must fail, by call number or for as long as a
 * fault on every call stands.
 */
#include "host/fault_plan.h"

namespace host {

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

void FaultPlan::FailOn(Service service, unsigned call) {
  Fault& fault = faults_[static_cast<std::size_t>(service)];
  if (call == 0) {
    fault.every = true;
  } else {
    // Stored as an absolute number: after 4 calls, asking for the 2nd from now records 6.
    fault.calls.push_back(calls_[static_cast<std::size_t>(service)] + call);
  }
}

void FaultPlan::Clear() {
  // The call counters are kept, so faults set later still count on from the calls already made.
  for (Fault& fault : faults_) fault = Fault{};
}

bool FaultPlan::ShouldFail(Service service) {
  const std::size_t index = static_cast<std::size_t>(service);
  const unsigned call = ++calls_[index];
  if (faults_[index].every) return true;
  for (unsigned failing : faults_[index].calls) {
    if (failing == call) return true;
  }
  return false;
}

}  // namespace host
