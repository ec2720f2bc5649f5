// Firmware faults, everywhere: every boot of the driver scenario table runs
// once more for each call of each firmware service the driver makes in it,
// with that one call failing (on top of the row's own faults), against the
// linked driver and against the PE32+ image.
//
// What a boot must then look like comes from the driver's rules written out
// once more below as a plain reference driver, run on an identical firmware
// with the identical fault: the same calls in the same order with the same
// results, the same entry status, notification and store, the same locks.
// Independently of the reference, no pool block may be left behind except
// by a FreePool that was itself made to fail, nothing may be freed twice,
// and an entry point that fails leaves nothing armed.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/nvme_presence.h"
#include "host/boot.h"
#include "host/firmware.h"
#include "host/pe_loader.h"
#include "host/text.h"
#include "tests/support/driver_scenarios.h"

namespace {

using driver_scenarios::AllRuns;
using driver_scenarios::DriverKind;
using driver_scenarios::kScenarios;
using driver_scenarios::Run;
using driver_scenarios::RunName;
using driver_scenarios::Scenario;
using host::Service;

// The driver's rules, as directly as they can be written: the Setup option
// first, then the NVMe record, and a deferred re-check when the record could
// not be made. Only the firmware services the driver may use are called.
namespace reference {

EFI_SYSTEM_TABLE* Table = nullptr;
EFI_EVENT Event = nullptr;
void* Registration = nullptr;

void ApplySetupOption() {
  std::vector<std::uint8_t> setup(SetupVariableSize);
  UINT32 attributes = 0;
  UINTN size = setup.size();
  if (EFI_ERROR(Table->RuntimeServices->GetVariable(SetupVariableName, &SetupVariableGuid, &attributes, &size,
                                                    setup.data()))) {
    return;
  }
  if (size <= PresenceRequestOptionOffset || setup[PresenceRequestOptionOffset] == 0) return;
  setup[PresenceRequestOptionOffset] = 0;
  Table->RuntimeServices->SetVariable(SetupVariableName, &SetupVariableGuid, attributes, size, setup.data());
  std::uint8_t request[PresenceRequestRecordSize] = {PresenceRequestCode};
  if (Table->RuntimeServices->SetVariable(PresenceRequestVariableName, &PresenceRequestVariableGuid, 7, sizeof request,
                                          request) != EFI_INVALID_PARAMETER) {
    return;
  }
  // Refused: an existing request with other attributes is written again
  // with its own, which are read whole, from pool when it is larger.
  std::vector<std::uint8_t> existing(PresenceRequestRecordSize);
  UINT32 own = 0;
  UINTN existing_size = existing.size();
  EFI_STATUS status = Table->RuntimeServices->GetVariable(PresenceRequestVariableName, &PresenceRequestVariableGuid,
                                                          &own, &existing_size, existing.data());
  if (status == EFI_BUFFER_TOO_SMALL && own == 0) {
    void* whole = nullptr;
    if (EFI_ERROR(Table->BootServices->AllocatePool(EfiBootServicesData, existing_size, &whole))) return;
    status = Table->RuntimeServices->GetVariable(PresenceRequestVariableName, &PresenceRequestVariableGuid, &own,
                                                 &existing_size, whole);
    Table->BootServices->FreePool(whole);
  }
  if ((EFI_ERROR(status) && status != EFI_BUFFER_TOO_SMALL) || own == 0 || own == 7) return;
  Table->RuntimeServices->SetVariable(PresenceRequestVariableName, &PresenceRequestVariableGuid, own, sizeof request,
                                      request);
}

EFI_STATUS RecordPresence() {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(Table->BootServices->LocateHandleBuffer(ByProtocol, &NvmExpressPassThruProtocolGuid, nullptr, &count,
                                                        &handles))) {
    // No controller: the record must say 0. It is written when missing
    // (created with attributes 3) or when it holds anything else (with its
    // own attributes); a record that cannot be read is left alone.
    std::uint8_t value = 0;
    UINT32 attributes = 0;
    UINTN size = 1;
    const EFI_STATUS status =
        Table->RuntimeServices->GetVariable(NvmePresenceVariableName, &SetupVariableGuid, &attributes, &size, &value);
    if (status == EFI_NOT_FOUND) {
      attributes = 3;
    } else if (EFI_ERROR(status) || value == 0) {
      return EFI_NOT_FOUND;
    }
    value = 0;
    Table->RuntimeServices->SetVariable(NvmePresenceVariableName, &SetupVariableGuid, attributes, 1, &value);
    return EFI_NOT_FOUND;
  }
  std::uint8_t found = 0;
  for (UINTN index = 0; index < count && found == 0; ++index) {
    void* interface = nullptr;
    if (!EFI_ERROR(Table->BootServices->HandleProtocol(handles[index], &NvmExpressPassThruProtocolGuid, &interface))) {
      found = 1;
    }
  }
  // Controllers exist: only an existing record is rewritten, with its own
  // attributes, as one byte holding the value found; then it is locked.
  std::uint8_t value = 0;
  UINT32 attributes = 0;
  UINTN size = 1;
  EFI_STATUS status =
      Table->RuntimeServices->GetVariable(NvmePresenceVariableName, &SetupVariableGuid, &attributes, &size, &value);
  if (EFI_ERROR(status)) {
    Table->BootServices->FreePool(handles);
    return status;
  }
  value = found;
  Table->RuntimeServices->SetVariable(NvmePresenceVariableName, &SetupVariableGuid, attributes, 1, &value);
  VARIABLE_LOCK_PROTOCOL* lock = nullptr;
  status = Table->BootServices->LocateProtocol(&VariableLockProtocolGuid, nullptr, reinterpret_cast<void**>(&lock));
  if (!EFI_ERROR(status)) lock->RequestLock(lock, NvmePresenceVariableName, &SetupVariableGuid);
  Table->BootServices->FreePool(handles);
  return status;
}

void EFIAPI Recheck(EFI_EVENT event, void*) {
  RecordPresence();
  Table->BootServices->CloseEvent(event);
}

EFI_STATUS EFIAPI Entry(EFI_HANDLE, EFI_SYSTEM_TABLE* table) {
  Table = table;
  ApplySetupOption();
  const EFI_STATUS recorded = RecordPresence();
  if (!EFI_ERROR(recorded)) return recorded;
  const EFI_STATUS status = table->BootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Recheck, nullptr, &Event);
  if (EFI_ERROR(status)) return status;
  return table->BootServices->RegisterProtocolNotify(&NvmExpressPassThruProtocolGuid, Event, &Registration);
}

}  // namespace reference

struct SweepFault {
  Service service;
  unsigned call;  // 0: none
};

// Everything a boot leaves that can be seen from outside the driver.
struct Observed {
  EFI_STATUS entry_status = EFI_SUCCESS;
  bool notification_registered = false;
  unsigned notifications_run = 0;
  std::vector<std::string> calls;  // trace lines, SetVariable with its data
  std::string store;
  std::vector<std::string> locks;
  std::size_t live_blocks = 0;
  std::size_t bad_frees = 0;
  std::size_t open_events = 0;
  std::size_t failed_frees = 0;
  unsigned service_calls[host::ServiceCount] = {};
};

// One line per variable: NAME-GUID, attributes and data.
std::string StoreText(const host::VariableStore& store) {
  std::string text;
  for (const host::Variable* variable : store.All()) {
    text += host::VariableFileName(variable->name, variable->guid) + " attrs=" + std::to_string(variable->attributes) +
            " data=" + host::HexFromBytes(variable->data) + "\n";
  }
  return text;
}

Observed Boot(const Scenario& scenario, EFI_IMAGE_ENTRY_POINT entry, SweepFault fault) {
  host::Firmware firmware;
  for (const host::Variable& variable : scenario.store_before) firmware.Variables().Put(variable);
  for (const driver_scenarios::Fault& own : scenario.faults) firmware.FailOn(own.service, own.call);
  if (fault.call != 0) firmware.FailOn(fault.service, fault.call);

  const host::BootOutcome outcome = host::RunBoot(firmware, entry, scenario.plan);
  Observed observed;
  observed.entry_status = outcome.entry_status;
  observed.notification_registered = outcome.notification_registered;
  observed.notifications_run = outcome.notifications_run;
  for (const host::ServiceCall& call : firmware.Calls()) {
    std::string line = host::TraceLine(call);
    if (call.service == Service::SetVariable) line += " data=" + host::HexFromBytes(call.data);
    observed.calls.push_back(line);
    if (call.service == Service::FreePool && EFI_ERROR(call.status)) ++observed.failed_frees;
  }
  observed.store = StoreText(firmware.Variables());
  for (const host::Variable* variable : firmware.Variables().All()) {
    if (firmware.LockRequested(variable->name, variable->guid)) {
      observed.locks.push_back(host::VariableFileName(variable->name, variable->guid));
    }
  }
  observed.live_blocks = firmware.LiveBlocks();
  observed.bad_frees = firmware.BadFrees();
  observed.open_events = firmware.OpenEvents();
  for (std::size_t index = 0; index < host::ServiceCount; ++index) {
    observed.service_calls[index] = firmware.CallCount(static_cast<Service>(index));
  }
  return observed;
}

class FirmwareFaultSweep : public ::testing::TestWithParam<Run> {
 protected:
  static EFI_IMAGE_ENTRY_POINT ImageEntry() {
    static std::unique_ptr<host::LoadedImage> image = [] {
      std::string error;
      auto loaded = host::LoadedImage::LoadFile(NVME_IMAGE_PATH, &error);
      EXPECT_NE(loaded, nullptr) << error;
      return loaded;
    }();
    return image == nullptr ? nullptr : image->Entry();
  }
};

TEST_P(FirmwareFaultSweep, EveryCallOfEveryServiceFails) {
  const Scenario& scenario = *GetParam().scenario;
  const EFI_IMAGE_ENTRY_POINT entry = GetParam().kind == DriverKind::Linked ? DriverEntry : ImageEntry();
  ASSERT_NE(entry, nullptr);

  // The reference gives the row's own results.
  const Observed reference = Boot(scenario, reference::Entry, SweepFault{Service::AllocatePool, 0});
  EXPECT_EQ(reference.entry_status, scenario.entry_status) << "the reference driver";
  EXPECT_EQ(reference.notification_registered, scenario.notification_registered) << "the reference driver";
  EXPECT_EQ(reference.notifications_run, scenario.notifications_run) << "the reference driver";
  EXPECT_EQ(reference.live_blocks, scenario.pool_blocks_left) << "the reference driver";
  host::VariableStore store_after;
  for (const host::Variable& variable : scenario.store_after) store_after.Put(variable);
  EXPECT_EQ(reference.store, StoreText(store_after)) << "the reference driver";

  // The calls of the boot without a further fault fix the calls to fail;
  // the boot itself is compared too.
  const Observed plain = Boot(scenario, entry, SweepFault{Service::AllocatePool, 0});
  std::vector<SweepFault> faults = {SweepFault{Service::AllocatePool, 0}};
  for (std::size_t index = 0; index < host::ServiceCount; ++index) {
    for (unsigned call = 1; call <= plain.service_calls[index]; ++call) {
      faults.push_back(SweepFault{static_cast<Service>(index), call});
    }
  }
  EXPECT_GT(faults.size(), 1u);
  for (const SweepFault& fault : faults) {
    const Observed driver = Boot(scenario, entry, fault);
    const Observed expected = Boot(scenario, reference::Entry, fault);
    const std::string where = fault.call == 0 ? "no further fault"
                                              : std::string(host::ServiceName(fault.service)) + " failing at call " +
                                                    std::to_string(fault.call);
    EXPECT_EQ(driver.calls, expected.calls) << where;
    EXPECT_EQ(driver.entry_status, expected.entry_status) << where << ": " << host::StatusText(driver.entry_status)
                                                          << " instead of " << host::StatusText(expected.entry_status);
    EXPECT_EQ(driver.notification_registered, expected.notification_registered) << where;
    EXPECT_EQ(driver.notifications_run, expected.notifications_run) << where;
    EXPECT_EQ(driver.store, expected.store) << where;
    EXPECT_EQ(driver.locks, expected.locks) << where;

    // The pool: a block stays only where its FreePool was made to fail.
    EXPECT_EQ(driver.live_blocks, driver.failed_frees) << where;
    EXPECT_EQ(driver.bad_frees, 0u) << where;
    // A driver that failed its entry is unloaded with nothing left armed.
    if (EFI_ERROR(driver.entry_status)) {
      EXPECT_EQ(driver.open_events, 0u) << where;
      EXPECT_FALSE(driver.notification_registered) << where;
      EXPECT_EQ(driver.notifications_run, 0u) << where;
    } else {
      EXPECT_LE(driver.open_events, 1u) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FirmwareFaultSweep, ::testing::ValuesIn(AllRuns()), RunName);

}  // namespace
