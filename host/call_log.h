// The log of traced service calls, for traces and tests, and the text of
// each entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/service.h"
#include "uefi/base.h"

namespace host {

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

// The arguments of a variable call, "NAME-GUID attrs=0xA size=S", and of a
// lock request, "NAME-GUID"; a null name or GUID shows as (null).
std::string VariableCallArguments(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size);
std::string LockCallArguments(const CHAR16* name, const EFI_GUID* guid);

// Off until asked for, so that a long-lived firmware under a library
// benchmark or fuzzer does not grow a log of pool calls.
class CallLog {
 public:
  void Record(bool record) { recording_ = record; }
  // Every call made while recording, in the order the calls were made.
  const std::vector<ServiceCall>& Calls() const { return calls_; }

  // A call is entered in the log when it starts, so that the log keeps call
  // order, and completed when it returns. Begin gives NotRecorded while the
  // log is off, and End ignores it.
  static constexpr std::size_t NotRecorded = static_cast<std::size_t>(-1);
  std::size_t Begin(Service service) {
    if (!recording_) return NotRecorded;
    calls_.push_back(ServiceCall{service, {}, EFI_SUCCESS, {}});
    return calls_.size() - 1;
  }
  void End(std::size_t index, EFI_STATUS status, std::string arguments = {}, std::vector<std::uint8_t> data = {});

 private:
  std::vector<ServiceCall> calls_;
  bool recording_ = false;
};

}  // namespace host
