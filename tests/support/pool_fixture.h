// A fixture for tests of library code: a firmware stand-in is current for the
// whole test, and the test fails if it leaves a pool block behind or frees
// something that is not a live block.
#pragma once

#include <gtest/gtest.h>

#include "host/firmware.h"

class PoolTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(firmware.LiveBlocks(), 0u) << firmware.LeakReport();
    EXPECT_EQ(firmware.BadFrees(), 0u) << firmware.LeakReport();
  }

  host::Firmware firmware;
};
