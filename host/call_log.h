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
  // The call failed because fault injection made it fail.
  bool injected = false;
  // Why the stand-in refused the call, in plain words, when it knows ("the
  // variable has 5000 bytes and the driver asked for 3382"); else empty.
  std::string reason;
  // What the call named, for a report a person reads: the variable (UTF-8
  // name and vendor GUID) of GetVariable, SetVariable and RequestLock, with
  // the attributes and size as in `arguments`; the protocol of
  // LocateHandleBuffer, HandleProtocol, LocateProtocol and
  // RegisterProtocolNotify; the type and TPL of CreateEvent; the size of
  // AllocatePool.
  std::string variable;
  EFI_GUID vendor{};
  UINT32 attributes = 0;
  UINTN size = 0;
  bool has_protocol = false;
  EFI_GUID protocol{};
  UINT32 event_type = 0;
  EFI_TPL tpl = 0;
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
    ServiceCall call{};
    call.service = service;
    calls_.push_back(std::move(call));
    open_.push_back(calls_.size() - 1);
    return calls_.size() - 1;
  }
  void End(std::size_t index, EFI_STATUS status, std::string arguments = {}, std::vector<std::uint8_t> data = {});
  // The entry of the call in progress (the innermost, should calls nest), or
  // null while the log is off; for the details and reason of the call.
  ServiceCall* Open() { return open_.empty() ? nullptr : &calls_[open_.back()]; }

 private:
  std::vector<ServiceCall> calls_;
  std::vector<std::size_t> open_;  // entries of the calls in progress, innermost last
  bool recording_ = false;
};

}  // namespace host
