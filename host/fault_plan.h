// Fault injection: which calls of each traced service fail, and how many
// calls each has had.
#pragma once

#include <vector>

#include "host/service.h"
#include "uefi/base.h"

namespace host {

// What an injected failure of the service returns: EFI_OUT_OF_RESOURCES for
// AllocatePool, EFI_NOT_FOUND for the two lookups, else EFI_DEVICE_ERROR.
EFI_STATUS InjectedFailureStatus(Service service);

class FaultPlan {
 public:
  // The service fails on its call-th call (1-based) counted from now, or on
  // every call when call is 0.
  void FailOn(Service service, unsigned call = 0);
  void Clear();
  // Calls made to a service so far.
  unsigned CallCount(Service service) const { return calls_[static_cast<std::size_t>(service)]; }
  // Counts a call and tells whether it is one that must fail.
  bool ShouldFail(Service service);

 private:
  struct Fault {
    bool every = false;
    std::vector<unsigned> calls;  // absolute call numbers that fail
  };
  Fault faults_[ServiceCount];
  unsigned calls_[ServiceCount] = {};
};

}  // namespace host
