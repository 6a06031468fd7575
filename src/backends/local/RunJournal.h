#pragma once

#include "archive/Archive.h"
#include "core/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

struct sqlite3;
struct sqlite3_value;

namespace korvex::localstore {

// What one run changes in an archive, kept in the archive's own database: the entries are written at
// each of the caller's commit points, in the same transaction as the changes they record, so a crash
// never leaves a change without its entry. An item keeps the state it had before the run's first
// change of it, and the revision the run's last change gave it: undoing tells an item changed since
// by its revision.
//
// The statement that updates or deletes an item hands its prior row to capture() as it finds it:
// copying the row with a statement of its own, or by a trigger, costs a run about as much again as
// the change itself.
class RunJournal {
public:
    // The SQL function through which a statement hands an item's prior row to capture().
    static constexpr const char* kCaptureFunction = "korvex_prior";
    enum class Capture { Updated = 2, Deleted = 3 };
    // The condition to put last in the WHERE of a statement that updates or deletes one item: true,
    // after handing the row to the journal.
    static std::string captureCondition(Capture action);

    RunJournal(sqlite3* db, std::string definition, int keep);
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;
    ~RunJournal();

    // Inside the caller's open write transaction, before each change of the items: the run is entered
    // with its first change, so a run that changes nothing keeps no entry.
    void beforeChange();
    // The prior row of an item the statement under way changes (see appendPriorRow).
    void capture(int count, sqlite3_value** values);
    // After the statement under way failed or changed nothing: what it captured is no change.
    void forgetChange() noexcept;
    // After the item `id` was inserted.
    void created(std::int64_t id);
    // Before the caller commits: writes what the run keeps in memory, in the same transaction.
    void flush();
    // After the caller rolled its transaction back.
    void discardPending() noexcept;
    // Ends the recording: later changes are not this run's.
    void stop();

    static core::Error noRunToUndo(const std::string& archiveName, const std::string& definition);
    static bool hasRunToUndo(sqlite3* db, const std::string& definition);
    // Inside a write transaction, or a read transaction for `dryRun`.
    static archive::UndoOutcome undo(sqlite3* db, const std::string& archiveName, const std::string& definition,
                                     bool dryRun);

private:
    void start();

    sqlite3* m_db;
    std::string m_definition;
    int m_keep;
    std::optional<std::int64_t> m_run;                              // made with the first change
    std::optional<std::pair<std::int64_t, std::int64_t>> m_created; // ids created since the last flush
    std::string m_prior;                                            // prior rows captured since the last flush
    std::size_t m_changeAt = 0;                                     // where the change under way began in m_prior
};

} // namespace korvex::localstore
