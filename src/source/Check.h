#pragma once

#include "source/Diagnostic.h"
#include "source/ErrorTable.h"

#include <sql.h>

#include <vector>

namespace korvex::source::detail {

// The diagnostic records of `handle`, at most a few: some drivers misbehave when asked for many.
std::vector<Diagnostic> readDiagnostics(SQLSMALLINT type, SQLHANDLE handle);

// Throws OdbcError for the diagnostics of `handle`, numbered by the error table.
[[noreturn]] void throwDiagnostics(SQLSMALLINT type, SQLHANDLE handle, Phase phase);

// Throws when `result` is neither SQL_SUCCESS nor SQL_SUCCESS_WITH_INFO.
inline void check(SQLRETURN result, SQLSMALLINT type, SQLHANDLE handle, Phase phase = Phase::Use) {
    if (!SQL_SUCCEEDED(result)) {
        throwDiagnostics(type, handle, phase);
    }
}

} // namespace korvex::source::detail
