/*
 * Passes whenever it runs, showing only that the test program builds.
 */
#include <gtest/gtest.h>
TEST(ModulePlaceholder, Builds) { SUCCEED(); }
