/*
 * Passes once the error header compiles and the test runs.
 */
#include <gtest/gtest.h>
#include "kelvra/base/error.h"
TEST(Placeholder, Builds) { SUCCEED(); }
