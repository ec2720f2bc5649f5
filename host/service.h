// The services of the firmware stand-in that a driver's calls can be traced
// and failed on, and their names as traces and command lines write them.
#pragma once

#include <cstddef>
#include <string>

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

}  // namespace host
