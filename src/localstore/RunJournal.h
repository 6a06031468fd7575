#pragma once

#include "core/Error.h"
#include "david/DavidServer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

struct sqlite3;

namespace korvex::localstore {

// What one run changes in an archive, kept in the archive's own database: each change and its entry
// go into the same statement, so a crash never leaves one without the other. An item keeps the state
// it had before the run's first change of it, and the revision the run's last change gave it: undoing
// tells an item changed since by its revision.
//
// The entries are written by triggers of this connection alone, which see the prior row as SQLite
// holds it anyway: copying it with a statement of its own would look the item up and compare it again.
class RunJournal {
public:
    RunJournal(sqlite3* db, std::string definition, int keep);
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;
    // Recording ends with the connection, or with stop().
    ~RunJournal();

    // Inside the caller's open write transaction, before each change of the items: the run is entered
    // with its first change, so a run that changes nothing keeps no entry.
    void beforeChange();
    // After the item `id` was inserted.
    void created(std::int64_t id);
    // Before the caller commits: writes what the run keeps in memory, in the same transaction.
    void flush();
    // After the caller rolled its transaction back.
    void discardPending() noexcept;
    // Ends the recording while the connection stays open: later changes are not this run's.
    void stop();

    static core::Error noRunToUndo(const std::string& archiveName, const std::string& definition);
    // Inside a write transaction, or a read transaction for `dryRun`.
    static david::UndoOutcome undo(sqlite3* db, const std::string& archiveName, const std::string& definition,
                                   bool dryRun);

private:
    void start();

    sqlite3* m_db;
    std::string m_definition;
    int m_keep;
    std::optional<std::int64_t> m_run;                              // made with the first change
    std::optional<std::pair<std::int64_t, std::int64_t>> m_created; // ids created since the last flush
};

} // namespace korvex::localstore
