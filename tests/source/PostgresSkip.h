#pragma once

#include "OdbcFixture.h"

#include <gtest/gtest.h>

// PostgreSQL tests run on the cluster of scripts/pg-cluster (scripts/test starts it); without its
// variables they are skipped, never failed.
#define KORVEX_REQUIRE_POSTGRES()                                                                                      \
    do {                                                                                                               \
        if (!korvex::odbctest::PostgresServer::fromEnvironment()) {                                                    \
            GTEST_SKIP() << "no PostgreSQL test cluster: eval \"$(scripts/pg-cluster start DIR)\" first";              \
        }                                                                                                              \
    } while (false)
