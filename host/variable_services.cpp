#include "host/variable_services.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace host {

namespace {

constexpr UINT32 kKnownVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

}  // namespace

EFI_STATUS VariableServices::GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size,
                                         void* data) {
  if (name == nullptr || guid == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  const Variable* variable = store_.Find(name, *guid);
  if (variable == nullptr) return EFI_NOT_FOUND;
  if (*size < variable->data.size()) {
    *size = variable->data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (data == nullptr) return EFI_INVALID_PARAMETER;
  // A variable without data has no storage to copy from.
  if (!variable->data.empty()) std::memcpy(data, variable->data.data(), variable->data.size());
  *size = variable->data.size();
  if (attributes != nullptr) *attributes = variable->attributes;
  return EFI_SUCCESS;
}

// The rules, in order: arguments; a locked variable once locks are enforced;
// attributes that differ from the existing variable's; then size 0, or no
// access attribute, deletes; anything else creates or replaces.
EFI_STATUS VariableServices::SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size,
                                         const void* data) {
  if (name == nullptr || name[0] == 0 || guid == nullptr) return EFI_INVALID_PARAMETER;
  if (size != 0 && data == nullptr) return EFI_INVALID_PARAMETER;
  // Authenticated, hardware-error and append writes are not modelled.
  if ((attributes & ~kKnownVariableAttributes) != 0) return EFI_INVALID_PARAMETER;
  if ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 && (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (locks_enforced_ && LockRequested(name, *guid)) return EFI_WRITE_PROTECTED;
  const Variable* existing = store_.Find(name, *guid);
  if (existing != nullptr && attributes != 0 && attributes != existing->attributes) return EFI_INVALID_PARAMETER;
  const bool deleting =
      size == 0 || (attributes & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0;
  if (deleting) {
    return store_.Erase(name, *guid) ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  Variable variable;
  variable.name = name;
  variable.guid = *guid;
  variable.attributes = attributes;
  variable.data.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  store_.Put(std::move(variable));
  return EFI_SUCCESS;
}

EFI_STATUS VariableServices::RequestLock(VARIABLE_LOCK_PROTOCOL* self, const CHAR16* name, const EFI_GUID* guid) {
  if (self != &lock_protocol_ || name == nullptr || name[0] == 0 || guid == nullptr) return EFI_INVALID_PARAMETER;
  // Locks are requested during the driver phase; once enforced, the set of
  // locks is closed.
  if (locks_enforced_) return EFI_ACCESS_DENIED;
  locks_.insert(VariableFileName(name, *guid));
  return EFI_SUCCESS;
}

bool VariableServices::LockRequested(std::u16string_view name, const EFI_GUID& guid) const {
  return locks_.count(VariableFileName(name, guid)) != 0;
}

}  // namespace host
