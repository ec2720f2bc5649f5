/*
 * Turns statuses, variable names and logged calls into trace text, and completes log entries when
 * their calls return.
 */
#include "host/call_log.h"

#include <sstream>
#include <utility>

#include "host/variable_store.h"
#include "print/format.h"

namespace host {

namespace {

std::string NameAndGuid(const CHAR16* name, const EFI_GUID* guid) {
  return (name == nullptr ? std::string("(null)") : Utf8FromUcs2(name)) + "-" +
         (guid == nullptr ? std::string("(null)") : GuidText(*guid));
}

}  // namespace

std::string StatusText(EFI_STATUS status) {
  char text[64];
  const UINTN length = FormatToBuffer(text, sizeof text, 0, "%r", status);
  return std::string(text, length);
}

std::string TraceLine(const ServiceCall& call) {
  return std::string("call ") + ServiceName(call.service) + "(" + call.arguments + ") -> " + StatusText(call.status);
}

std::string VariableCallArguments(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size) {
  std::ostringstream text;
  text << NameAndGuid(name, guid);
  // The hex and uppercase flags stay on the stream, so std::dec must come before the size:
  // attributes 10 and size 26 give "attrs=0xA size=26", not "size=1A".
  text << " attrs=0x" << std::uppercase << std::hex << attributes << std::dec << " size=" << size;
  return text.str();
}

std::string LockCallArguments(const CHAR16* name, const EFI_GUID* guid) { return NameAndGuid(name, guid); }

void CallLog::End(std::size_t index, EFI_STATUS status, std::string arguments, std::vector<std::uint8_t> data) {
  if (index == NotRecorded) return;
  // Removed by value, not as the last element, so that Open finds the innermost unfinished call
  // whatever order calls end in. Details filled in through Open, such as the reason, are kept.
  std::erase(open_, index);
  ServiceCall& call = calls_[index];
  call.status = status;
  call.arguments = std::move(arguments);
  call.data = std::move(data);
}

}  // namespace host
