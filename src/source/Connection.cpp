/*
 * Opens and uses one ODBC connection. connect builds a Session holding the environment and
 * connection handles, the text type, the SQLGetData abilities and positioning, and stores it in
 * m_session only after every step succeeded. Every later use goes through session(), which refuses
 * a closed connection or one being read on another thread. execute counts the rows first, by
 * wrapping the statement in "select count(*)" or, where that fails, by fetching through it and
 * running it again. It then hands the statement to a ResultReader inside a RecordSet with that
 * count.
 */
#include "source/Connection.h"

#include "source/DataSourceAdministration.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "encoding/CaseFold.h"
#include "encoding/ControlCharacters.h"
#include "source/Check.h"
#include "source/DbmsRules.h"
#include "source/ResultReader.h"
#include "source/Session.h"
#include "source/SqliteMemoryStatistics.h"
#include "source/StatementExecution.h"
#include "source/Utf16.h"

#include <sqlext.h>

#include <cstdlib>
#include <optional>

namespace korvex::source {

namespace {

using detail::check;
using detail::Handle;
using detail::Session;

constexpr const char* kDefaultDedazudPassword = "e8657aee68a0f71a";

// A value for SQLConnectW. unixODBC's conversion of these reads past the terminating zero, so the
// buffer carries a few more.
class ConnectText {
public:
    // The length leaves out the terminator that toUtf16 appends. For "abc" that is 4 units with
    // length 3, and the buffer grows to 12 units, all past "c" being zero.
    explicit ConnectText(const std::string& value) : m_text(detail::toUtf16(value)) {
        m_length = static_cast<SQLSMALLINT>(m_text.size() - 1);
        m_text.resize(m_text.size() + 8, 0);
    }
    // SQLConnectW takes non-const pointers, though it only reads the text.
    SQLWCHAR* text() const { return const_cast<SQLWCHAR*>(m_text.data()); }
    SQLSMALLINT length() const { return m_length; }

private:
    std::vector<SQLWCHAR> m_text;
    SQLSMALLINT m_length = 0;
};

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). "Müller" is 7 bytes and
// counts 6.
std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// The buffer size goes over in bytes. The text ends at the first zero within the first 511 units,
// so a longer answer is cut, not overrun.
std::string infoText(const Handle& connection, SQLUSMALLINT type) {
    std::vector<SQLWCHAR> buffer(512, 0);
    SQLSMALLINT bytes = 0;
    check(SQLGetInfoW(connection.get(), type, buffer.data(), static_cast<SQLSMALLINT>(buffer.size() * sizeof(SQLWCHAR)),
                      &bytes),
          SQL_HANDLE_DBC, connection.get());
    return detail::fromUtf16(buffer.data(), detail::terminatedLength(buffer.data(), buffer.size() - 1));
}

// A failing call gives 0, so an unanswered question reads as "no such abilities".
SQLUINTEGER infoBits(const Handle& connection, SQLUSMALLINT type) {
    SQLUINTEGER bits = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection.get(), type, &bits, sizeof bits, nullptr))) {
        return 0;
    }
    return bits;
}

IdentifierQuoting identifierQuoting(const Handle& connection) {
    IdentifierQuoting quoting;
    quoting.quote = infoText(connection, SQL_IDENTIFIER_QUOTE_CHAR);
    if (quoting.quote == " ") {
        quoting.quote.clear(); // the driver's way of saying it has none
    }
    // If the driver does not answer, letterCase keeps the default of IdentifierQuoting.
    SQLUSMALLINT letterCase = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(connection.get(), SQL_IDENTIFIER_CASE, &letterCase, sizeof letterCase, nullptr))) {
        switch (letterCase) {
        case SQL_IC_UPPER:
            quoting.letterCase = IdentifierCase::Upper;
            break;
        case SQL_IC_LOWER:
            quoting.letterCase = IdentifierCase::Lower;
            break;
        case SQL_IC_SENSITIVE:
            quoting.letterCase = IdentifierCase::Sensitive;
            break;
        default:
            // Any other answer, SQL_IC_MIXED included, counts as mixed.
            quoting.letterCase = IdentifierCase::Mixed;
            break;
        }
    }
    return quoting;
}

// Drivers that hand out UTF-8 through SQL_C_CHAR, and do it faster than UTF-16: SQLite always, MariaDB
// always, psqlODBC with its UTF-8 client encoding (and the ANSI psqlODBC refuses SQL_C_WCHAR).
detail::TextType textTypeFor(const std::string& driverName) {
    // Matches parts of the folded driver name. For example, "libsqlite3odbc.so" holds "sqlite" and
    // is read as SQL_C_CHAR.
    const std::string name = encoding::foldCase(driverName);
    for (const char* part : {"sqlite", "psqlodbc", "maodbc", "mariadb", "myodbc"}) {
        if (name.find(part) != std::string::npos) {
            return detail::TextType::Char;
        }
    }
    return detail::TextType::Wide;
}

// Strips any run of trailing semicolons and blanks, so "select 1; \n" becomes "select 1" and can
// stand inside the parentheses of the count.
std::string withoutTrailingSemicolons(std::string sql) {
    while (!sql.empty() &&
           (sql.back() == ';' || sql.back() == ' ' || sql.back() == '\t' || sql.back() == '\n' || sql.back() == '\r')) {
        sql.pop_back();
    }
    return sql;
}

// Runs on its own statement handle, before the statement itself runs. Only core::Error is caught:
// whatever else is thrown passes through.
std::optional<std::int64_t> countByQuery(const Session& session, const std::string& sql,
                                         const std::vector<core::Value>& parameters) {
    try {
        Handle statement = detail::newStatement(session);
        // Line breaks keep a trailing "--" comment of the statement from swallowing the closing part.
        detail::executeStatement(session, statement,
                                 "select count(*) from (\n" + withoutTrailingSemicolons(sql) + "\n) korvex_count",
                                 parameters);
        check(SQLFetch(statement.get()), SQL_HANDLE_STMT, statement.get());
        SQLBIGINT count = 0;
        SQLLEN indicator = 0;
        check(SQLGetData(statement.get(), 1, SQL_C_SBIGINT, &count, sizeof count, &indicator), SQL_HANDLE_STMT,
              statement.get());
        return static_cast<std::int64_t>(count);
    } catch (const core::Error&) {
        return std::nullopt; // not every statement can stand in a subquery: count by reading instead
    }
}

// Fetches to SQL_NO_DATA. Any other failing fetch throws, so a count is only returned for a cursor
// read to its end.
std::int64_t countByReading(const Handle& statement) {
    std::int64_t count = 0;
    for (;;) {
        const SQLRETURN result = SQLFetch(statement.get());
        if (result == SQL_NO_DATA) {
            return count;
        }
        check(result, SQL_HANDLE_STMT, statement.get());
        ++count;
    }
}

} // namespace

// An unset variable gives the built-in default. A variable that is set but empty is sent as an
// empty password.
std::string dedazudPassword() {
    const char* configured = std::getenv("KORVEX_DEDAZUD_PASSWORD");
    return configured ? configured : kDefaultDedazudPassword;
}

Connection::Connection() = default;
Connection::~Connection() = default;
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;

namespace {

// A name the driver manager does not know (a typo, another user's odbc.ini) is told with the files it
// was looked for in, and how to see them.
core::Error withWhereLookedFor(const core::Error& error, const std::string& dsn) {
    // Only a "not found" error whose detail carries SQLSTATE IM002 is reworded. Every other error
    // comes back unchanged.
    if (error.number() != core::errors::DataSourceNotFound || error.detail().find("IM002") == std::string::npos) {
        return error;
    }
    std::string files;
    // Joins the user's file, if one is known, and the system's file with " and ".
    for (const std::filesystem::path& file : dataSourceFiles()) {
        files += (files.empty() ? "" : " and ") + file.string();
    }
    return core::Error(error.number(), "the data source \"" + dsn + "\" is not defined in " + files +
                                           " (odbcinst -j shows the files unixODBC reads; odbcinst -q -s lists the "
                                           "names): " +
                                           error.detail());
}

} // namespace

void Connection::connect(const std::string& dsn, const std::string& user, const std::string& password) {
    stopSqliteMemoryStatistics();
    // Closing first means a failure below leaves no connection open, neither the old one nor a
    // half-made one.
    disconnect();
    if (dsn.empty()) {
        // The driver manager would take an empty name for a file data source and make a file of it.
        throw core::Error(core::errors::DataSourceNotFound, "the definition names no data source (DSN is empty)");
    }
    // Each value is refused with the number its own failure would bring: a bad DSN as not found, a
    // bad user or password as a rejected login.
    encoding::refuseControlCharacters("DSN", dsn, core::errors::DataSourceNotFound);
    encoding::refuseControlCharacters("USER", user, core::errors::LoginRejected);
    encoding::refuseControlCharacters("PASSWORT", password, core::errors::LoginRejected);
    auto session = std::make_shared<Session>();
    session->environment = Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    // The ODBC version must be set on the environment before a connection handle can be allocated
    // from it.
    check(
        SQLSetEnvAttr(session->environment.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_HANDLE_ENV, session->environment.get(), Phase::Connect);
    session->connection = Handle(SQL_HANDLE_DBC, session->environment.get());

    // For the DEDAZUD name, the `password` argument is ignored.
    const std::string& secret = dsn == kDedazudDsn ? dedazudPassword() : password;
    // Three separate values, never a connection string: some drivers (SQLite's) read attributes even
    // inside braces, so a user name could otherwise name another database.
    if (characterCount(dsn) > SQL_MAX_DSN_LENGTH) {
        throw core::Error(core::errors::DataSourceNotFound, "the data source name \"" + dsn + "\" is longer than the " +
                                                                std::to_string(SQL_MAX_DSN_LENGTH) +
                                                                " characters the driver manager accepts");
    }
    const ConnectText name(dsn);
    const ConnectText login(user);
    const ConnectText secretText(secret);
    try {
        check(SQLConnectW(session->connection.get(), name.text(), name.length(), login.text(), login.length(),
                          secretText.text(), secretText.length()),
              SQL_HANDLE_DBC, session->connection.get(), Phase::Connect);
    } catch (const core::Error& error) {
        // Rethrown with the files that were searched, where the name was unknown to the driver
        // manager.
        throw withWhereLookedFor(error, dsn);
    }
    // Set only once SQLConnectW has succeeded.
    session->connected = true;

    // These calls throw on failure. Since m_session is not yet assigned, the new session is then
    // dropped and the connection stays closed.
    m_driverName = infoText(session->connection, SQL_DRIVER_NAME);
    m_dbmsName = infoText(session->connection, SQL_DBMS_NAME);
    m_dbmsVersion = infoText(session->connection, SQL_DBMS_VER);
    // The driver name decides whether text is fetched as UTF-8 SQL_C_CHAR or as UTF-16.
    session->textType = textTypeFor(m_driverName);
    session->getDataExtensions = infoBits(session->connection, SQL_GETDATA_EXTENSIONS);
    // Whether the driver can position within a rowset on a forward-only cursor.
    session->positionsInRowset =
        (infoBits(session->connection, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1) & SQL_CA1_POS_POSITION) != 0;
    m_identifiers = identifierQuoting(session->connection);
    m_dsn = dsn;
    // Assigned last, so isOpen() turns true only for a fully set up connection.
    m_session = std::move(session);
}

void Connection::disconnect() {
    // Only this object lets go of the session. Record sets that share it keep the driver's
    // connection alive.
    m_session.reset();
    m_dsn.clear();
    m_dbmsName.clear();
    m_dbmsVersion.clear();
    m_driverName.clear();
    m_identifiers = {};
}

const std::shared_ptr<detail::Session>& Connection::session() const {
    if (!m_session) {
        throw core::Error(core::errors::DataSourceError, "the connection is not open");
    }
    // The acquire load pairs with whatever the reading thread stores when it takes or gives back
    // the connection.
    if (m_session->readersElsewhere.load(std::memory_order_acquire) > 0) {
        throw core::Error(core::errors::InvalidProcedureCall, "the connection is being read by a running transfer");
    }
    return m_session;
}

RecordSet Connection::execute(const std::string& sql) {
    return execute(sql, {});
}

RecordSet Connection::execute(const std::string& sql, const std::vector<core::Value>& parameters) {
    const std::shared_ptr<Session>& s = session();
    std::optional<std::int64_t> count = countByQuery(*s, sql, parameters);
    Handle statement = detail::newStatement(*s);
    detail::executeStatement(*s, statement, sql, parameters);
    if (!count) {
        SQLSMALLINT columns = 0;
        check(SQLNumResultCols(statement.get(), &columns), SQL_HANDLE_STMT, statement.get());
        // A statement with no result columns is not run a second time.
        if (columns == 0) {
            count = 0; // nothing to read, and running it twice would do its work twice
        } else {
            // A counting pass uses up the cursor. It is closed and the statement runs again, so
            // the reader starts at the first row. The driver may therefore see the statement run
            // up to three times: once in the count query, and twice here.
            count = countByReading(statement);
            check(SQLCloseCursor(statement.get()), SQL_HANDLE_STMT, statement.get());
            detail::executeStatement(*s, statement, sql, parameters);
        }
    }
    // The reader takes the session's shared ownership along with the statement, which lets the
    // record set outlive disconnect().
    return RecordSet(detail::ResultReader(s, std::move(statement)), *count);
}

// The statement handle is dropped at the end of scope, and with it any result.
void Connection::executeDirect(const std::string& sql) {
    const std::shared_ptr<Session>& s = session();
    Handle statement = detail::newStatement(*s);
    detail::executeStatement(*s, statement, sql, {});
}

std::vector<std::string> Connection::describeColumns(const std::string& sql) {
    const std::shared_ptr<Session>& s = session();
    Handle statement = detail::newStatement(*s);
    std::vector<SQLWCHAR> text = detail::toUtf16(sql);
    // Only prepared: describeNames reads the column names off the prepared statement.
    check(SQLPrepareW(statement.get(), text.data(), SQL_NTS), SQL_HANDLE_STMT, statement.get());
    std::vector<std::string> names = detail::describeNames(statement);
    if (!names.empty()) {
        return names;
    }
    // Appending " where 1=0" works only for a statement without its own where clause, such as the
    // "select * from ..." statements this is meant for.
    Handle probe = detail::newStatement(*s);
    detail::executeStatement(*s, probe, sql + " where 1=0", {});
    return detail::describeNames(probe);
}

} // namespace korvex::source
