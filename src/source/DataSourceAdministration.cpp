/*
 * Lists, reads, adds, edits and removes ODBC data sources through unixODBC's installer library.
 * Every name, key and value is checked before anything is written, against characters and lengths
 * that would end, start, cut or comment out a line of odbc.ini. Reads and writes run under a
 * ConfigMode guard, which points the process-wide installer at the user's or the system's file for
 * one call. Listing goes through the driver manager's SQLDataSources instead, user sources first.
 */
#include "source/DataSourceAdministration.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "encoding/AsciiCase.h"
#include "encoding/ControlCharacters.h"
#include "source/Handle.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

// The folder of the system odbc.ini as the installer itself resolves it (ODBCSYSINI, else the folder
// unixODBC was built with); exported by libodbcinst and declared in its odbcinstext.h, whose public
// part hides it.
extern "C" char* odbcinst_system_file_path(char* buffer);

namespace korvex::source {

namespace {

namespace errors = core::errors;

// The installer's name for "the odbc.ini of the current mode".
constexpr const char* kOdbcIni = "odbc.ini";
constexpr std::string_view kDriverKey = "Driver";
// unixODBC reads at most 1000 bytes a line, the line end included: a longer "key=value" is cut.
constexpr std::size_t kMaxLineBytes = 999;
// Characters ODBC forbids in data-source names (SQLValidDSN).
constexpr std::string_view kNameForbidden = "[]{}(),;?*=!@\\";
// Far beyond what the driver manager accepts for connecting, so that no listed name is cut.
constexpr SQLSMALLINT kNameBytes = 1024;
constexpr SQLSMALLINT kDriverBytes = 1024;
// profileString stops doubling its buffer at 1 MiB and returns what that holds.
constexpr int kMaxProfileBytes = 1 << 20;

// Every refusal of a checked value carries the same error number; only the words differ.
[[noreturn]] void refuse(const std::string& detail) {
    throw core::Error(errors::InvalidProcedureCall, detail);
}

bool sameName(std::string_view a, std::string_view b) {
    // The installer compares section and key names blind to ASCII letter case.
    return encoding::equalsIgnoringAsciiCase(a, b);
}

// Only spaces count here. Tabs and other control characters are refused earlier by
// refuseControlCharacters.
bool hasOuterBlank(std::string_view text) {
    return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string_view scopeWords(SourceScope scope) {
    return scope == SourceScope::User ? "user" : "system";
}

// Where a section header could be ended, started or cut: refused for every name that is written.
void checkSectionName(const std::string& name) {
    if (name.empty()) {
        refuse("a data source needs a name");
    }
    encoding::refuseControlCharacters("data source name", name, errors::InvalidProcedureCall);
    // '[' and ']' would end or start a section header, and '=' would be read as a key line.
    if (name.find_first_of("[]=") != std::string::npos) {
        refuse("data source name " + inQuotes(name) + ": '[', ']' and '=' cannot be part of a name");
    }
    if (hasOuterBlank(name)) {
        refuse("data source name " + inQuotes(name) + ": the file would lose its leading or trailing blanks");
    }
}

void checkNewName(const std::string& name) {
    checkSectionName(name);
    // Measured in bytes, where connecting counts characters.
    if (name.size() > SQL_MAX_DSN_LENGTH) {
        refuse("data source name " + inQuotes(name) + ": longer than the " + std::to_string(SQL_MAX_DSN_LENGTH) +
               " bytes the driver manager connects to");
    }
    if (const auto at = name.find_first_of(kNameForbidden); at != std::string::npos) {
        refuse("data source name " + inQuotes(name) + ": ODBC forbids the character '" + name[at] + "' in names");
    }
    // Compared without letter case, so "odbc" is refused as well.
    if (sameName(name, "ODBC")) {
        refuse("data source name " + inQuotes(name) + ": the section of that name holds the driver manager's options");
    }
}

void checkKey(const std::string& key) {
    if (key.empty()) {
        refuse("a key of a data source needs a name");
    }
    encoding::refuseControlCharacters("key " + inQuotes(key), key, errors::InvalidProcedureCall);
    if (key.find_first_of("[]=") != std::string::npos) {
        refuse("key " + inQuotes(key) + ": '[', ']' and '=' cannot be part of a key");
    }
    // Checked on the first byte only, since a line whose key starts with ';' or '#' would be
    // skipped on reading.
    if (key.front() == ';' || key.front() == '#') {
        refuse("key " + inQuotes(key) + ": the file would read a line starting with '" + key.front() +
               "' as a comment");
    }
    if (hasOuterBlank(key)) {
        refuse("key " + inQuotes(key) + ": the file would lose its leading or trailing blanks");
    }
}

void checkValue(const std::string& key, const std::string& value) {
    encoding::refuseControlCharacters("value of " + inQuotes(key), value, errors::InvalidProcedureCall);
    if (hasOuterBlank(value)) {
        refuse("value of " + inQuotes(key) + ": the file would lose its leading or trailing blanks");
    }
    // The key, the '=' and the value must fit the line. A key "Database" (8 bytes) takes values up
    // to 990 bytes: 8 + 1 + 990 = 999.
    if (key.size() + 1 + value.size() > kMaxLineBytes) {
        refuse("value of " + inQuotes(key) + ": the file keeps at most " + std::to_string(kMaxLineBytes) +
               " bytes of a key and its value");
    }
}

// The installer's words for its last failure.
std::string installerWords() {
    std::string words;
    // Reads at most 8 installer error records, stopping at the first record that is not there.
    for (WORD record = 1; record <= 8; ++record) {
        DWORD code = 0;
        std::array<char, SQL_MAX_MESSAGE_LENGTH> message{};
        WORD length = 0;
        const RETCODE result =
            SQLInstallerError(record, &code, message.data(), static_cast<WORD>(message.size()), &length);
        if (!SQL_SUCCEEDED(result)) {
            break;
        }
        words += (words.empty() ? "" : "; ") + std::string(message.data()) + " (installer error " +
                 std::to_string(code) + ")";
    }
    return words.empty() ? "the installer library gave no reason" : words;
}

std::filesystem::path systemIniFile() {
    std::array<char, FILENAME_MAX + 1> buffer{};
    // A null answer leaves just "odbc.ini", a path relative to the working folder.
    const char* folder = odbcinst_system_file_path(buffer.data());
    return std::filesystem::path(folder ? folder : "") / kOdbcIni;
}

[[noreturn]] void throwWriteFailure(SourceScope scope, const std::string& what) {
    std::string where = "the " + std::string(scopeWords(scope)) + " odbc.ini";
    // Only the system file's path is named. The user's file is described as "the user odbc.ini".
    if (scope == SourceScope::System) {
        where += " (" + systemIniFile().string() + ")";
    }
    throw core::Error(errors::FileAccess, "cannot " + what + " in " + where + ": " + installerWords());
}

// The installer reads and writes the user's or the system's odbc.ini by a process-wide mode; this
// sets it for one call and puts back what was there, so that connecting again sees both files.
class ConfigMode {
public:
    // The earlier mode is saved before the new one is set, so the destructor restores it even when
    // the guarded call throws.
    explicit ConfigMode(SourceScope scope) {
        SQLGetConfigMode(&m_previous);
        SQLSetConfigMode(scope == SourceScope::User ? ODBC_USER_DSN : ODBC_SYSTEM_DSN);
    }
    ~ConfigMode() { SQLSetConfigMode(m_previous); }
    ConfigMode(const ConfigMode&) = delete;
    ConfigMode& operator=(const ConfigMode&) = delete;

private:
    UWORD m_previous = ODBC_BOTH_DSN;
};

// A profile string of the current mode's odbc.ini: a value, or with a null key (and section) the
// NUL-separated names. The installer cuts silently at the buffer's end, so a full buffer is read again.
std::string profileString(const char* section, const char* key) {
    // A result of size - 1 or more means the buffer may have been filled and cut, so it is read
    // again at double size. For a 5000-byte list, 4096 returns 4095, and 8192 then returns 5000,
    // which is kept. A negative length is clamped to an empty string.
    for (int size = 4096;; size *= 2) {
        std::string buffer(static_cast<std::size_t>(size), '\0');
        const int length = SQLGetPrivateProfileString(section, key, "", buffer.data(), size, kOdbcIni);
        if (length < size - 1 || size >= kMaxProfileBytes) {
            buffer.resize(static_cast<std::size_t>(std::clamp(length, 0, size - 1)));
            return buffer;
        }
    }
}

// Empty pieces are skipped, so "A\0B\0\0" gives {"A", "B"}, and trailing or doubled NULs add
// nothing.
std::vector<std::string> splitNames(const std::string& names) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < names.size()) {
        const std::size_t end = std::min(names.find('\0', start), names.size());
        if (end > start) {
            parts.push_back(names.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// A null section lists the section names of the file the current mode points to, so this must run
// under a ConfigMode.
bool sectionExists(const std::string& name) {
    const std::vector<std::string> sections = splitNames(profileString(nullptr, nullptr));
    return std::ranges::any_of(sections, [&](const std::string& section) { return sameName(section, name); });
}

void requireSection(const std::string& name, SourceScope scope) {
    if (!sectionExists(name)) {
        throw core::Error(errors::DataSourceNotFound,
                          "there is no " + std::string(scopeWords(scope)) + " data source " + inQuotes(name));
    }
}

// A driver passes if its name matches an installed driver in any letter case, or if it is an
// absolute path to an existing regular file. The error_code overload keeps an unreadable path from
// throwing here.
void checkDriver(const std::string& driver) {
    if (driver.empty()) {
        refuse("a data source needs a driver");
    }
    checkValue(std::string(kDriverKey), driver);
    const std::vector<std::string> installed = installedDrivers();
    const bool known = std::ranges::any_of(installed, [&](const std::string& name) { return sameName(name, driver); });
    std::error_code ignored;
    const std::filesystem::path library(driver);
    if (!known && !(library.is_absolute() && std::filesystem::is_regular_file(library, ignored))) {
        refuse("driver " + inQuotes(driver) + ": neither installed (odbcinst.ini) nor the path of a driver library");
    }
}

void checkChange(const KeyChange& change) {
    checkKey(change.key);
    if (sameName(change.key, kDriverKey)) {
        // The Driver key may be changed but never removed. Other keys without a value are removals
        // and need no value check.
        if (!change.value) {
            refuse("a data source cannot do without its driver");
        }
        checkDriver(*change.value);
    } else if (change.value) {
        checkValue(change.key, *change.value);
    }
}

void writeKey(const std::string& name, SourceScope scope, const std::string& key,
              const std::optional<std::string>& value) {
    // A null value tells the installer to remove the key.
    if (!SQLWritePrivateProfileString(name.c_str(), key.c_str(), value ? value->c_str() : nullptr, kOdbcIni)) {
        throwWriteFailure(scope,
                          (value ? "write the key " : "remove the key ") + inQuotes(key) + " of " + inQuotes(name));
    }
}

// The buffers hold far more than a connectable name. A name cut anyway, shown by
// SQL_SUCCESS_WITH_INFO, is still listed, as far as it fits.
void listScope(SQLHENV env, SourceScope scope, bool writable, std::vector<ListedSource>& sources) {
    std::array<SQLCHAR, kNameBytes> name{};
    std::array<SQLCHAR, kDriverBytes> driver{};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT driverLength = 0;
    // The first call picks the scope. Each later call asks for the next source of that same
    // enumeration.
    SQLUSMALLINT direction = scope == SourceScope::User ? SQL_FETCH_FIRST_USER : SQL_FETCH_FIRST_SYSTEM;
    // SQL_SUCCESS_WITH_INFO only says that a text was cut: the source is listed all the same.
    while (SQL_SUCCEEDED(SQLDataSources(env, direction, name.data(), kNameBytes, &nameLength, driver.data(),
                                        kDriverBytes, &driverLength))) {
        sources.push_back({reinterpret_cast<const char*>(name.data()), reinterpret_cast<const char*>(driver.data()),
                           scope, writable});
        direction = SQL_FETCH_NEXT;
    }
}

} // namespace

std::vector<ListedSource> listSourcesWithDrivers() {
    // A fresh environment, separate from any open connection, released when the function returns.
    const detail::Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    if (!SQL_SUCCEEDED(
            SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        throw core::Error(errors::DataSourceError, "the ODBC driver manager refused ODBC version 3");
    }
    std::vector<ListedSource> sources;
    // User sources are always marked writable. System sources are marked by whether the system
    // file or its folder can be written.
    listScope(env.get(), SourceScope::User, true, sources);
    listScope(env.get(), SourceScope::System, systemSourcesWritable(), sources);
    return sources;
}

std::vector<std::string> installedDrivers() {
    // The installer counts the buffer in a WORD: this is all it can fill.
    std::string buffer(0xFFFF, '\0');
    WORD length = 0;
    if (!SQLGetInstalledDrivers(buffer.data(), static_cast<WORD>(buffer.size()), &length)) {
        throw core::Error(errors::FileAccess, "cannot read the installed drivers: " + installerWords());
    }
    // The reported length is capped at the buffer, so a cut list does not read past it.
    buffer.resize(std::min<std::size_t>(length, buffer.size()));
    return splitNames(buffer);
}

SourceDefinition readDataSource(const std::string& name, SourceScope scope) {
    // Checked before the mode is switched, so a bad name never reaches the installer.
    checkSectionName(name);
    const ConfigMode mode(scope);
    requireSection(name, scope);
    SourceDefinition definition{name, {}, {}};
    // Each key's value is read with its own call. The Driver key, in any letter case, is moved out
    // of the key list.
    for (const std::string& key : splitNames(profileString(name.c_str(), nullptr))) {
        std::string value = profileString(name.c_str(), key.c_str());
        if (sameName(key, kDriverKey)) {
            definition.driver = std::move(value);
        } else {
            definition.keys.emplace_back(key, std::move(value));
        }
    }
    return definition;
}

// Compares each key with all keys before it. A duplicate is refused even when it differs only in
// letter case, since the file would keep a single key.
void checkKeys(const SourceKeys& keys) {
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const auto& [key, value] = *it;
        checkKey(key);
        if (sameName(key, kDriverKey)) {
            refuse("the driver is chosen on its own, not as a key");
        }
        checkValue(key, value);
        if (std::any_of(keys.begin(), it, [&](const auto& earlier) { return sameName(earlier.first, key); })) {
            refuse("key " + inQuotes(key) + ": given twice (the file does not tell letter case apart)");
        }
    }
}

void addUserDataSource(const SourceDefinition& definition) {
    checkNewName(definition.name);
    checkDriver(definition.driver);
    checkKeys(definition.keys);
    // The name is checked against user and system sources alike, so a user source cannot share a
    // name with a system one.
    const std::vector<ListedSource> existing = listSourcesWithDrivers();
    if (std::ranges::any_of(existing, [&](const ListedSource& s) { return sameName(s.name, definition.name); })) {
        refuse("data source name " + inQuotes(definition.name) + ": a data source of that name exists already");
    }
    const ConfigMode mode(SourceScope::User);
    // Writes the section with its Driver key first; the other keys follow one by one.
    if (!SQLWriteDSNToIni(definition.name.c_str(), definition.driver.c_str())) {
        throwWriteFailure(SourceScope::User, "add the data source " + inQuotes(definition.name));
    }
    try {
        for (const auto& [key, value] : definition.keys) {
            writeKey(definition.name, SourceScope::User, key, value);
        }
    } catch (const core::Error&) {
        // Half a data source would connect to something nobody chose.
        SQLRemoveDSNFromIni(definition.name.c_str());
        throw;
    }
}

// All changes are checked before the mode is switched or anything is written. The section must
// exist in the chosen scope.
void editDataSource(const std::string& name, SourceScope scope, const std::vector<KeyChange>& changes) {
    checkSectionName(name);
    std::ranges::for_each(changes, checkChange);
    const ConfigMode mode(scope);
    requireSection(name, scope);
    for (const KeyChange& change : changes) {
        writeKey(name, scope, change.key, change.value);
    }
}

// Keys are matched by exact name here. Removals come first, then the driver, then new or changed
// keys. If "a" is renamed "A", "a" is removed before "A" is written; the other order would remove
// the new key, since the file ignores letter case. For example, {A=1,B=2} to {B=3,C=4} gives:
// remove A, write B=3, write C=4.
std::vector<KeyChange> changesBetween(const SourceDefinition& before, const SourceDefinition& after) {
    const auto find = [](const SourceKeys& keys, const std::string& key) {
        return std::ranges::find_if(keys, [&](const auto& entry) { return entry.first == key; });
    };
    std::vector<KeyChange> changes;
    for (const auto& [key, value] : before.keys) {
        if (find(after.keys, key) == after.keys.end()) {
            changes.push_back({key, std::nullopt});
        }
    }
    if (after.driver != before.driver) {
        changes.push_back({std::string(kDriverKey), after.driver});
    }
    for (const auto& [key, value] : after.keys) {
        const auto old = find(before.keys, key);
        if (old == before.keys.end() || old->second != value) {
            changes.push_back({key, value});
        }
    }
    return changes;
}

void removeDataSource(const std::string& name, SourceScope scope) {
    checkSectionName(name);
    // The mode is held until the removal finished, so the section is looked for and removed in the
    // same file.
    const ConfigMode mode(scope);
    requireSection(name, scope);
    if (!SQLRemoveDSNFromIni(name.c_str())) {
        throwWriteFailure(scope, "remove the data source " + inQuotes(name));
    }
}

std::vector<std::filesystem::path> dataSourceFiles() {
    std::filesystem::path user;
    // The driver manager finds the user's file by the account's home folder, not by $HOME.
    if (const char* named = std::getenv("ODBCINI"); named != nullptr && *named != '\0') {
        user = named;
    } else if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr) {
        user = std::filesystem::path(account->pw_dir) / ".odbc.ini";
    }
    std::vector<std::filesystem::path> files;
    if (!user.empty()) {
        files.push_back(user);
    }
    // The user's file, when known, comes before the system's file.
    files.push_back(systemIniFile());
    return files;
}

bool systemSourcesWritable() {
    const std::filesystem::path file = systemIniFile();
    // A missing system file still counts as writable if its folder is, since writing would create
    // the file.
    if (access(file.c_str(), W_OK) == 0) {
        return true;
    }
    return errno == ENOENT && access(file.parent_path().c_str(), W_OK) == 0;
}

} // namespace korvex::source
