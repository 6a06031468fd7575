/*
 * Turns the diagnostic records of an ODBC handle into Diagnostic values and an OdbcError.
 * readDiagnostics collects at most kMaxRecords records. throwDiagnostics numbers them by
 * errorNumberFor with the phase of the failed call and throws.
 */
#include "source/Check.h"

#include "core/ErrorNumbers.h"
#include "source/OdbcError.h"
#include "source/Utf16.h"

#include <sqlext.h>

#include <algorithm>

namespace korvex::source::detail {

namespace {

constexpr SQLSMALLINT kMaxRecords = 4;
constexpr SQLSMALLINT kMessageChars = 2048;

std::string withoutNuls(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

} // namespace

std::vector<Diagnostic> readDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::vector<Diagnostic> diagnostics;
    for (SQLSMALLINT record = 1; record <= kMaxRecords; ++record) {
        // Holds the five-character SQLSTATE plus its terminator.
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> message(kMessageChars, 0);
        SQLSMALLINT length = 0;
        const SQLRETURN result =
            SQLGetDiagRecW(type, handle, record, state, &native, message.data(), kMessageChars, &length);
        if (!SQL_SUCCEEDED(result)) {
            break;
        }
        // A negative length counts as 0. A message longer than the buffer reports its full length,
        // so it is capped at the 2047 characters that fit: a reported 3000 reads 2047.
        const std::size_t chars = std::min<std::size_t>(std::max<SQLSMALLINT>(length, 0), kMessageChars - 1);
        diagnostics.push_back({fromUtf16(state, 5), static_cast<std::int32_t>(native),
                               withoutNuls(fromUtf16(message.data(), terminatedLength(message.data(), chars)))});
    }
    return diagnostics;
}

void throwDiagnostics(SQLSMALLINT type, SQLHANDLE handle, Phase phase) {
    std::vector<Diagnostic> diagnostics = readDiagnostics(type, handle);
    // A failed call without records still throws a numbered error, under the general SQLSTATE
    // HY000.
    if (diagnostics.empty()) {
        diagnostics.push_back({"HY000", 0, "the ODBC call failed without a diagnostic"});
    }
    const std::int32_t number = errorNumberFor(diagnostics, phase);
    throw OdbcError(number, std::move(diagnostics));
}

} // namespace korvex::source::detail
