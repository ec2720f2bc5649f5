// GetVariable and SetVariable over a VariableStore, and the variable-lock
// protocol, whose locks are enforced from EnforceLocks() on.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "host/variable_store.h"
#include "uefi/services.h"

namespace host {

class VariableServices {
 public:
  VariableStore& Store() { return store_; }
  const VariableStore& Store() const { return store_; }

  EFI_STATUS GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size, void* data);
  EFI_STATUS SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size, const void* data);

  // The protocol instance that RequestLock accepts as its self argument.
  VARIABLE_LOCK_PROTOCOL* LockProtocol() { return &lock_protocol_; }
  EFI_STATUS RequestLock(VARIABLE_LOCK_PROTOCOL* self, const CHAR16* name, const EFI_GUID* guid);
  // From now on a locked variable cannot be written; the end of the boot's
  // driver phase.
  void EnforceLocks() { locks_enforced_ = true; }
  // A lock was granted for the variable in this boot.
  bool LockRequested(std::u16string_view name, const EFI_GUID& guid) const;

 private:
  VariableStore store_;
  VARIABLE_LOCK_PROTOCOL lock_protocol_{};
  std::set<std::string> locks_;  // NAME-GUID of the granted locks
  bool locks_enforced_ = false;
};

}  // namespace host
