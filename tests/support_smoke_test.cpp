#include "tests/support/devpath_support.h"
#include "tests/support/pool_fixture.h"
