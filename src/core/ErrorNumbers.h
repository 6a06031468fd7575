#pragma once

#include <cstdint>

namespace korvex::core::errors {

constexpr std::int32_t fromHResult(std::uint32_t code) {
    return static_cast<std::int32_t>(code);
}

// Data-source errors, numbered as the data layer has always reported them.
constexpr std::int32_t PermissionDenied = fromHResult(0x80040E09u);
constexpr std::int32_t DataSourceNotFound = fromHResult(0x80004005u);
constexpr std::int32_t ParameterWithoutValue = fromHResult(0x80040E10u);
constexpr std::int32_t SyntaxError = fromHResult(0x80040E14u);
constexpr std::int32_t UnknownTable = fromHResult(0x80040E37u);
constexpr std::int32_t LoginRejected = fromHResult(0x80040E4Du);
// Any other driver diagnostic: the text shown is the generic one, the driver's words travel as detail.
constexpr std::int32_t DataSourceError = fromHResult(0x80040E21u);
// The connection to the data source broke while in use (SQLSTATE class 08, 57P0x): a reconnect may help.
constexpr std::int32_t ConnectionLost = fromHResult(0x800A0E7Du);

// Run-time errors.
constexpr std::int32_t InvalidProcedureCall = 5;
constexpr std::int32_t Overflow = 6;
constexpr std::int32_t SubscriptOutOfRange = 9;
constexpr std::int32_t Interrupted = 18;   // a run cancelled by the user
constexpr std::int32_t InternalError = 51; // a fault of the program itself
constexpr std::int32_t FileNotFound = 53;
constexpr std::int32_t FileAccess = 75;
constexpr std::int32_t MissingControl = 340;
constexpr std::int32_t InvalidPropertyValue = 380;
constexpr std::int32_t NoCurrentRecord = 3021;
constexpr std::int32_t ColumnNotFound = 3265;

// A call into the David server that failed (the code a late-bound server call raises).
constexpr std::int32_t ServerError = fromHResult(0x80020009u);

// Korvex's own refusals, numbered beyond the old program's codes: each has a text of its own.
constexpr std::int32_t RemovalRefused = 1001;      // more items would be removed than the definition allows
constexpr std::int32_t RemovalNeedsKey = 1002;     // ENTFERNEN=1 without a key column
constexpr std::int32_t PasswordUnavailable = 1003; // a password file, variable or login file that is not used
constexpr std::int32_t NothingToUndo = 1004;       // no run of the definition is kept that could be undone

} // namespace korvex::core::errors
