/*
 * Checks that the system's error texts come back starting with a small letter.
 */
#include "kelvra/base/format.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kelvra {
namespace {

TEST(SystemErrorText, StartsLowerCase) {
    EXPECT_EQ(SystemErrorText(ENOENT), "no such file or directory");
    EXPECT_EQ(SystemErrorText(EEXIST), "file exists");
}

}  // namespace
}  // namespace kelvra
