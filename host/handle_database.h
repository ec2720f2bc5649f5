// Handles and the protocol instances on them: InstallProtocolInterface,
// HandleProtocol, LocateHandleBuffer (AllHandles, ByProtocol,
// ByRegisterNotify; the buffer is pool that the caller frees) and
// LocateProtocol. An installation is announced to the event queue, whose
// registrations record it and whose notify functions may run before the
// installation returns.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/event_queue.h"
#include "host/pool.h"
#include "uefi/services.h"

namespace host {

class HandleDatabase {
 public:
  HandleDatabase(EventQueue& events, Pool& pool) : events_(events), pool_(pool) {}
  HandleDatabase(const HandleDatabase&) = delete;
  HandleDatabase& operator=(const HandleDatabase&) = delete;

  EFI_STATUS InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol, EFI_INTERFACE_TYPE type,
                                      void* interface);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, void* key, UINTN* count,
                                EFI_HANDLE** buffer);
  EFI_STATUS LocateProtocol(const EFI_GUID* protocol, void* registration, void** interface);

  // Installs a protocol on a new handle and returns the handle.
  EFI_HANDLE InstallOnNewHandle(const EFI_GUID& protocol, void* interface);
  std::size_t Count() const { return handles_.size(); }

 private:
  struct HandleRecord {
    std::vector<std::pair<EFI_GUID, void*>> protocols;
  };

  HandleRecord* Find(EFI_HANDLE handle);
  // The slot holding the protocol's interface on the handle, or null.
  static void** FindInterface(HandleRecord* record, const EFI_GUID& protocol);

  EventQueue& events_;
  Pool& pool_;
  std::vector<std::unique_ptr<HandleRecord>> handles_;  // in installation order
  std::unordered_map<EFI_HANDLE, HandleRecord*> handle_index_;
};

}  // namespace host
