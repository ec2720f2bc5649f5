// The driver's behaviour as one table of boots (tests/support/driver_scenarios.h).
//
// Every row runs twice: against the driver linked into this test, and
// against the PE32+ image, loaded, relocated and started through its entry
// point with the stand-in's system table. Both must give the same results.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/nvme_presence.h"
#include "host/boot.h"
#include "host/firmware.h"
#include "host/pe_loader.h"
#include "host/text.h"
#include "host/variable_store.h"
#include "tests/support/driver_scenarios.h"

namespace {

using host::Service;
using host::Variable;
using Bytes = std::vector<std::uint8_t>;
using driver_scenarios::AllRuns;
using driver_scenarios::DriverKind;
using driver_scenarios::Fault;
using driver_scenarios::kScenarios;
using driver_scenarios::Run;
using driver_scenarios::RunName;
using driver_scenarios::Scenario;

// Builds the text for failure messages, one line per variable. Each byte goes out as two nibbles
// because std::hex alone drops a leading zero: 0x0A gives "0a", not "a". std::dec is restored
// after each byte so that the next variable's attributes and size print in decimal.
std::string Describe(const std::vector<const Variable*>& variables) {
  std::ostringstream text;
  for (const Variable* variable : variables) {
    text << host::VariableFileName(variable->name, variable->guid) << " attrs=" << variable->attributes
         << " size=" << variable->data.size() << " data=";
    for (std::uint8_t byte : variable->data) text << std::hex << (byte >> 4) << (byte & 0xF) << std::dec;
    text << "\n";
  }
  return text.str();
}

// "NAME attrs=0xA size=S" from the traced arguments "NAME-GUID attrs=0xA size=S".
std::string SetVariableSummary(const host::ServiceCall& call) {
  // A GUID in text form has 36 characters, so the dash plus 37 lands on the space before "attrs".
  // For "V-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9 attrs=0x7 size=2" the dash is at 1 and the tail
  // starts at 38, giving "V attrs=0x7 size=2". The first dash has to be the one before the GUID,
  // so a name may hold no dash of its own.
  const std::size_t dash = call.arguments.find('-');
  std::string summary = call.arguments.substr(0, dash) + call.arguments.substr(dash + 37);
  // Data longer than 24 bytes is left out, so such a call is matched by name, attributes and size;
  // a row's set_variable_calls must be written the same way.
  if (call.data.size() <= 24) summary += " data=" + host::HexFromBytes(call.data);
  return summary;
}

class DriverScenario : public ::testing::TestWithParam<Run> {};

TEST_P(DriverScenario, Boots) {
  const Scenario& scenario = *GetParam().scenario;
  // Declared outside the branch because entry points into the image: it has to stay loaded until
  // RunBoot and the checks are over.
  std::unique_ptr<host::LoadedImage> image;
  EFI_IMAGE_ENTRY_POINT entry = DriverEntry;
  if (GetParam().kind == DriverKind::Image) {
    std::string error;
    image = host::LoadedImage::LoadFile(NVME_IMAGE_PATH, &error);
    ASSERT_NE(image, nullptr) << error;
    entry = image->Entry();
  }

  host::Firmware firmware;
  // The store is filled directly, not through SetVariable, so the row's starting variables do not
  // appear among the driver's calls.
  for (const Variable& variable : scenario.store_before) firmware.Variables().Put(variable);
  for (const Fault& fault : scenario.faults) firmware.FailOn(fault.service, fault.call);

  const host::BootOutcome outcome = host::RunBoot(firmware, entry, scenario.plan);

  EXPECT_EQ(outcome.entry_status, scenario.entry_status) << host::StatusText(outcome.entry_status);
  EXPECT_EQ(outcome.notification_registered, scenario.notification_registered);
  EXPECT_EQ(outcome.notifications_run, scenario.notifications_run);

  // Comparing whole stores also catches a variable that the driver should have left alone.
  host::VariableStore expected;
  for (const Variable& variable : scenario.store_after) expected.Put(variable);
  EXPECT_TRUE(firmware.Variables() == expected) << "store after:\n"
                                                << Describe(firmware.Variables().All()) << "expected:\n"
                                                << Describe(expected.All());

  std::vector<std::string> set_calls;
  std::vector<Service> services;
  for (const host::ServiceCall& call : firmware.Calls()) {
    services.push_back(call.service);
    if (call.service == Service::SetVariable) set_calls.push_back(SetVariableSummary(call));
  }
  EXPECT_EQ(set_calls, scenario.set_variable_calls);
  // An empty list means that the row does not check the call sequence, not that it expects no
  // calls.
  if (!scenario.calls.empty()) {
    EXPECT_EQ(services, scenario.calls);
  }

  // Checks both ways: a listed variable must have a lock request and an unlisted one must not.
  // Rows list names without a GUID, and the loop covers the variables present after the boot.
  for (const Variable* variable : firmware.Variables().All()) {
    const bool expect_locked =
        std::find(scenario.locked.begin(), scenario.locked.end(), variable->name) != scenario.locked.end();
    EXPECT_EQ(firmware.LockRequested(variable->name, variable->guid), expect_locked)
        << host::Utf8FromUcs2(variable->name);
  }

  EXPECT_EQ(firmware.LiveBlocks(), scenario.pool_blocks_left) << firmware.LeakReport();
  EXPECT_EQ(firmware.BadFrees(), 0u) << firmware.LeakReport();
  // A driver left loaded keeps at most its one event; an unloaded one none.
  EXPECT_LE(firmware.OpenEvents(), EFI_ERROR(outcome.entry_status) ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, DriverScenario, ::testing::ValuesIn(AllRuns()), RunName);

}  // namespace
