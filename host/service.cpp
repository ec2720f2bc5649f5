/*
 * Converts services to their names and back through a single table indexed by enum value.
 */
#include "host/service.h"

namespace host {

namespace {

// The order must follow the enumerators of Service, since both lookups rely on the position:
// AllocatePool, value 2, is the third entry.
constexpr const char* kServiceNames[ServiceCount] = {
    "LocateHandleBuffer",     "HandleProtocol", "AllocatePool", "FreePool",    "LocateProtocol", "CreateEvent",
    "RegisterProtocolNotify", "CloseEvent",     "GetVariable",  "SetVariable", "RequestLock",
};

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

}  // namespace host
