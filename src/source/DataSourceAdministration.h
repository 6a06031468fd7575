#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The data sources of the driver manager as unixODBC's installer library keeps them: the user's
// odbc.ini (ODBCINI, else ~/.odbc.ini) and the system's (in ODBCSYSINI, else the build's folder).
// Every failure throws core::Error: a refused name, key or value with errors::InvalidProcedureCall, a
// source that is not there with errors::DataSourceNotFound, a file the installer could not write with
// errors::FileAccess; the detail says which and why.
//
// The installer's user/system mode is process-wide: each call sets it and restores it before it
// returns, so these functions belong to one thread (the window's) while nothing else connects.
namespace korvex::source {

enum class SourceScope { User, System };

// One data source as the driver manager lists it.
struct ListedSource {
    std::string name;
    std::string driver;
    SourceScope scope = SourceScope::User;
    bool writable = true; // whether this user may change or remove it

    bool operator==(const ListedSource&) const = default;
};

// A data source's keys other than "Driver", in the order of the file.
using SourceKeys = std::vector<std::pair<std::string, std::string>>;

struct SourceDefinition {
    std::string name;
    std::string driver;
    SourceKeys keys;

    bool operator==(const SourceDefinition&) const = default;
};

// One key to write, or to remove when `value` is empty.
struct KeyChange {
    std::string key;
    std::optional<std::string> value;

    bool operator==(const KeyChange&) const = default;
};

// User sources first, then system sources, each in the driver manager's order.
std::vector<ListedSource> listSourcesWithDrivers();

// The driver names of odbcinst.ini.
std::vector<std::string> installedDrivers();

SourceDefinition readDataSource(const std::string& name, SourceScope scope);

// Adds a user data source. The name must suit the driver manager (at most 32 bytes, none of
// []{}(),;?*=!@\) and be new; the driver installed (or the path of a driver library).
void addUserDataSource(const SourceDefinition& definition);

// Writes `changes` in order; keys they do not name stay as they are. A change of "Driver" swaps the
// driver, which cannot be removed.
void editDataSource(const std::string& name, SourceScope scope, const std::vector<KeyChange>& changes);

// What turns `before` into `after`: removals first, so that a key renamed in letter case survives the
// case-blind file; then every key of `after` that is new or differs, the driver included.
std::vector<KeyChange> changesBetween(const SourceDefinition& before, const SourceDefinition& after);

void removeDataSource(const std::string& name, SourceScope scope);

// Whether this user may write the system odbc.ini, or create it where it is missing.
bool systemSourcesWritable();

// The files unixODBC reads data sources from, for telling a user where a name was looked for: the
// user's ($ODBCINI, else .odbc.ini in the account's home folder) and the system's (in $ODBCSYSINI, else unixODBC's own
// folder).
std::vector<std::filesystem::path> dataSourceFiles();

// The check every write makes first, for an editor that wants to say so early: no key or value may
// start another section or key, be cut or trimmed by the file, or repeat a key in another letter
// case; "Driver" is not among the keys.
void checkKeys(const SourceKeys& keys);

} // namespace korvex::source
