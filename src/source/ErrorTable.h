#pragma once

#include "core/Error.h"
#include "source/Diagnostic.h"

#include <cstdint>
#include <vector>

namespace korvex::source {

// Connecting, where a failing link means the data source cannot be opened, or using an open
// connection, where it means the connection was lost.
enum class Phase { Connect, Use };

// The system's error number for the diagnostics of one failed call. The one table behind it keys on
// the SQLSTATE and, where a driver is vague (SQLite's HY000), on the native code or the message.
std::int32_t errorNumberFor(const std::vector<Diagnostic>& diagnostics, Phase phase);

// True when the error says the connection to the data source is gone (SQLSTATE class 08, 57P0x):
// reconnecting may help, repeating the statement on this connection will not.
bool isConnectionLost(const core::Error& error);

} // namespace korvex::source
