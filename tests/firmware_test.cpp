// The firmware stand-in's own rules, exercised through its service tables
// as a driver calls them, and the variable store's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/firmware.h"
#include "host/store_write.h"
#include "host/variable_store.h"

namespace {

using host::Firmware;
using host::Service;
using Bytes = std::vector<std::uint8_t>;

constexpr EFI_GUID kTestProtocol = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
// In text this is ec87d643-eba4-4bb5-a1e5-3f3e36b20da9, which the file names and the expected
// trace lines below spell out; a change here has to be made there too.
constexpr EFI_GUID kVendor = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

// Gives each test a fresh Firmware and checks the pool when it ends. A test that receives pool
// memory must free it, and one that frees wrongly on purpose needs a Firmware of its own, or
// TearDown fails it.
class FirmwareTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(firmware.LiveBlocks(), 0u) << firmware.LeakReport();
    EXPECT_EQ(firmware.BadFrees(), 0u) << firmware.LeakReport();
  }

  EFI_BOOT_SERVICES* boot() { return firmware.BootServices(); }
  EFI_RUNTIME_SERVICES* runtime() { return firmware.RuntimeServices(); }

  // Empty data passes size 0, which SetVariable takes as a deletion, so Set(name, attributes, {})
  // is how the tests delete.
  EFI_STATUS Set(const char16_t* name, UINT32 attributes, Bytes data) {
    return runtime()->SetVariable(name, &kVendor, attributes, data.size(), data.data());
  }
  // The variable's data, or empty when it cannot be read.
  Bytes Get(const char16_t* name, UINT32* attributes = nullptr) {
    // A variable of more than 64 bytes would not fit and would come back as empty, just like a
    // missing one, so test data has to stay within this size.
    std::uint8_t buffer[64];
    UINTN size = sizeof buffer;
    UINT32 ignored = 0;
    if (EFI_ERROR(runtime()->GetVariable(name, &kVendor, attributes ? attributes : &ignored, &size, buffer))) {
      return {};
    }
    return Bytes(buffer, buffer + size);
  }

  Firmware firmware;
};

// Handles and protocols.

TEST_F(FirmwareTest, LocateHandleBufferGivesPoolOfMatchingHandlesInInstallationOrder) {
  // The values are not used; the two addresses serve as distinct interface pointers to recognise
  // later.
  int first_interface = 0, second_interface = 0;
  EFI_HANDLE first = firmware.InstallProtocolOnNewHandle(kTestProtocol, &first_interface);
  // A handle with another protocol sits between the two, so a lookup that ignored the GUID would
  // count 3 instead of 2.
  firmware.InstallProtocolOnNewHandle(VariableLockProtocolGuid, nullptr);
  EFI_HANDLE second = firmware.InstallProtocolOnNewHandle(kTestProtocol, &second_interface);

  UINTN count = 0;
  EFI_HANDLE* buffer = nullptr;
  ASSERT_EQ(boot()->LocateHandleBuffer(ByProtocol, &kTestProtocol, nullptr, &count, &buffer), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(buffer[0], first);
  EXPECT_EQ(buffer[1], second);
  EXPECT_EQ(firmware.LiveBlocks(), 1u);  // the caller owns the buffer
  EXPECT_EQ(boot()->FreePool(buffer), EFI_SUCCESS);

  void* interface = nullptr;
  EXPECT_EQ(boot()->HandleProtocol(second, &kTestProtocol, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &second_interface);
  // Without a registration key the lookup gives the first instance installed, whichever handle was
  // asked about before.
  EXPECT_EQ(boot()->LocateProtocol(&kTestProtocol, nullptr, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &first_interface);
}

TEST_F(FirmwareTest, LookupsThatFindNothingSayWhyAndTouchNoBuffer) {
  EFI_HANDLE lock_handle = firmware.InstallVariableLock();
  UINTN count = 0;
  EFI_HANDLE* buffer = nullptr;
  EXPECT_EQ(boot()->LocateHandleBuffer(ByProtocol, &kTestProtocol, nullptr, &count, &buffer), EFI_NOT_FOUND);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer, nullptr);

  // Starts as a non-null pointer, so that the null check below proves that the failed lookup
  // cleared it.
  void* interface = &count;
  EXPECT_EQ(boot()->LocateProtocol(&kTestProtocol, nullptr, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(interface, nullptr);
  // The two errors differ: a real handle that lacks the protocol is unsupported, while a pointer
  // that is no handle is an invalid parameter.
  EXPECT_EQ(boot()->HandleProtocol(lock_handle, &kTestProtocol, &interface), EFI_UNSUPPORTED);
  int not_a_handle = 0;
  EXPECT_EQ(boot()->HandleProtocol(&not_a_handle, &kTestProtocol, &interface), EFI_INVALID_PARAMETER);
  EXPECT_EQ(boot()->InstallProtocolInterface(&lock_handle, &VariableLockProtocolGuid, EFI_NATIVE_INTERFACE, nullptr),
            EFI_INVALID_PARAMETER)
      << "a handle carries a protocol once";
}

// Events and notifications.

struct NotifyLog {
  // Stays the first field, since the tests initialise a log as NotifyLog{&firmware}; RecordNotify
  // reaches the boot services through it.
  Firmware* firmware = nullptr;
  int runs = 0;
  EFI_TPL level_seen = 0;
  bool close_own_event = false;
  // When set, RecordNotify signals this event once, from inside its own run.
  EFI_EVENT signal_from_inside = nullptr;
  int runs_when_inner_signalled = -1;
};

// The context must be a NotifyLog whose firmware is set. Tests that pass a null context expect
// CreateEvent to fail, so the function does not run there.
void EFIAPI RecordNotify(EFI_EVENT event, void* context) {
  NotifyLog* log = static_cast<NotifyLog*>(context);
  ++log->runs;
  EFI_BOOT_SERVICES* boot = log->firmware->BootServices();
  // UEFI has no call that returns the current TPL. RaiseTPL returns the previous one, so raising
  // to the highest level and restoring at once reads it.
  log->level_seen = boot->RaiseTPL(TPL_HIGH_LEVEL);
  boot->RestoreTPL(log->level_seen);
  if (log->signal_from_inside != nullptr) {
    EFI_EVENT inner = log->signal_from_inside;
    // Cleared before the signal, so that a further run of this function does not signal the inner
    // event again.
    log->signal_from_inside = nullptr;
    boot->SignalEvent(inner);
    log->runs_when_inner_signalled = log->runs;
  }
  // Comes last, when nothing more is done with the event.
  if (log->close_own_event) boot->CloseEvent(event);
}

TEST_F(FirmwareTest, RegistrationIsSignalledByEachLaterInstallationAtCallbackLevel) {
  firmware.InstallProtocolOnNewHandle(kTestProtocol, nullptr);  // before: not seen
  NotifyLog log{&firmware};
  EFI_EVENT event = nullptr;
  // RegisterProtocolNotify fills this key; passed to LocateProtocol, it limits the search to
  // instances installed after the registration.
  void* registration = nullptr;
  ASSERT_EQ(boot()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &log, &event), EFI_SUCCESS);
  ASSERT_EQ(boot()->RegisterProtocolNotify(&kTestProtocol, event, &registration), EFI_SUCCESS);
  EXPECT_EQ(log.runs, 0);

  int interface = 0;
  firmware.InstallProtocolOnNewHandle(kTestProtocol, &interface);
  EXPECT_EQ(log.runs, 1);
  EXPECT_EQ(log.level_seen, TPL_CALLBACK);
  firmware.InstallProtocolOnNewHandle(VariableLockProtocolGuid, nullptr);  // another protocol
  EXPECT_EQ(log.runs, 1);
  firmware.InstallProtocolOnNewHandle(kTestProtocol, nullptr);
  EXPECT_EQ(log.runs, 2);

  // The registration key finds the instances installed since, one per call.
  void* found = nullptr;
  EXPECT_EQ(boot()->LocateProtocol(&kTestProtocol, registration, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &interface);
  // Success with a null interface is a real result here: the second instance since the
  // registration was installed with nullptr. Only the status tells it from the third call, which
  // has nothing left to find. The instance installed before the registration is not returned by
  // any of the three.
  EXPECT_EQ(boot()->LocateProtocol(&kTestProtocol, registration, &found), EFI_SUCCESS);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(boot()->LocateProtocol(&kTestProtocol, registration, &found), EFI_NOT_FOUND);

  // Closing the event also removes its protocol registration, so the installation that follows has
  // nothing to signal. The second close fails because the event no longer exists.
  EXPECT_EQ(boot()->CloseEvent(event), EFI_SUCCESS);
  EXPECT_EQ(firmware.NotifyRegistrations(kTestProtocol), 0u);
  firmware.InstallProtocolOnNewHandle(kTestProtocol, nullptr);
  EXPECT_EQ(log.runs, 2) << "a closed event is never notified again";
  EXPECT_EQ(boot()->CloseEvent(event), EFI_INVALID_PARAMETER);
}

TEST_F(FirmwareTest, NotifyFunctionMayCloseItsOwnEvent) {
  NotifyLog log{&firmware};
  log.close_own_event = true;
  EFI_EVENT event = nullptr;
  void* registration = nullptr;
  ASSERT_EQ(boot()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &log, &event), EFI_SUCCESS);
  ASSERT_EQ(boot()->RegisterProtocolNotify(&kTestProtocol, event, &registration), EFI_SUCCESS);
  firmware.InstallProtocolOnNewHandle(kTestProtocol, nullptr);
  // The first installation runs the function, which closes the event; this second one must not run
  // it again, so the count stays at 1. The test needs no CloseEvent of its own.
  firmware.InstallProtocolOnNewHandle(kTestProtocol, nullptr);
  EXPECT_EQ(log.runs, 1);
  EXPECT_EQ(firmware.OpenEvents(), 0u);
}

TEST_F(FirmwareTest, SignalFromANotifyFunctionWaitsUntilItReturns) {
  NotifyLog outer{&firmware}, inner{&firmware};
  EFI_EVENT outer_event = nullptr, inner_event = nullptr;
  ASSERT_EQ(boot()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &outer, &outer_event), EFI_SUCCESS);
  ASSERT_EQ(boot()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &inner, &inner_event), EFI_SUCCESS);
  outer.signal_from_inside = inner_event;
  inner.firmware = &firmware;
  // When this call returns, the inner notification has run as well: each log counts one run and
  // the firmware counts two.
  ASSERT_EQ(boot()->SignalEvent(outer_event), EFI_SUCCESS);
  EXPECT_EQ(outer.runs, 1);
  EXPECT_EQ(inner.runs, 1);
  EXPECT_EQ(outer.runs_when_inner_signalled, 1);
  EXPECT_EQ(firmware.NotificationsRun(), 2u);
  boot()->CloseEvent(outer_event);
  boot()->CloseEvent(inner_event);
}

// Each call is wrong in one respect: no notify function, a notify level of TPL_APPLICATION, a
// refused type, or nowhere to store the event. The last check makes sure that no refused call left
// an event behind.
TEST_F(FirmwareTest, CreateEventRefusesWhatItCannotNotify) {
  EFI_EVENT event = nullptr;
  EXPECT_EQ(boot()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, &event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(boot()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_APPLICATION, RecordNotify, nullptr, &event),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(boot()->CreateEvent(0x80000000, TPL_CALLBACK, RecordNotify, nullptr, &event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(boot()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(firmware.OpenEvents(), 0u);
}

// A driver that arms a notification and then fails its entry point.
NotifyLog* failing_driver_log = nullptr;
// An entry point receives only a handle and the system table, so the log reaches it through
// failing_driver_log, which must be set before StartDriver. It leaves its event open on purpose:
// after the error, cleaning up is the firmware's task.
EFI_STATUS EFIAPI ArmThenFail(EFI_HANDLE, EFI_SYSTEM_TABLE* table) {
  EFI_EVENT event = nullptr;
  void* registration = nullptr;
  table->BootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, failing_driver_log, &event);
  table->BootServices->RegisterProtocolNotify(&kTestProtocol, event, &registration);
  return EFI_DEVICE_ERROR;
}

TEST_F(FirmwareTest, UnloadedDriverGetsNoNotifications) {
  NotifyLog log{&firmware};
  failing_driver_log = &log;
  EXPECT_EQ(firmware.StartDriver(ArmThenFail), EFI_DEVICE_ERROR);
  // StartDriver has closed the event that the failed driver left open. Otherwise the next
  // installation would call into a driver that is no longer loaded.
  EXPECT_EQ(firmware.OpenEvents(), 0u);
  firmware.InstallProtocolOnNewHandle(kTestProtocol, nullptr);
  EXPECT_EQ(log.runs, 0);
}

// Pool.

// Its own firmware: the two bad frees are the point, not a fault of the test.
TEST(FirmwarePool, DoubleAndForeignFreesAreCaughtAndRefused) {
  Firmware firmware;
  EFI_BOOT_SERVICES* boot = firmware.BootServices();
  void* block = nullptr;
  ASSERT_EQ(boot->AllocatePool(EfiBootServicesData, 8, &block), EFI_SUCCESS);
  EXPECT_EQ(firmware.LiveBlocks(), 1u);
  EXPECT_EQ(firmware.TotalAllocations(), 1u);
  EXPECT_EQ(boot->FreePool(block), EFI_SUCCESS);
  EXPECT_EQ(boot->FreePool(block), EFI_INVALID_PARAMETER);
  // The address of a local variable did not come from AllocatePool, so freeing it is refused like
  // the second free of the block.
  int local = 0;
  EXPECT_EQ(boot->FreePool(&local), EFI_INVALID_PARAMETER);
  // The refused frees leave the count of live blocks alone; they show up only in BadFrees, one for
  // each.
  EXPECT_EQ(firmware.LiveBlocks(), 0u);
  EXPECT_EQ(firmware.BadFrees(), 2u);
  EXPECT_NE(firmware.LeakReport().find("2 free(s)"), std::string::npos);
}

// Variables.

TEST_F(FirmwareTest, GetVariableReportsTheSizeItNeeds) {
  ASSERT_EQ(Set(u"Data", 3, {1, 2, 3}), EFI_SUCCESS);
  // Filled with a known pattern, to show that a call that fails for lack of room reports the size
  // 3 but copies no part of the data.
  std::uint8_t buffer[2] = {0xAA, 0xAA};
  UINTN size = sizeof buffer;
  UINT32 attributes = 0;
  EXPECT_EQ(runtime()->GetVariable(u"Data", &kVendor, &attributes, &size, buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(Get(u"Data", &attributes), (Bytes{1, 2, 3}));
  EXPECT_EQ(attributes, 3u);
  EXPECT_EQ(runtime()->GetVariable(u"Missing", &kVendor, &attributes, &size, buffer), EFI_NOT_FOUND);
  EFI_GUID other_vendor = kVendor;
  // Changes one bit of the vendor GUID. A variable is identified by name and GUID together, so
  // "Data" under this vendor is not found.
  other_vendor.Data4[7] ^= 1;
  EXPECT_EQ(runtime()->GetVariable(u"Data", &other_vendor, &attributes, &size, buffer), EFI_NOT_FOUND);
}

// One SetVariable call on a variable "V" that already exists with attributes 3 and data {7}. In
// the attributes, 1 is non-volatile, 2 boot service access and 4 runtime access, so 3 is the first
// two, 7 adds runtime access, and 5 is runtime access without boot service access.
struct SetRule {
  const char* name;
  UINT32 attributes;
  Bytes data;
  EFI_STATUS status;
  Bytes after;  // the variable "V" afterwards, empty when absent
};

// FirmwareTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SetVariableRules : public FirmwareTest, public ::testing::WithParamInterface<SetRule> {};

// The first Set creates "V" from nothing, so each row starts from the same variable, whatever the
// other rows did to theirs.
TEST_P(SetVariableRules, OnAnExistingVariable) {
  ASSERT_EQ(Set(u"V", 3, {7}), EFI_SUCCESS);
  EXPECT_EQ(Set(u"V", GetParam().attributes, GetParam().data), GetParam().status);
  EXPECT_EQ(Get(u"V"), GetParam().after);
}

// Two forms delete: size 0 with matching attributes, and attributes without any access bit, even
// when data is given. Attributes that differ from the stored 3 are refused, for a deletion too,
// and {7} survives. In the last row 0x23 is the matching 3 plus the bit 0x20, so that extra bit
// alone causes the refusal. The row names become test names, so they may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Firmware, SetVariableRules,
    ::testing::Values(SetRule{"SameAttributesReplace", 3, {8, 9}, EFI_SUCCESS, {8, 9}},
                      SetRule{"SizeZeroDeletes", 3, {}, EFI_SUCCESS, {}},
                      SetRule{"NoAccessAttributeDeletes", 0, {1}, EFI_SUCCESS, {}},
                      SetRule{"OtherAttributesChangeNothing", 7, {8}, EFI_INVALID_PARAMETER, {7}},
                      SetRule{"DeleteWithOtherAttributesChangesNothing", 7, {}, EFI_INVALID_PARAMETER, {7}},
                      SetRule{"RuntimeWithoutBootServiceAccess", 5, {8}, EFI_INVALID_PARAMETER, {7}},
                      SetRule{"UnmodelledAttributeBits", 0x23, {8}, EFI_INVALID_PARAMETER, {7}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwareTest, DeletingWhatDoesNotExistIsNotFound) {
  EXPECT_EQ(Set(u"Nothing", 3, {}), EFI_NOT_FOUND);
  EXPECT_EQ(runtime()->SetVariable(u"", &kVendor, 3, 1, "x"), EFI_INVALID_PARAMETER);
  // A size of 1 needs data behind it. This differs from Set with an empty vector, which passes
  // size 0 and so asks for a deletion.
  EXPECT_EQ(runtime()->SetVariable(u"V", &kVendor, 3, 1, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(FirmwareTest, LocksHoldOnlyOnceEnforced) {
  firmware.InstallVariableLock();
  VARIABLE_LOCK_PROTOCOL* lock = nullptr;
  ASSERT_EQ(boot()->LocateProtocol(&VariableLockProtocolGuid, nullptr, reinterpret_cast<void**>(&lock)), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Locked", 3, {0}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Free", 3, {0}), EFI_SUCCESS);
  EXPECT_EQ(lock->RequestLock(lock, u"Locked", &kVendor), EFI_SUCCESS);
  // A lock may be requested for a variable that does not exist yet. Once locks are enforced, it
  // stops the variable from being created.
  EXPECT_EQ(lock->RequestLock(lock, u"NotYetThere", &kVendor), EFI_SUCCESS);
  // The copy holds the same function pointer but lies at another address. RequestLock must refuse
  // a protocol pointer that is not the installed instance, and must not record a lock for "Free".
  VARIABLE_LOCK_PROTOCOL impostor = *lock;
  EXPECT_EQ(lock->RequestLock(&impostor, u"Free", &kVendor), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(firmware.LockRequested(u"Locked", kVendor));
  EXPECT_FALSE(firmware.LockRequested(u"Free", kVendor));

  EXPECT_EQ(Set(u"Locked", 3, {1}), EFI_SUCCESS) << "the driver phase may still write";
  // Before this call a requested lock is only recorded and "Locked" can still be written; after
  // it, writing, deleting and creating locked variables all fail.
  firmware.EnforceLocks();
  EXPECT_EQ(Set(u"Locked", 3, {2}), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Set(u"Locked", 3, {}), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Set(u"NotYetThere", 3, {1}), EFI_WRITE_PROTECTED);
  // The value 1 comes from the write before enforcement; neither the refused write of 2 nor the
  // refused deletion changed it.
  EXPECT_EQ(Get(u"Locked"), Bytes{1});
  EXPECT_EQ(Set(u"Free", 3, {2}), EFI_SUCCESS);
  // New requests are turned away once locks are enforced, even for a variable that is still
  // writable.
  EXPECT_EQ(lock->RequestLock(lock, u"Free", &kVendor), EFI_ACCESS_DENIED);
}

// Fault injection and the call log.

TEST_F(FirmwareTest, FaultsHitTheChosenCallCountedFromNowAndTouchNothing) {
  ASSERT_EQ(Set(u"V", 3, {5}), EFI_SUCCESS);
  // The number picks a single call, counted from this line on: the first GetVariable succeeds, the
  // second fails and the third succeeds again.
  firmware.FailOn(Service::GetVariable, 2);
  std::uint8_t value = 0;
  UINTN size = 1;
  UINT32 attributes = 0;
  EXPECT_EQ(runtime()->GetVariable(u"V", &kVendor, &attributes, &size, &value), EFI_SUCCESS);
  // Cleared so that a failing call that wrote its outputs would show: the value would be 5 and the
  // attributes 3 instead of 0.
  value = 0;
  size = 1;
  attributes = 0;
  EXPECT_EQ(runtime()->GetVariable(u"V", &kVendor, &attributes, &size, &value), EFI_DEVICE_ERROR);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(attributes, 0u);
  EXPECT_EQ(runtime()->GetVariable(u"V", &kVendor, &attributes, &size, &value), EFI_SUCCESS);
  // The failed call is counted along with the two that succeeded.
  EXPECT_EQ(firmware.CallCount(Service::GetVariable), 3u);

  // Without a number the fault hits each call to the service, until ClearFaults.
  firmware.FailOn(Service::SetVariable);
  EXPECT_EQ(Set(u"V", 3, {6}), EFI_DEVICE_ERROR);
  EXPECT_EQ(Set(u"V", 3, {6}), EFI_DEVICE_ERROR);
  firmware.ClearFaults();
  EXPECT_EQ(Get(u"V"), Bytes{5});
}

TEST_F(FirmwareTest, InjectedFailuresReturnTheServicesOwnError) {
  // Both protocols are present, so the lookups below would succeed by themselves; EFI_NOT_FOUND
  // can only come from the injected faults.
  firmware.InstallNvmePassThru();
  firmware.InstallVariableLock();
  // Relies on the Service values running from 0 to ServiceCount - 1, so a newly added service is
  // made to fail here as well.
  for (std::size_t index = 0; index < host::ServiceCount; ++index) firmware.FailOn(static_cast<Service>(index));
  void* pointer = nullptr;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  EXPECT_EQ(boot()->AllocatePool(EfiBootServicesData, 8, &pointer), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(boot()->LocateHandleBuffer(ByProtocol, &NvmExpressPassThruProtocolGuid, nullptr, &count, &handles),
            EFI_NOT_FOUND);
  EXPECT_EQ(boot()->LocateProtocol(&VariableLockProtocolGuid, nullptr, &pointer), EFI_NOT_FOUND);
  EXPECT_EQ(boot()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, nullptr, &pointer), EFI_DEVICE_ERROR);
  // This address was never allocated, so a working FreePool would count a bad free. The fault is
  // applied before that check, which leaves BadFrees at 0 and also lets TearDown pass.
  EXPECT_EQ(boot()->FreePool(&count), EFI_DEVICE_ERROR);
  EXPECT_EQ(firmware.BadFrees(), 0u) << "a failed call does nothing";
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(handles, nullptr);
}

TEST_F(FirmwareTest, TraceShowsTheSizePassedAndTheAttributesReturned) {
  // Recording is switched on before the first call, so that the log holds exactly the three calls
  // made here.
  firmware.RecordCalls(true);
  ASSERT_EQ(Set(u"V", 7, {1, 2}), EFI_SUCCESS);
  // One byte is too little for the two bytes stored, so the first read fails and the second, with
  // room for 8, succeeds.
  std::uint8_t buffer[1];
  UINTN size = sizeof buffer;
  UINT32 attributes = 0;
  runtime()->GetVariable(u"V", &kVendor, &attributes, &size, buffer);
  // Set again because the failed call replaced size with the 2 bytes it needs.
  size = 8;
  std::uint8_t larger[8];
  runtime()->GetVariable(u"V", &kVendor, &attributes, &size, larger);
  const auto& calls = firmware.Calls();
  ASSERT_EQ(calls.size(), 3u);
  const std::string name = "V-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9";
  EXPECT_EQ(calls[0].arguments, name + " attrs=0x7 size=2");
  // The size is the 1 passed in, not the 2 handed back, and a failed read shows no attributes. In
  // the next line the size is likewise the 8 passed in, though the variable holds 2 bytes, and the
  // attributes are the 7 that the call returned.
  EXPECT_EQ(calls[1].arguments, name + " attrs=0x0 size=1");
  EXPECT_EQ(calls[2].arguments, name + " attrs=0x7 size=8");
  EXPECT_EQ(host::TraceLine(calls[1]), "call GetVariable(" + name + " attrs=0x0 size=1) -> Buffer Too Small");
  EXPECT_EQ(host::TraceLine(calls[2]), "call GetVariable(" + name + " attrs=0x7 size=8) -> Success");
}

// The variable store's files.

class StoreDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/store-test-XXXXXX";
    directory = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  void WriteFile(const std::string& name, const Bytes& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // file is complete when the caller reads the directory.
    std::ofstream(directory + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A file that does not exist reads as empty, so this alone does not show that a file is there;
  // Files() does.
  Bytes ReadFile(const std::string& name) {
    std::ifstream file(directory + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      names.push_back(entry.path().filename());
    }
    // A directory iterator gives entries in no fixed order, so the names are sorted to be compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string directory;
};

const std::string kSetupFile = "Setup-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9";

TEST_F(StoreDirectory, ReadsTheEfivarfsLayout) {
  // The file starts with the attributes as four bytes, lowest first, and the rest is data: 07 00
  // 00 00 AB CD gives attributes 7 and the data AB CD.
  WriteFile(kSetupFile, {0x07, 0, 0, 0, 0xAB, 0xCD});
  WriteFile("K\xC3\xA9y-01234567-89ab-cdef-0123-456789abcdef", {0x03, 0, 0, 0, 1});
  host::VariableStore store;
  std::string error;
  ASSERT_TRUE(host::ReadStoreDirectory(directory, &store, &error)) << error;
  ASSERT_EQ(store.Size(), 2u);
  const host::Variable* setup = store.Find(u"Setup", kVendor);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->attributes, 7u);
  EXPECT_EQ(setup->data, (Bytes{0xAB, 0xCD}));
  EFI_GUID guid;
  ASSERT_TRUE(host::GuidFromText("01234567-89ab-cdef-0123-456789abcdef", &guid));
  // The fields must have the numeric values that the text shows: "01234567" becomes Data1
  // 0x01234567, whatever the byte order in memory. Data4 is taken byte by byte, so its last byte
  // is the final "ef".
  EXPECT_EQ(guid.Data1, 0x01234567u);
  EXPECT_EQ(guid.Data2, 0x89ABu);
  EXPECT_EQ(guid.Data4[7], 0xEFu);
  EXPECT_NE(store.Find(u"K\u00E9y", guid), nullptr) << "names are UTF-8 on disk, UCS-2 in the firmware";
}

struct BadEntry {
  const char* name;
  // The value "subdirectory" is a marker that makes the test create a directory; other values are
  // used as the file name.
  std::string file_name;
  Bytes content;
  const char* message_part;
};

class BadStoreEntry : public StoreDirectory, public ::testing::WithParamInterface<BadEntry> {};

TEST_P(BadStoreEntry, IsRefusedWithItsNameAndLeavesTheStoreAlone) {
  // A valid file stands beside the bad one. If reading stored entries as it went, "Setup" could
  // end up in the store and its size would be 2 instead of 1.
  WriteFile(kSetupFile, {0x07, 0, 0, 0, 1});
  if (GetParam().file_name == "subdirectory") {
    // The directory's name is a valid NAME-GUID, so its being a directory is the only thing wrong
    // with it.
    std::filesystem::create_directory(directory + "/Dir-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9");
  } else {
    WriteFile(GetParam().file_name, GetParam().content);
  }
  host::VariableStore store;
  host::Variable kept{u"Kept", kVendor, 3, {1}};
  store.Put(kept);
  std::string error;
  EXPECT_FALSE(host::ReadStoreDirectory(directory, &store, &error));
  EXPECT_NE(error.find(GetParam().message_part), std::string::npos) << error;
  EXPECT_EQ(store.Size(), 1u);
  EXPECT_NE(store.Find(u"Kept", kVendor), nullptr);
}

// Each row breaks one rule. Three bytes are one short of the attributes. The GUID without dashes
// is padded with "xxxx" to 36 characters, the length of a proper one, so a check of the length
// alone would let it through. The byte 0xFF does not occur in UTF-8. Upper-case hex digits are
// refused as well.
INSTANTIATE_TEST_SUITE_P(
    Store, BadStoreEntry,
    ::testing::Values(
        BadEntry{"ShorterThanAttributes", "Short-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9", {7, 0, 0}, "shorter"},
        BadEntry{"NoGuid", "Setup", {7, 0, 0, 0, 1}, "NAME-GUID"},
        BadEntry{"NoName", "-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9", {7, 0, 0, 0, 1}, "NAME-GUID"},
        BadEntry{"UpperCaseGuid", "Boot-EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", {7, 0, 0, 0, 1}, "NAME-GUID"},
        BadEntry{"GuidWithoutDashes", "Boot-ec87d643eba44bb5a1e53f3e36b20da9xxxx", {7, 0, 0, 0, 1}, "NAME-GUID"},
        BadEntry{"NameNotUtf8", "\xFF-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9", {7, 0, 0, 0, 1}, "NAME-GUID"},
        BadEntry{"Subdirectory", "subdirectory", {}, "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreDirectory, AttributesWithoutDataAreAnEmptyVariable) {
  // Four bytes are the shortest valid file. Unlike SetVariable, where size 0 deletes, reading a
  // file without data keeps the variable, with empty data.
  WriteFile("Empty-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9", {7, 0, 0, 0});
  host::VariableStore store;
  std::string error;
  ASSERT_TRUE(host::ReadStoreDirectory(directory, &store, &error)) << error;
  const host::Variable* empty = store.Find(u"Empty", kVendor);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->attributes, 7u);
  EXPECT_TRUE(empty->data.empty());
}

TEST_F(StoreDirectory, MissingDirectoryIsAnError) {
  host::VariableStore store;
  std::string error;
  EXPECT_FALSE(host::ReadStoreDirectory(directory + "/absent", &store, &error));
  EXPECT_NE(error.find("absent"), std::string::npos);
}

TEST_F(StoreDirectory, WriteBackReplacesChangedFilesAndRemovesDeletedOnes) {
  const std::string gone = "Gone-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9";
  const std::string same = "Same-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9";
  WriteFile(kSetupFile, {0x07, 0, 0, 0, 1});
  WriteFile(gone, {0x03, 0, 0, 0, 1});
  // Left as it is in the store, to show that writing back also keeps the files of unchanged
  // variables.
  WriteFile(same, {0x03, 0, 0, 0, 9});
  host::VariableStore store;
  std::string error;
  ASSERT_TRUE(host::ReadStoreDirectory(directory, &store, &error)) << error;
  // The three edits cover the remaining cases: a file to remove, one to replace and one to create.
  store.Erase(u"Gone", kVendor);
  store.Put(host::Variable{u"Setup", kVendor, 7, {0, 2}});
  store.Put(host::Variable{u"New", kVendor, 0x3, {0x61}});
  const host::StoreWriteResult written = host::WriteStoreDirectory(directory, store);
  ASSERT_TRUE(written.written) << written.error;

  const std::string created = "New-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9";
  // Listed in the order that Files() sorts them: "New", "Same", "Setup". "Gone" must be missing.
  EXPECT_EQ(Files(), (std::vector<std::string>{created, same, kSetupFile})) << "no temporary file is left";
  EXPECT_EQ(ReadFile(kSetupFile), (Bytes{0x07, 0, 0, 0, 0, 2}));
  EXPECT_EQ(ReadFile(created), (Bytes{0x03, 0, 0, 0, 0x61}));

  // Reading the directory into a second store shows that the written files carry the names, GUIDs,
  // attributes and data of the first.
  host::VariableStore again;
  ASSERT_TRUE(host::ReadStoreDirectory(directory, &again, &error)) << error;
  EXPECT_TRUE(again == store);
}

TEST_F(StoreDirectory, NamesRoundTripThroughUtf8) {
  // Covers the UTF-8 lengths that UCS-2 needs: one byte for A and z, two for U+00E9, three for
  // U+4E2D and U+FFFD. U+FFFD is also the usual replacement for undecodable input, but here it is
  // an ordinary character that must survive.
  const std::u16string name = u"A\u00E9\u4E2D\uFFFDz";
  std::u16string back;
  ASSERT_TRUE(host::Ucs2FromUtf8(host::Utf8FromUcs2(name), &back));
  EXPECT_EQ(back, name);
  // Each refused string breaks another rule: C0 80 spells U+0000 in two bytes where one would do,
  // F0 9F 98 80 is U+1F600 and does not fit in 16 bits, and E4 B8 lacks its third byte. ED A0 80
  // and ED BF BF would be U+D800 and U+DFFF, the two ends of the surrogate range.
  EXPECT_FALSE(host::Ucs2FromUtf8("\xC0\x80", &back)) << "overlong form";
  EXPECT_FALSE(host::Ucs2FromUtf8("\xF0\x9F\x98\x80", &back)) << "outside UCS-2";
  EXPECT_FALSE(host::Ucs2FromUtf8("\xE4\xB8", &back)) << "cut off";
  EXPECT_FALSE(host::Ucs2FromUtf8("\xED\xA0\x80", &back)) << "an encoded high surrogate";
  EXPECT_FALSE(host::Ucs2FromUtf8("A\xED\xBF\xBF", &back)) << "an encoded low surrogate";
}

// A surrogate unit has no UTF-8 form, so no file name: a store holding such a
// name is refused whole rather than written under a name that reads back as
// another variable.
TEST_F(StoreDirectory, NameWithSurrogateIsRefusedBeforeAnyWrite) {
  host::VariableStore store;
  host::Variable plain;
  plain.name = u"Plain";
  plain.attributes = EFI_VARIABLE_NON_VOLATILE;
  plain.data = {1};
  // This variable could be written by itself. The directory must still be empty afterwards, which
  // shows that the names are checked before the first file is created.
  store.Put(plain);
  host::Variable odd = plain;
  odd.name = u"Odd\xD800";
  store.Put(odd);
  const host::StoreWriteResult result = host::WriteStoreDirectory(directory, store);
  EXPECT_FALSE(result.written);
  EXPECT_NE(result.error.find("surrogate"), std::string::npos) << result.error;
  std::string error;
  host::VariableStore written;
  ASSERT_TRUE(host::ReadStoreDirectory(directory, &written, &error)) << error;
  EXPECT_EQ(written.Size(), 0u);
}

}  // namespace
