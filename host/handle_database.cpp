/*
 * Keeps the handles, each with its list of protocol interfaces, and answers lookups by handle, by
 * protocol or by registration. A handle is the address of its record, and the index maps it back,
 * so an unknown handle is recognised without being dereferenced. Installing extends a record and
 * then tells the event queue; the locate services take the handles waiting for a registration from
 * that queue. Handle buffers come from the pool, so the caller releases them with FreePool.
 */
#include "host/handle_database.h"

#include <cstring>

namespace host {

HandleDatabase::HandleRecord* HandleDatabase::Find(EFI_HANDLE handle) {
  const auto found = handle_index_.find(handle);
  return found == handle_index_.end() ? nullptr : found->second;
}

// Returns the slot rather than the interface, so that a protocol installed with a null interface
// still counts as found.
void** HandleDatabase::FindInterface(HandleRecord* record, const EFI_GUID& protocol) {
  for (auto& [guid, interface] : record->protocols) {
    if (SameGuid(guid, protocol)) return &interface;
  }
  return nullptr;
}

EFI_STATUS HandleDatabase::InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                                    EFI_INTERFACE_TYPE type, void* interface) {
  if (handle == nullptr || protocol == nullptr || type != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  HandleRecord* record = nullptr;
  if (*handle == nullptr) {
    // Each record is allocated on its own, so its address, which is the handle, stays the same
    // when the vector grows.
    handles_.push_back(std::make_unique<HandleRecord>());
    record = handles_.back().get();
    handle_index_[record] = record;
  } else {
    record = Find(*handle);
    if (record == nullptr) return EFI_INVALID_PARAMETER;
    // A handle carries a protocol at most once, which is why FindInterface can stop at the first
    // match.
    if (FindInterface(record, *protocol) != nullptr) return EFI_INVALID_PARAMETER;
  }
  record->protocols.emplace_back(*protocol, interface);
  *handle = record;
  // Comes last because notify functions may run inside it: by then the record carries the protocol
  // and *handle is set.
  events_.ProtocolInstalled(*protocol, record);
  return EFI_SUCCESS;
}

EFI_HANDLE HandleDatabase::InstallOnNewHandle(const EFI_GUID& protocol, void* interface) {
  EFI_HANDLE handle = nullptr;
  InstallProtocolInterface(&handle, &protocol, EFI_NATIVE_INTERFACE, interface);
  return handle;
}

EFI_STATUS HandleDatabase::HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface) {
  if (protocol == nullptr || interface == nullptr) return EFI_INVALID_PARAMETER;
  HandleRecord* record = Find(handle);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  void** found = FindInterface(record, *protocol);
  if (found == nullptr) {
    *interface = nullptr;
    return EFI_UNSUPPORTED;
  }
  *interface = *found;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, void* key,
                                              UINTN* count, EFI_HANDLE** buffer) {
  if (count == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HANDLE> found;
  switch (type) {
    case AllHandles:
      for (auto& record : handles_) found.push_back(record.get());
      break;
    case ByProtocol:
      if (protocol == nullptr) return EFI_INVALID_PARAMETER;
      for (auto& record : handles_) {
        if (FindInterface(record.get(), *protocol) != nullptr) found.push_back(record.get());
      }
      break;
    case ByRegisterNotify: {
      // One handle per call: the next one installed since registration.
      std::vector<EFI_HANDLE>* pending = events_.PendingHandles(key);
      if (pending == nullptr) return EFI_INVALID_PARAMETER;
      if (!pending->empty()) {
        found.push_back(pending->front());
        pending->erase(pending->begin());
      }
      break;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
  // Returns before the allocation, so count and buffer keep their values when nothing matches.
  if (found.empty()) return EFI_NOT_FOUND;
  void* block = nullptr;
  // Goes to the pool directly and not through the service table, so it does not count as an
  // AllocatePool call of the driver.
  if (EFI_ERROR(pool_.Allocate(found.size() * sizeof(EFI_HANDLE), &block))) return EFI_OUT_OF_RESOURCES;
  std::memcpy(block, found.data(), found.size() * sizeof(EFI_HANDLE));
  *count = found.size();
  *buffer = static_cast<EFI_HANDLE*>(block);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateProtocol(const EFI_GUID* protocol, void* registration, void** interface) {
  if (protocol == nullptr || interface == nullptr) return EFI_INVALID_PARAMETER;
  if (registration != nullptr) {
    // The next instance installed since registration.
    std::vector<EFI_HANDLE>* pending = events_.PendingHandles(registration);
    if (pending == nullptr) return EFI_INVALID_PARAMETER;
    // Handles are used up as they are examined. If A and B wait and only B carries the protocol, A
    // is dropped and B's interface returned; the next call starts after B.
    while (!pending->empty()) {
      HandleRecord* record = Find(pending->front());
      pending->erase(pending->begin());
      void** slot = record == nullptr ? nullptr : FindInterface(record, *protocol);
      if (slot != nullptr) {
        *interface = *slot;
        return EFI_SUCCESS;
      }
    }
    *interface = nullptr;
    return EFI_NOT_FOUND;
  }
  // Without a registration the earliest created handle with the protocol wins, so repeated calls
  // give the same instance.
  for (auto& record : handles_) {
    if (void** slot = FindInterface(record.get(), *protocol)) {
      *interface = *slot;
      return EFI_SUCCESS;
    }
  }
  *interface = nullptr;
  return EFI_NOT_FOUND;
}

}  // namespace host
