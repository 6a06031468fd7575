#pragma once

#include "core/Value.h"
#include "source/RecordSet.h"
#include "source/Statement.h"

#include <memory>
#include <string>
#include <vector>

namespace korvex::source {

namespace detail {
struct Session;
}

// The one connection to a data source. Failures throw core::Error (source::OdbcError) with the number
// of the error table and the driver's words.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the data source `dsn` with the user and password given; an open connection is closed first.
    // Each value travels on its own (SQLConnect), so none can add attributes of its own; an
    // empty name and control characters are refused before the driver manager is asked. The data
    // source "DEDAZUD" takes its password from KORVEX_DEDAZUD_PASSWORD (default: the fixed one of
    // earlier versions), whatever `password` holds.
    void connect(const std::string& dsn, const std::string& user, const std::string& password);
    // Closes the connection. Record sets still alive keep the driver's connection until they go.
    void disconnect();
    bool isOpen() const noexcept { return m_session != nullptr; }

    std::string dsn() const { return m_dsn; }
    std::string dbmsName() const { return m_dbmsName; }       // SQL_DBMS_NAME
    std::string dbmsVersion() const { return m_dbmsVersion; } // SQL_DBMS_VER
    std::string driverName() const { return m_driverName; }   // SQL_DRIVER_NAME
    // How the data source quotes names and folds the letter case of unquoted ones.
    const IdentifierQuoting& identifiers() const noexcept { return m_identifiers; }

    // Runs `sql` and counts its rows first: "select count(*)" over the statement where the data
    // source takes that, else a counting pass over the statement itself. Parameters fill the markers
    // (?) in order: integers as integers, everything else as text.
    RecordSet execute(const std::string& sql);
    RecordSet execute(const std::string& sql, const std::vector<core::Value>& parameters);

    // Runs a statement whose result, if any, is not wanted.
    void executeDirect(const std::string& sql);

    // The result column names of a "select * from ..." statement without reading a row: prepared and
    // described, not executed; where the driver describes nothing before executing, the statement runs
    // with a false condition.
    std::vector<std::string> describeColumns(const std::string& sql);

    // For the catalogue functions of this library. Every use of the connection passes here, and is
    // refused with error 5 while a record set of it is read on another thread (PrefetchedRecords).
    const std::shared_ptr<detail::Session>& session() const;

private:
    std::shared_ptr<detail::Session> m_session;
    std::string m_dsn;
    std::string m_dbmsName;
    std::string m_dbmsVersion;
    std::string m_driverName;
    IdentifierQuoting m_identifiers;
};

// The password sent for the data source "DEDAZUD".
std::string dedazudPassword();

} // namespace korvex::source
