#pragma once

#include "core/Error.h"
#include "david/DavidServer.h"
#include "localstore/ItemRecord.h"
#include "localstore/SqliteStatement.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;

namespace korvex::localstore {

// What one run changes in an archive, kept in the archive's own database: each change and its entry
// go into the same transaction, so a crash never leaves one without the other. An item keeps the state
// it had before the run's first change of it, and the revision the run's last change gave it: undoing
// tells an item changed since by its revision.
//
// Every call must come inside the caller's open write transaction, before the change it records.
class RunJournal {
public:
    RunJournal(sqlite3* db, std::string definition, int keep);
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;
    ~RunJournal();

    void created(std::int64_t id);
    // Before an update of `fields` to what `record` holds; an update that would change nothing leaves
    // no entry.
    void updating(std::int64_t id, FieldMask fields, const ItemRecord& record, BindScratch& scratch);
    void deleting(std::int64_t id);

    static core::Error noRunToUndo(const std::string& archiveName, const std::string& definition);
    // Inside a write transaction, or a read transaction for `dryRun`.
    static david::UndoOutcome undo(sqlite3* db, const std::string& archiveName, const std::string& definition,
                                   bool dryRun);

private:
    struct Statements;
    void record(SqliteStatement& statement, std::int64_t id);
    Statements& statements();

    sqlite3* m_db;
    std::string m_definition;
    int m_keep;
    std::optional<std::int64_t> m_run; // made with the first change
    std::unique_ptr<Statements> m_statements;
};

} // namespace korvex::localstore
