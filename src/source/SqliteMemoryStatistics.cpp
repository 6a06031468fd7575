#include "source/SqliteMemoryStatistics.h"

#include <sqlite3.h>

namespace korvex::source {

void stopSqliteMemoryStatistics() noexcept {
    // Once: after SQLite's initialisation the call is refused, and SQLite may log each refusal.
    static const bool stopped = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)stopped;
}

} // namespace korvex::source
