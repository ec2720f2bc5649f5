/*
 * Keeps events, their protocol registrations and a queue of signalled events, and runs notify
 * functions as the current priority level allows. Installing a protocol records the handle with
 * each matching registration and signals its event; Signal queues the event and Dispatch runs it.
 * RestoreTpl dispatches too, so signals held back by a raised level run once it drops far enough.
 * The current owner, set around driver entry points and notify functions, marks new events so that
 * those of a failed driver can be closed.
 */
#include "host/event_queue.h"

#include <algorithm>

#include "host/guest_memory.h"

namespace host {

EventQueue::EventRecord* EventQueue::Find(EFI_EVENT event) {
  const auto found = events_.find(event);
  return found == events_.end() ? nullptr : found->second.get();
}

EFI_STATUS EventQueue::Create(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, void* context, EFI_EVENT* event) {
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  if (type != 0 && type != EVT_NOTIFY_SIGNAL) return EFI_INVALID_PARAMETER;
  if (type == EVT_NOTIFY_SIGNAL) {
    if (function == nullptr) return EFI_INVALID_PARAMETER;
    if (tpl <= TPL_APPLICATION || tpl > TPL_HIGH_LEVEL) return EFI_INVALID_PARAMETER;
  }
  auto record = std::make_unique<EventRecord>();
  record->type = type;
  record->tpl = tpl;
  record->function = function;
  record->context = context;
  record->owner = current_owner_;
  // The record's address is the handle, read before the move empties the pointer; the map keeps
  // the record at that address until Close.
  EFI_EVENT handle = record.get();
  events_.emplace(handle, std::move(record));
  *event = handle;
  return EFI_SUCCESS;
}

EFI_STATUS EventQueue::RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event, void** registration) {
  if (protocol == nullptr || registration == nullptr || Find(event) == nullptr) return EFI_INVALID_PARAMETER;
  auto record = std::make_unique<Registration>();
  record->protocol = *protocol;
  record->event = event;
  *registration = record.get();
  registrations_.push_back(std::move(record));
  return EFI_SUCCESS;
}

std::size_t EventQueue::NotifyRegistrations(const EFI_GUID& protocol) const {
  return static_cast<std::size_t>(std::count_if(registrations_.begin(), registrations_.end(), [&](const auto& entry) {
    return SameGuid(entry->protocol, protocol);
  }));
}

void EventQueue::ProtocolInstalled(const EFI_GUID& protocol, EFI_HANDLE handle) {
  std::vector<EFI_EVENT> to_signal;
  for (auto& registration : registrations_) {
    if (!SameGuid(registration->protocol, protocol)) continue;
    registration->pending.push_back(handle);
    to_signal.push_back(registration->event);
  }
  for (EFI_EVENT event : to_signal) {
    // A notify function run earlier in this loop may have closed the event.
    if (Find(event) != nullptr) Signal(event);
  }
}

std::vector<EFI_HANDLE>* EventQueue::PendingHandles(const void* registration) {
  const auto found = std::find_if(registrations_.begin(), registrations_.end(),
                                  [&](const auto& entry) { return entry.get() == registration; });
  return found == registrations_.end() ? nullptr : &(*found)->pending;
}

EFI_STATUS EventQueue::Signal(EFI_EVENT event) {
  EventRecord* record = Find(event);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  // Signals made while the event is still queued merge into one run. A type 0 event has nothing to
  // run, yet signalling it succeeds.
  if (record->type == EVT_NOTIFY_SIGNAL && !record->queued) {
    record->queued = true;
    queue_.push_back(event);
  }
  Dispatch();
  return EFI_SUCCESS;
}

EFI_STATUS EventQueue::Close(EFI_EVENT event) {
  if (Find(event) == nullptr) return EFI_INVALID_PARAMETER;
  // The queue must drop the handle along with the record: Dispatch uses what Find returns for
  // queued handles without a null check.
  std::erase(queue_, event);
  std::erase_if(registrations_, [&](const auto& entry) { return entry->event == event; });
  events_.erase(event);
  return EFI_SUCCESS;
}

void EventQueue::CloseEventsOf(unsigned owner) {
  // The handles are gathered first because Close erases from the map this loop walks.
  std::vector<EFI_EVENT> owned;
  for (const auto& [event, record] : events_) {
    if (record->owner == owner) owned.push_back(event);
  }
  for (EFI_EVENT event : owned) Close(event);
}

EFI_TPL EventQueue::RaiseTpl(EFI_TPL tpl) {
  const EFI_TPL old = tpl_;
  if (tpl > tpl_) tpl_ = tpl;
  return old;
}

void EventQueue::RestoreTpl(EFI_TPL tpl) {
  if (tpl < tpl_) tpl_ = tpl;
  Dispatch();
}

// Runs queued notify functions whose level is above the current one,
// highest level first and in signal order within a level. The notify
// function may close its own event: nothing of the event is touched after
// the call.
void EventQueue::Dispatch() {
  for (;;) {
    auto next = queue_.end();
    for (auto candidate = queue_.begin(); candidate != queue_.end(); ++candidate) {
      const EFI_TPL level = Find(*candidate)->tpl;
      // The strict comparison keeps signal order among equals: with A at TPL_CALLBACK, B at
      // TPL_NOTIFY and C at TPL_CALLBACK queued at TPL_APPLICATION, B runs first, then A, then C.
      if (level > tpl_ && (next == queue_.end() || level > Find(*next)->tpl)) next = candidate;
    }
    if (next == queue_.end()) return;
    const EFI_EVENT event = *next;
    queue_.erase(next);
    EventRecord* record = Find(event);
    // Cleared before the call, so that a notify function signalling its own event queues it for
    // another run.
    record->queued = false;
    const EFI_EVENT_NOTIFY function = record->function;
    void* const context = record->context;
    const EFI_TPL saved_tpl = tpl_;
    const unsigned saved_owner = current_owner_;
    tpl_ = record->tpl;
    // Events the function creates belong to the owner of this event, so they are closed too if
    // that driver's start fails.
    current_owner_ = record->owner;
    ++notifications_run_;
    const ImageCallFrame call(CurrentStackPointer());
    function(event, context);
    tpl_ = saved_tpl;
    current_owner_ = saved_owner;
  }
}

EFI_STATUS EventQueue::RunDriver(EFI_IMAGE_ENTRY_POINT entry, EFI_HANDLE image, EFI_SYSTEM_TABLE* system_table) {
  const unsigned saved_owner = current_owner_;
  const EFI_TPL saved_tpl = tpl_;
  current_owner_ = ++drivers_started_;
  tpl_ = TPL_APPLICATION;
  EFI_STATUS status;
  {
    const ImageCallFrame call(CurrentStackPointer());
    status = entry(image, system_table);
  }
  tpl_ = saved_tpl;
  // Must come before the owner is restored: current_owner_ still names the failed driver here.
  if (EFI_ERROR(status)) CloseEventsOf(current_owner_);
  current_owner_ = saved_owner;
  return status;
}

}  // namespace host
