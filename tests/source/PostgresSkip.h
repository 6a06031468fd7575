#pragma once

#include "OdbcFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

// PostgreSQL tests run on the cluster of scripts/pg-cluster (scripts/test starts it). Without its
// variables they are skipped when run by hand, and fail under scripts/test (KORVEX_REQUIRE_PG=1), where
// a cluster that did not come up must not pass as a green run.
#define KORVEX_REQUIRE_POSTGRES()                                                                                      \
    do {                                                                                                               \
        if (!korvex::odbctest::PostgresServer::fromEnvironment()) {                                                    \
            if (std::getenv("KORVEX_REQUIRE_PG") != nullptr) {                                                         \
                FAIL() << "no PostgreSQL test cluster, and scripts/test requires one";                                 \
            }                                                                                                          \
            GTEST_SKIP() << "no PostgreSQL test cluster: eval \"$(scripts/pg-cluster start DIR)\" first";              \
        }                                                                                                              \
    } while (false)
