// The driver's behaviour as one table of boots: the store before, the
// platform, the injected faults, and then what the entry point returned,
// whether it left a notification and how often that ran, the store after,
// the SetVariable calls made and the locks granted. Shared by the scenario
// test and the firmware fault sweep.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver/nvme_presence.h"
#include "host/boot.h"
#include "host/firmware.h"
#include "host/variable_store.h"

namespace driver_scenarios {

using host::Service;
using host::Variable;
using Bytes = std::vector<std::uint8_t>;

// Builders make the variables a row starts from and ends with, while string constants spell the
// SetVariable calls it expects, so a payload exists both as bytes and as text and the two must
// change together. Each kScenarios row joins a store, a platform and faults with the expected
// results. AllRuns pairs every row with both driver kinds through pointers into the table, and
// RunName and PrintTo turn a pair into a test name and a failure message.
constexpr UINT32 kSetupAttributes = 7;

inline Variable SetupWith(std::uint8_t option, UINT32 attributes = kSetupAttributes,
                          std::size_t size = SetupVariableSize) {
  Variable setup{SetupVariableName, SetupVariableGuid, attributes, Bytes(size, 0)};
  // The option sits at offset 1738, as the expected size 1739 for a Setup of offset + 1 bytes
  // shows. A Setup of exactly 1738 bytes ends at index 1737, so the option is dropped here;
  // writing it would land past the end of the vector.
  if (size > PresenceRequestOptionOffset) setup.data[PresenceRequestOptionOffset] = option;
  return setup;
}

// A Setup whose every byte differs from its neighbours, so that a rewrite
// that disturbs any byte besides the option shows.
inline Variable PatternedSetup(std::uint8_t option) {
  Variable setup = SetupWith(option);
  for (std::size_t index = 0; index < setup.data.size(); ++index) {
    // Steps of 7 modulo 256 keep adjacent bytes apart: indexes 0, 1 and 2 give 3, 10 and 17, and
    // index 37 wraps from 262 to 6. The option keeps the value the caller chose, so
    // PatternedSetup(0) can serve as the expected result for PatternedSetup(0x5A).
    if (index != PresenceRequestOptionOffset) setup.data[index] = static_cast<std::uint8_t>(index * 7 + 3);
  }
  return setup;
}

inline Variable NvmeRecord(std::uint8_t value, UINT32 attributes = 3) {
  return Variable{NvmePresenceVariableName, SetupVariableGuid, attributes, Bytes{value}};
}

// Called without data it gives the request the driver is expected to write, otherwise one that was
// in the store beforehand, such as 40 bytes of 0xEE. An empty vector selects the default, so this
// helper cannot make a request without data.
inline Variable PresenceRequest(Bytes data = {}, UINT32 attributes = 7) {
  if (data.empty()) {
    // These 24 bytes, 0x61 and then zeros, are the payload that kSetRequest and the rows with
    // attributes 3 spell out as 48 hexadecimal digits; a change to one must reach the others, or
    // the expected store and the expected calls disagree.
    data.assign(24, 0);
    data[0] = 0x61;
  }
  return Variable{PresenceRequestVariableName, PresenceRequestVariableGuid, attributes, data};
}

// Makes a service fail, with calls counted per service from 1. In a boot without Setup,
// {GetVariable, 2} hits the read of the record: the first GetVariable asks for Setup and finds
// nothing, and the LocateHandleBuffer call between the two does not advance the count.
struct Fault {
  Service service;
  unsigned call;  // 0: every call
};

// Rows fill this by position: a new field in the middle shifts the values of every row, while one
// added at the end with a default leaves them valid.
struct Scenario {
  // Ends up in the GoogleTest name through RunName, so it must be unique in the table and hold
  // only letters, digits and underscores.
  const char* name;
  std::vector<Variable> store_before;
  host::BootPlan plan;
  std::vector<Fault> faults;
  // A failed variable write, lock or handle call still gives EFI_SUCCESS; the table expects an
  // error only where CreateEvent or RegisterProtocolNotify fails.
  EFI_STATUS entry_status;
  // Describes the moment the entry point returns, not the end of the boot: the first row expects
  // true although its last call closes the event.
  bool notification_registered;
  // Can be lower than the number of later controllers, because the driver closes its event at the
  // end of a run: Platform(0, 3) runs it once, but with CloseEvent failing Platform(0, 2) runs it
  // twice.
  unsigned notifications_run;
  std::vector<Variable> store_after;
  // "NAME attrs=0xA size=S", with " data=HEX" for data of up to 24 bytes.
  std::vector<std::string> set_variable_calls;
  // Holds granted locks, not requested ones: a failing RequestLock leaves it empty, while a
  // failing record write still leaves the record's name here.
  std::vector<std::u16string> locked;
  std::size_t pool_blocks_left = 0;
  // When not empty, the services the driver called, in order.
  std::vector<Service> calls = {};
};

// The full-size Setup once the driver has cleared the option. Like the strings below, it is copied
// into kScenarios during dynamic initialization, which follows the order of definition here, so it
// has to stay above the table.
inline const Variable kSetupCleared = SetupWith(0);
inline const std::string kSetSetup = "Setup attrs=0x7 size=3382";
inline const std::string kSetRequest =
    "QEBTCGPPIVAR attrs=0x7 size=24 data=610000000000000000000000000000000000000000000000";
// Attributes 3 are the ones a newly created record gets. Rows whose record already has 7 spell out
// their own string, because the driver keeps existing attributes.
inline const std::string kSetNvme0 = "TcgNvmeVar attrs=0x3 size=1 data=00";
inline const std::string kSetNvme1 = "TcgNvmeVar attrs=0x3 size=1 data=01";

// at_load is how many controllers exist when the entry point runs, later how many are installed
// one by one afterwards. Platform(1, 2, false) has one at load, two later and no lock protocol.
inline host::BootPlan Platform(unsigned at_load, unsigned later, bool lock_protocol = true) {
  return host::BootPlan{at_load, later, lock_protocol};
}

// The first row traces a whole boot. The entry point reads Setup, writes it back with the option
// cleared, stores the request, finds no controller, creates the record as 0 and registers for
// notification. When the controller arrives, the callback enumerates again, rewrites the record to
// 1, locks it, frees the handle buffer and closes the event. Fields left out at the end of a row
// take their defaults, so a row without calls leaves the service order open.
inline const Scenario kScenarios[] = {
    // The typical boot: the option is set, no controller at load, one later.
    {"OptionSetControllerArrivesLater",
     {SetupWith(1)},
     Platform(0, 1),
     {},
     EFI_SUCCESS,
     true,
     1,
     {kSetupCleared, PresenceRequest(), NvmeRecord(1)},
     {kSetSetup, kSetRequest, kSetNvme0, kSetNvme1},
     {NvmePresenceVariableName},
     0,
     {Service::GetVariable, Service::SetVariable, Service::SetVariable, Service::LocateHandleBuffer,
      Service::GetVariable, Service::SetVariable, Service::CreateEvent, Service::RegisterProtocolNotify,
      Service::LocateHandleBuffer, Service::HandleProtocol, Service::GetVariable, Service::SetVariable,
      Service::LocateProtocol, Service::RequestLock, Service::FreePool, Service::CloseEvent}},

    // The Setup option.
    {"OptionClearWritesNothingForTheRequest",
     {SetupWith(0), NvmeRecord(0)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {kSetupCleared, NvmeRecord(1)},
     {kSetNvme1},
     {NvmePresenceVariableName}},
    {"OptionAnyNonZeroValueClearsOnlyThatByte",
     {PatternedSetup(0x5A), NvmeRecord(1)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {PatternedSetup(0), PresenceRequest(), NvmeRecord(1)},
     {kSetSetup, kSetRequest, kSetNvme1},
     {NvmePresenceVariableName}},
    {"SetupKeepsItsOwnAttributes",
     {SetupWith(1, 3), NvmeRecord(1)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {SetupWith(0, 3), PresenceRequest(), NvmeRecord(1)},
     {"Setup attrs=0x3 size=3382", kSetRequest, kSetNvme1},
     {NvmePresenceVariableName}},
    {"SetupMissingWritesNoRequest",
     {NvmeRecord(1)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {NvmeRecord(1)},
     {kSetNvme1},
     {NvmePresenceVariableName}},
    {"SetupLargerThanTheBufferIsNotRead",
     {SetupWith(1, 7, SetupVariableSize + 1), NvmeRecord(1)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {SetupWith(1, 7, SetupVariableSize + 1), NvmeRecord(1)},
     {kSetNvme1},
     {NvmePresenceVariableName}},
    {"SetupEndingAtTheOptionOffsetIsLeftAlone",
     {SetupWith(0, 7, PresenceRequestOptionOffset), NvmeRecord(1)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {SetupWith(0, 7, PresenceRequestOptionOffset), NvmeRecord(1)},
     {kSetNvme1},
     {NvmePresenceVariableName}},
    {"SetupEndingJustAfterTheOptionIsRewrittenAtItsSize",
     {SetupWith(1, 7, PresenceRequestOptionOffset + 1), NvmeRecord(1)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {SetupWith(0, 7, PresenceRequestOptionOffset + 1), PresenceRequest(), NvmeRecord(1)},
     {"Setup attrs=0x7 size=1739", kSetRequest, kSetNvme1},
     {NvmePresenceVariableName}},
    {"ExistingRequestIsReplacedWhole",
     {SetupWith(1), PresenceRequest(Bytes(40, 0xEE)), NvmeRecord(1)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {kSetupCleared, PresenceRequest(), NvmeRecord(1)},
     {kSetSetup, kSetRequest, kSetNvme1},
     {NvmePresenceVariableName}},
    // A request that exists with other attributes is refused at attributes
    // 7 after the option was cleared; it is written again with its own, so
    // the request is not lost. A larger one is read whole from pool.
    {"ExistingRequestWithOtherAttributesKeepsThem",
     {SetupWith(1), PresenceRequest(Bytes(24, 0xEE), 3), NvmeRecord(1)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {kSetupCleared, PresenceRequest({}, 3), NvmeRecord(1)},
     {kSetSetup, kSetRequest, "QEBTCGPPIVAR attrs=0x3 size=24 data=610000000000000000000000000000000000000000000000",
      kSetNvme1},
     {NvmePresenceVariableName},
     0,
     {Service::GetVariable, Service::SetVariable, Service::SetVariable, Service::GetVariable, Service::SetVariable,
      Service::LocateHandleBuffer, Service::HandleProtocol, Service::GetVariable, Service::SetVariable,
      Service::LocateProtocol, Service::RequestLock, Service::FreePool}},
    {"LargerRequestWithOtherAttributesKeepsThem",
     {SetupWith(1), PresenceRequest(Bytes(40, 0xEE), 3), NvmeRecord(1)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {kSetupCleared, PresenceRequest({}, 3), NvmeRecord(1)},
     {kSetSetup, kSetRequest, "QEBTCGPPIVAR attrs=0x3 size=24 data=610000000000000000000000000000000000000000000000",
      kSetNvme1},
     {NvmePresenceVariableName}},
    {"FailedSetupWriteStillStoresTheRequest",
     {SetupWith(1), NvmeRecord(1)},
     Platform(1, 0),
     {{Service::SetVariable, 1}},
     EFI_SUCCESS,
     false,
     0,
     {SetupWith(1), PresenceRequest(), NvmeRecord(1)},
     {kSetSetup, kSetRequest, kSetNvme1},
     {NvmePresenceVariableName}},
    {"UnreadableSetupWritesNeither",
     {SetupWith(1), NvmeRecord(1)},
     Platform(1, 0),
     {{Service::GetVariable, 1}},
     EFI_SUCCESS,
     false,
     0,
     {SetupWith(1), NvmeRecord(1)},
     {kSetNvme1},
     {NvmePresenceVariableName}},

    // The record when no controller exists.
    {"NoControllerCreatesTheRecordAsZero",
     {},
     Platform(0, 0),
     {},
     EFI_SUCCESS,
     true,
     0,
     {NvmeRecord(0)},
     {kSetNvme0},
     {}},
    {"NoControllerAndZeroRecordWritesNothing",
     {NvmeRecord(0)},
     Platform(0, 0),
     {},
     EFI_SUCCESS,
     true,
     0,
     {NvmeRecord(0)},
     {},
     {}},
    {"NoControllerResetsAOneToZero",
     {NvmeRecord(1)},
     Platform(0, 0),
     {},
     EFI_SUCCESS,
     true,
     0,
     {NvmeRecord(0)},
     {kSetNvme0},
     {}},
    // The reset keeps the record's attributes: with 3 the firmware would
    // refuse the rewrite and leave a stale 1.
    {"NoControllerResetKeepsTheRecordsAttributes",
     {NvmeRecord(1, 7)},
     Platform(0, 0),
     {},
     EFI_SUCCESS,
     true,
     0,
     {NvmeRecord(0, 7)},
     {"TcgNvmeVar attrs=0x7 size=1 data=00"},
     {}},
    {"NoControllerAndUnreadableRecordWritesNothing",
     {NvmeRecord(1)},
     Platform(0, 0),
     {{Service::GetVariable, 2}},
     EFI_SUCCESS,
     true,
     0,
     {NvmeRecord(1)},
     {},
     {}},
    {"HandleEnumerationFailureCountsAsNoController",
     {NvmeRecord(1)},
     Platform(1, 1),
     {{Service::LocateHandleBuffer, 0}},
     EFI_SUCCESS,
     true,
     1,
     {NvmeRecord(0)},
     {kSetNvme0},
     {}},

    // The record when controllers exist.
    {"ControllerAtLoadRecordsOneAndLocks",
     {NvmeRecord(0)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {NvmeRecord(1)},
     {kSetNvme1},
     {NvmePresenceVariableName}},
    {"ControllerAtLoadKeepsTheRecordsAttributes",
     {NvmeRecord(0, 7)},
     Platform(2, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {NvmeRecord(1, 7)},
     {"TcgNvmeVar attrs=0x7 size=1 data=01"},
     {NvmePresenceVariableName}},
    // The record is created only on a boot that starts without controllers.
    {"ControllerAtLoadWithoutRecordCreatesNothing", {}, Platform(1, 1), {}, EFI_SUCCESS, true, 1, {}, {}, {}},
    // A record or Setup without data reads back as success with size 0.
    {"NoControllerAndEmptyRecordWritesNothing",
     {Variable{NvmePresenceVariableName, SetupVariableGuid, 3, {}}},
     Platform(0, 0),
     {},
     EFI_SUCCESS,
     true,
     0,
     {Variable{NvmePresenceVariableName, SetupVariableGuid, 3, {}}},
     {},
     {}},
    // The record is one byte: an empty one is rewritten at size 1, not at
    // the size it has (size 0 would delete it).
    {"ControllerAtLoadRewritesAnEmptyRecordAsOneByte",
     {Variable{NvmePresenceVariableName, SetupVariableGuid, 3, {}}},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {NvmeRecord(1)},
     {kSetNvme1},
     {NvmePresenceVariableName}},
    {"EmptySetupIsLeftAlone",
     {Variable{SetupVariableName, SetupVariableGuid, 7, {}}, NvmeRecord(1)},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     false,
     0,
     {Variable{SetupVariableName, SetupVariableGuid, 7, {}}, NvmeRecord(1)},
     {kSetNvme1},
     {NvmePresenceVariableName}},
    {"RecordLargerThanOneByteIsNotTouched",
     {Variable{NvmePresenceVariableName, SetupVariableGuid, 3, {1, 1}}},
     Platform(1, 0),
     {},
     EFI_SUCCESS,
     true,
     0,
     {Variable{NvmePresenceVariableName, SetupVariableGuid, 3, {1, 1}}},
     {},
     {}},
    {"HandleProtocolFailingEverywhereRecordsZeroAndLocks",
     {NvmeRecord(1)},
     Platform(2, 0),
     {{Service::HandleProtocol, 0}},
     EFI_SUCCESS,
     false,
     0,
     {NvmeRecord(0)},
     {kSetNvme0},
     {NvmePresenceVariableName}},
    {"HandleProtocolFailingOnTheFirstHandleFindsTheSecond",
     {NvmeRecord(0)},
     Platform(2, 0),
     {{Service::HandleProtocol, 1}},
     EFI_SUCCESS,
     false,
     0,
     {NvmeRecord(1)},
     {kSetNvme1},
     {NvmePresenceVariableName}},
    {"FailedRecordWriteStillRequestsTheLock",
     {NvmeRecord(0)},
     Platform(1, 0),
     {{Service::SetVariable, 0}},
     EFI_SUCCESS,
     false,
     0,
     {NvmeRecord(0)},
     {kSetNvme1},
     {NvmePresenceVariableName}},
    {"FailedLockRequestIsNotReported",
     {NvmeRecord(0)},
     Platform(1, 0),
     {{Service::RequestLock, 0}},
     EFI_SUCCESS,
     false,
     0,
     {NvmeRecord(1)},
     {kSetNvme1},
     {}},
    {"FailedHandleBufferFreeLeavesTheBlock",
     {NvmeRecord(0)},
     Platform(1, 0),
     {{Service::FreePool, 0}},
     EFI_SUCCESS,
     false,
     0,
     {NvmeRecord(1)},
     {kSetNvme1},
     {NvmePresenceVariableName},
     1},

    // Deferred detection.
    {"ControllerAtLoadSeesNoLaterInstallation",
     {NvmeRecord(0)},
     Platform(1, 2),
     {},
     EFI_SUCCESS,
     false,
     0,
     {NvmeRecord(1)},
     {kSetNvme1},
     {NvmePresenceVariableName}},
    {"OnlyTheFirstLaterInstallationIsSeen",
     {NvmeRecord(1)},
     Platform(0, 3),
     {},
     EFI_SUCCESS,
     true,
     1,
     {NvmeRecord(1)},
     {kSetNvme0, kSetNvme1},
     {NvmePresenceVariableName}},
    {"MissingLockProtocolDefersARecheck",
     {NvmeRecord(0)},
     Platform(1, 0, false),
     {},
     EFI_SUCCESS,
     true,
     0,
     {NvmeRecord(1)},
     {kSetNvme1},
     {}},
    {"MissingLockProtocolRechecksOnTheNextController",
     {NvmeRecord(0)},
     Platform(1, 2, false),
     {},
     EFI_SUCCESS,
     true,
     1,
     {NvmeRecord(1)},
     {kSetNvme1, kSetNvme1},
     {}},
    {"FailedLockLookupDefersARecheck",
     {NvmeRecord(0)},
     Platform(1, 1),
     {{Service::LocateProtocol, 1}},
     EFI_SUCCESS,
     true,
     1,
     {NvmeRecord(1)},
     {kSetNvme1, kSetNvme1},
     {NvmePresenceVariableName}},
    {"CreateEventFailureUnloadsWithoutRegistering",
     {},
     Platform(0, 1),
     {{Service::CreateEvent, 0}},
     EFI_DEVICE_ERROR,
     false,
     0,
     {NvmeRecord(0)},
     {kSetNvme0},
     {},
     0,
     {Service::GetVariable, Service::LocateHandleBuffer, Service::GetVariable, Service::SetVariable,
      Service::CreateEvent}},
    {"RegistrationFailureUnloadsAndNothingRuns",
     {},
     Platform(0, 1),
     {{Service::RegisterProtocolNotify, 0}},
     EFI_DEVICE_ERROR,
     false,
     0,
     {NvmeRecord(0)},
     {kSetNvme0},
     {}},
    {"FailedCloseLeavesTheNotificationArmed",
     {NvmeRecord(0)},
     Platform(0, 2),
     {{Service::CloseEvent, 0}},
     EFI_SUCCESS,
     true,
     2,
     {NvmeRecord(1)},
     {kSetNvme1, kSetNvme1},
     {NvmePresenceVariableName}},
};

// Every scenario runs twice: against the driver linked into the test and
// against the image loaded by the PE loader.
enum class DriverKind { Linked, Image };

// The pointer refers to a row of kScenarios, which lives as long as the program, so copies of a
// Run stay valid. It must not be null, since PrintTo and RunName follow it unchecked.
struct Run {
  DriverKind kind;
  const Scenario* scenario;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Run;
// without it a failing parameter prints as raw bytes.
inline void PrintTo(const Run& run, std::ostream* stream) {
  *stream << (run.kind == DriverKind::Linked ? "linked driver, " : "image, ") << run.scenario->name;
}

// The prefix keeps the names unique, as each row appears once per driver kind:
// Linked_EmptySetupIsLeftAlone and Image_EmptySetupIsLeftAlone.
inline std::string RunName(const ::testing::TestParamInfo<Run>& info) {
  return std::string(info.param.kind == DriverKind::Linked ? "Linked_" : "Image_") + info.param.scenario->name;
}

inline std::vector<Run> AllRuns() {
  std::vector<Run> runs;
  for (DriverKind kind : {DriverKind::Linked, DriverKind::Image}) {
    // Iterating by reference matters: &scenario must be the address of the table row, not of a
    // loop copy that is gone by the time the test runs.
    for (const Scenario& scenario : kScenarios) runs.push_back(Run{kind, &scenario});
  }
  return runs;
}

}  // namespace driver_scenarios
