#pragma once

#include "core/Value.h"
#include "source/Handle.h"
#include "source/Session.h"

#include <sqlext.h>

#include <string>
#include <vector>

// Running a statement on a data source: its handle, its parameters, the description of its result
// columns. Reading the rows is ResultReader's job; the SQL text is made in Statement.
namespace korvex::source::detail {

// A new statement handle on the session.
Handle newStatement(const Session& session);

// Binds `parameters` and runs `sql` on `statement` (SQLExecDirect). The parameter buffers live only
// for the call, which is all the drivers need.
void executeStatement(const Session& session, const Handle& statement, const std::string& sql,
                      const std::vector<core::Value>& parameters);

struct ColumnDescription {
    std::string name;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
};

// The result columns of a prepared or executed statement, in order.
std::vector<ColumnDescription> describeColumns(const Handle& statement);
std::vector<std::string> describeNames(const Handle& statement);

} // namespace korvex::source::detail
