/*
 * Calls useUtf8Locale before GoogleTest starts, then runs all registered tests.
 */
#include "OdbcFixture.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    korvex::odbctest::useUtf8Locale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
