/*
 * Checks listDataSources on an empty sandbox and with sources in both scopes. User sources come
 * first, in the order they were added, then system sources. A name longer than the driver manager
 * accepts is listed whole and does not end the list.
 */
#include "source/DataSources.h"
#include "OdbcFixture.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "source/Connection.h"

#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::source;

TEST(DataSources, NoneConfigured) {
    odbctest::OdbcSandbox sandbox;
    EXPECT_TRUE(listDataSources().empty());
}

TEST(DataSources, UserSourcesFirstAndLongNamesDoNotStopTheList) {
    odbctest::OdbcSandbox sandbox;
    const std::string longName = "Adressen der Niederlassung Köln-Süd 2024"; // over 32 bytes
    sandbox.addUserSource("Vertrieb", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/k.db"}});
    sandbox.addUserSource(longName, {{"Driver", "SQLite3"}, {"Database", "/nonexistent/l.db"}});
    sandbox.addUserSource("Lieferanten", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/f.db"}});
    sandbox.addSystemSource("Zentrale", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/z.db"}});

    EXPECT_EQ(listDataSources(), (std::vector<std::string>{"Vertrieb", longName, "Lieferanten", "Zentrale"}));

    // The driver manager takes no such name: connecting says so instead of listing it cut.
    Connection connection;
    try {
        connection.connect(longName, "", "");
        FAIL() << "connected to a name the driver manager cannot take";
    } catch (const core::Error& error) {
        // The over-long name is refused as an unknown source, with a detail text, rather than
        // being connected under a shortened name.
        EXPECT_EQ(error.number(), core::errors::DataSourceNotFound) << error.detail();
        EXPECT_FALSE(error.detail().empty());
    }
    EXPECT_FALSE(connection.isOpen());
}
