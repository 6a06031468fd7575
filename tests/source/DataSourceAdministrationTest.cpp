/*
 * Exercises the administration of ODBC data sources in a sandbox that has a user and a system
 * odbc.ini. The tests list sources of both scopes with their drivers and writability, and read,
 * add, edit and remove a source. They also compute the key changes that turn one definition into
 * another. Every writing call must check names, keys and values before it writes, so a refused
 * call leaves odbc.ini byte for byte unchanged. A system file this user cannot write makes its
 * sources read-only and turns their edits into FileAccess errors.
 */
#include "source/DataSourceAdministration.h"
#include "OdbcFixture.h"
#include "ReadOnlyFile.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "source/Connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace korvex;
using namespace korvex::source;
namespace fs = std::filesystem;

// The driver manager keeps ini entries for 20 seconds within a process: every test names its sources
// on its own.
namespace {

// Reads the file as raw bytes, so the comparison after the refused calls sees any change, line
// endings included.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True when either scope lists a source of that name.
bool listed(const std::string& name) {
    const std::vector<ListedSource> sources = listSourcesWithDrivers();
    return std::ranges::any_of(sources, [&](const ListedSource& source) { return source.name == name; });
}

// The error `action` throws; a default error (number 0) when it throws none.
template <typename Action>
core::Error errorOf(Action action) {
    try {
        action();
    } catch (const core::Error& error) {
        return error;
    }
    // Since number 0 is no expected error, a call that throws nothing fails every comparison of
    // its number.
    return core::Error(0, "no error");
}

} // namespace

TEST(DataSourceAdministration, ListsBothScopesWithTheirDriversAndTheInstalledDrivers) {
    odbctest::OdbcSandbox sandbox;
    sandbox.addUserSource("ListeBenutzer", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/a.db"}});
    sandbox.addSystemSource("ListeSystem", {{"Driver", "PostgreSQL Unicode"}, {"Database", "b"}});

    // The fourth field is whether the source can be written. User sources come before system ones.
    EXPECT_EQ(listSourcesWithDrivers(),
              (std::vector<ListedSource>{{"ListeBenutzer", "SQLite3", SourceScope::User, true},
                                         {"ListeSystem", "PostgreSQL Unicode", SourceScope::System, true}}));
    EXPECT_EQ(installedDrivers(), (std::vector<std::string>{"SQLite3", "PostgreSQL Unicode", "PostgreSQL ANSI"}));
    // The driver is held apart from the keys, so Driver does not show up in the key list.
    EXPECT_EQ(readDataSource("ListeSystem", SourceScope::System),
              (SourceDefinition{"ListeSystem", "PostgreSQL Unicode", {{"Database", "b"}}}));
    // A source is looked up only in the scope given, so a system source is not found among the
    // user sources.
    EXPECT_EQ(errorOf([] { readDataSource("ListeSystem", SourceScope::User); }).number(),
              core::errors::DataSourceNotFound);
}

TEST(DataSourceAdministration, AnAddedSourceIsListedAndConnects) {
    odbctest::OdbcSandbox sandbox;
    const SourceDefinition added{
        "Neu", "SQLite3", {{"Database", (sandbox.folder() / "neu.db").string()}, {"StepAPI", "1"}, {"Timeout", "5"}}};
    addUserDataSource(added);

    EXPECT_TRUE(listed("Neu"));
    EXPECT_EQ(readDataSource("Neu", SourceScope::User), added);
    Connection connection;
    connection.connect("Neu", "", "");
    connection.executeDirect("create table ADRESSEN(FIRMA text)");
    EXPECT_EQ(connection.dbmsName(), "SQLite");
    // The file at the given path exists after connecting and creating a table, which shows the
    // connection used this Database value.
    EXPECT_TRUE(fs::exists(sandbox.folder() / "neu.db"));
}

TEST(DataSourceAdministration, AnEditWritesItsChangesAndKeepsEveryOtherKey) {
    odbctest::OdbcSandbox sandbox;
    sandbox.addUserSource("Bearbeitet", {{"Driver", "SQLite3"},
                                         {"Database", "/nonexistent/e.db"},
                                         {"NoWCHAR", "1"},
                                         {"StepAPI", "1"},
                                         {"Timeout", "100"}});

    // Timeout gets a new value, nullopt removes NoWCHAR, and ShortNames is new. Driver switches
    // the source's driver instead of becoming a key.
    editDataSource("Bearbeitet", SourceScope::User,
                   {{"Timeout", "200"}, {"NoWCHAR", std::nullopt}, {"ShortNames", "1"}, {"Driver", "PostgreSQL ANSI"}});

    // Kept keys stay in their places, the new key goes to the end, and NoWCHAR is gone.
    EXPECT_EQ(readDataSource("Bearbeitet", SourceScope::User),
              (SourceDefinition{
                  "Bearbeitet",
                  "PostgreSQL ANSI",
                  {{"Database", "/nonexistent/e.db"}, {"StepAPI", "1"}, {"Timeout", "200"}, {"ShortNames", "1"}}}));
}

TEST(DataSourceAdministration, ChangesBetweenTwoDefinitionsTurnOneIntoTheOther) {
    struct Case {
        const char* what;
        SourceKeys before;
        std::string driverAfter;
        SourceKeys after;
        std::vector<KeyChange> expected;
    };
    // Removals appear as nullopt and come before additions. A key whose spelling differs only in
    // letter case is removed under the old spelling and added under the new one. A new driver
    // shows up as a Driver entry.
    const Case cases[] = {
        {"nothing changed", {{"A", "1"}, {"B", "2"}}, "SQLite3", {{"A", "1"}, {"B", "2"}}, {}},
        {"one value", {{"A", "1"}, {"B", "2"}}, "SQLite3", {{"A", "1"}, {"B", "3"}}, {{"B", "3"}}},
        {"added and removed",
         {{"A", "1"}, {"B", "2"}},
         "SQLite3",
         {{"A", "1"}, {"C", "4"}},
         {{"B", std::nullopt}, {"C", "4"}}},
        {"letter case of a key",
         {{"database", "x"}},
         "SQLite3",
         {{"Database", "x"}},
         {{"database", std::nullopt}, {"Database", "x"}}},
        {"driver", {{"A", "1"}}, "PostgreSQL ANSI", {{"A", "1"}}, {{"Driver", "PostgreSQL ANSI"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(changesBetween({"S", "SQLite3", c.before}, {"S", c.driverAfter, c.after}), c.expected) << c.what;
    }

    // Applied to a source, the letter-case rename survives the case-blind file.
    odbctest::OdbcSandbox sandbox;
    sandbox.addUserSource("Umbenannt", {{"Driver", "SQLite3"}, {"database", "/nonexistent/u.db"}, {"Fetch", "9"}});
    const SourceDefinition before = readDataSource("Umbenannt", SourceScope::User);
    const SourceDefinition after{"Umbenannt", "SQLite3", {{"Database", "/nonexistent/u.db"}, {"Fetch", "9"}}};
    editDataSource("Umbenannt", SourceScope::User, changesBetween(before, after));
    const SourceDefinition reread = readDataSource("Umbenannt", SourceScope::User);
    // Fetch now comes before Database: the old spelling was removed and the new one was written as
    // the last key.
    EXPECT_EQ(reread.keys, (SourceKeys{{"Fetch", "9"}, {"Database", "/nonexistent/u.db"}}));
}

TEST(DataSourceAdministration, ARemovedSourceIsGoneFromItsScope) {
    odbctest::OdbcSandbox sandbox;
    sandbox.addUserSource("WegBenutzer", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/w.db"}});
    sandbox.addUserSource("BleibtBenutzer", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/b.db"}});
    sandbox.addSystemSource("WegSystem", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/s.db"}});

    // Each removal is checked in its own scope. The source leaves the list, and removing it a
    // second time reports DataSourceNotFound.
    for (const auto& [name, scope] :
         {std::pair{"WegBenutzer", SourceScope::User}, {"WegSystem", SourceScope::System}}) {
        removeDataSource(name, scope);
        EXPECT_FALSE(listed(name)) << name;
        EXPECT_EQ(errorOf([&] { removeDataSource(name, scope); }).number(), core::errors::DataSourceNotFound) << name;
    }
    // A source beside the removed one in the same scope stays.
    EXPECT_TRUE(listed("BleibtBenutzer"));
}

TEST(DataSourceAdministration, HostileNamesKeysAndValuesAreRefusedBeforeAnythingIsWritten) {
    odbctest::OdbcSandbox sandbox;
    sandbox.addUserSource("Vorhanden", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/v.db"}});
    // The user file's content is kept, so the end of the test can show that no refused call wrote
    // anything.
    const std::string userIniBefore = readAll(sandbox.folder() / "odbc.ini");
    const SourceKeys fine = {{"Database", "/nonexistent/x.db"}};
    struct Case {
        SourceDefinition definition;
        std::string detail; // a part of what the refusal says
    };
    // A name must be non-empty and at most 32 bytes, with no control characters, brackets, '=',
    // ';' or outer blanks. It must not be the name reserved for the driver manager's options, nor
    // match an existing name in any letter case. The driver must be given and installed. Keys and
    // values carry no control characters; keys have no brackets or '=' and no leading '#'. Values
    // are at most 999 bytes with no outer blanks. Driver cannot be a key, and no key may appear
    // twice in different letter case.
    const Case cases[] = {
        {{"", "SQLite3", fine}, "needs a name"},
        {{"Neu]\n[Evil", "SQLite3", fine}, "control character"},
        {{"Neu]", "SQLite3", fine}, "'[', ']' and '='"},
        {{"[Neu", "SQLite3", fine}, "'[', ']' and '='"},
        {{"A=B", "SQLite3", fine}, "'[', ']' and '='"},
        {{" Neu", "SQLite3", fine}, "blanks"},
        {{"Neu;Evil", "SQLite3", fine}, "forbids the character ';'"},
        {{std::string(33, 'x'), "SQLite3", fine}, "longer than the 32 bytes"},
        {{"odbc", "SQLite3", fine}, "driver manager's options"},
        {{"vorhanden", "SQLite3", fine}, "exists already"},
        {{"Neu", "", fine}, "needs a driver"},
        {{"Neu", "NoSuchDriver", fine}, "neither installed"},
        {{"Neu", "SQLite3\nEvil=1", fine}, "control character"},
        {{"Neu", "SQLite3", {{"Database", "/x.db\n[Evil]"}}}, "control character"},
        {{"Neu", "SQLite3", {{"Database", "/x.db\rEvil=1"}}}, "control character"},
        {{"Neu", "SQLite3", {{"Data=base", "x"}}}, "'[', ']' and '='"},
        {{"Neu", "SQLite3", {{"[Evil]", "x"}}}, "'[', ']' and '='"},
        {{"Neu", "SQLite3", {{"Evil\nKey", "x"}}}, "control character"},
        {{"Neu", "SQLite3", {{"#Database", "x"}}}, "as a comment"},
        {{"Neu", "SQLite3", {{"", "x"}}}, "needs a name"},
        {{"Neu", "SQLite3", {{"Database", "x "}}}, "blanks"},
        {{"Neu", "SQLite3", {{"Database", std::string(1000, 'x')}}}, "at most 999 bytes"},
        {{"Neu", "SQLite3", {{"Driver", "SQLite3"}}}, "chosen on its own"},
        {{"Neu", "SQLite3", {{"Port", "1"}, {"PORT", "2"}}}, "given twice"},
    };
    for (const Case& c : cases) {
        const core::Error error = errorOf([&] { addUserDataSource(c.definition); });
        // Every refusal uses InvalidProcedureCall, and the detail part tells which rule caught the
        // case.
        EXPECT_EQ(error.number(), core::errors::InvalidProcedureCall) << c.detail;
        EXPECT_NE(error.detail().find(c.detail), std::string::npos) << error.detail();
    }

    // Edits are refused for a value with a line break, for a bad key listed after a valid change,
    // for removing the driver, or for switching to a driver that is not installed.
    const std::vector<KeyChange> hostileChanges[] = {
        {{"Database", "/x.db\n[Evil]"}},
        {{"Timeout", "1"}, {"Evil]", "1"}},
        {{"Driver", std::nullopt}},
        {{"Driver", "NoSuchDriver"}},
    };
    for (const std::vector<KeyChange>& changes : hostileChanges) {
        EXPECT_EQ(errorOf([&] { editDataSource("Vorhanden", SourceScope::User, changes); }).number(),
                  core::errors::InvalidProcedureCall);
    }
    // A bad name in an edit is refused even when there are no changes to make.
    EXPECT_EQ(errorOf([] { editDataSource("Vorhanden]\n[Evil", SourceScope::User, {}); }).number(),
              core::errors::InvalidProcedureCall);
    // Byte-for-byte equality shows that none of the refused adds or edits wrote even part of its
    // changes.
    EXPECT_EQ(readAll(sandbox.folder() / "odbc.ini"), userIniBefore);
}

TEST(DataSourceAdministration, ASystemFileThisUserCannotWriteMakesItsSourcesReadOnly) {
    odbctest::OdbcSandbox sandbox;
    sandbox.addSystemSource("Gesperrt", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/g.db"}});
    // Before the lock, system sources count as writable, so the later false comes from the lock
    // alone.
    EXPECT_TRUE(systemSourcesWritable());

    // The object keeps the system odbc.ini unwritable while it lives, and made() tells whether
    // locking it worked.
    const odbctest::ReadOnlyFile readOnly(sandbox.folder() / "system" / "odbc.ini");
    if (!readOnly.made()) {
        GTEST_SKIP() << "root cannot make a file read-only here (no immutable attribute)";
    }
    EXPECT_FALSE(systemSourcesWritable());
    EXPECT_EQ(listSourcesWithDrivers(),
              (std::vector<ListedSource>{{"Gesperrt", "SQLite3", SourceScope::System, false}}));
    const core::Error error = errorOf([] { editDataSource("Gesperrt", SourceScope::System, {{"Timeout", "1"}}); });
    // The edit fails as a file-access error that names the system odbc.ini. The reread keys show
    // that Timeout was never written.
    EXPECT_EQ(error.number(), core::errors::FileAccess);
    EXPECT_NE(error.detail().find("system odbc.ini"), std::string::npos) << error.detail();
    EXPECT_EQ(readDataSource("Gesperrt", SourceScope::System).keys, (SourceKeys{{"Database", "/nonexistent/g.db"}}));
}
