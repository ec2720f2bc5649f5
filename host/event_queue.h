// Events of type 0 or EVT_NOTIFY_SIGNAL, protocol-notify registrations, and
// the task priority levels that decide when notify functions run: a
// signalled event's notify function runs as soon as the current level is
// below the event's, so a signal at TPL_APPLICATION notifies before Signal
// returns, and a signal from a notify function at TPL_CALLBACK waits until
// that function has returned.
//
// Every event belongs to the driver that created it (0 for the platform),
// so that a driver that fails to start can be unloaded with its events.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "uefi/services.h"

namespace host {

class EventQueue {
 public:
  EFI_STATUS Create(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, void* context, EFI_EVENT* event);
  // Closing an event ends its registrations and drops a pending signal.
  EFI_STATUS Close(EFI_EVENT event);
  EFI_STATUS Signal(EFI_EVENT event);
  EFI_STATUS RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event, void** registration);
  EFI_TPL RaiseTpl(EFI_TPL tpl);
  void RestoreTpl(EFI_TPL tpl);

  // A protocol instance was installed on the handle: every registration for
  // the protocol sees it before any notify function runs, then their events
  // are signalled (a notify function may close events and so change the
  // list).
  void ProtocolInstalled(const EFI_GUID& protocol, EFI_HANDLE handle);
  // The handles installed since the registration and not yet located, oldest
  // first; null when the registration is not a live one.
  std::vector<EFI_HANDLE>* PendingHandles(const void* registration);

  // Calls a driver's entry point at TPL_APPLICATION as a new owner. A driver
  // whose entry point returns an error is unloaded: every event it created
  // is closed, so none of its notifications runs.
  EFI_STATUS RunDriver(EFI_IMAGE_ENTRY_POINT entry, EFI_HANDLE image, EFI_SYSTEM_TABLE* system_table);

  std::size_t OpenEvents() const { return events_.size(); }
  // Registrations of open events for later installations of the protocol.
  std::size_t NotifyRegistrations(const EFI_GUID& protocol) const;
  // Notify functions run so far.
  unsigned NotificationsRun() const { return notifications_run_; }

 private:
  struct EventRecord {
    UINT32 type = 0;
    EFI_TPL tpl = 0;
    EFI_EVENT_NOTIFY function = nullptr;
    void* context = nullptr;
    bool queued = false;
    unsigned owner = 0;
  };
  struct Registration {
    EFI_GUID protocol{};
    EFI_EVENT event = nullptr;
    std::vector<EFI_HANDLE> pending;  // installed since, not yet located
  };

  EventRecord* Find(EFI_EVENT event);
  void CloseEventsOf(unsigned owner);
  void Dispatch();

  std::map<EFI_EVENT, std::unique_ptr<EventRecord>> events_;
  std::vector<EFI_EVENT> queue_;  // signalled notify events, in signal order
  std::vector<std::unique_ptr<Registration>> registrations_;
  EFI_TPL tpl_ = TPL_APPLICATION;
  unsigned notifications_run_ = 0;
  unsigned current_owner_ = 0;
  unsigned drivers_started_ = 0;
};

}  // namespace host
