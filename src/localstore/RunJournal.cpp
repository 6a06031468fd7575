/*
 * Journals the item changes of one run in the archive's SQLite database, and undoes the newest run
 * of a definition that has not been undone yet. A RunJournal enters its run lazily: the first call
 * of created, updating or deleting creates the tables, inserts a journal_runs row, prunes old runs
 * and prepares the three statements. Each later call binds the run and item id to one of them.
 * updating and deleting copy the item's current columns from items, so they must come before the
 * change, and created comes after the insert. undo decides what to do for every entry before it
 * changes any item, then applies the changes and marks the run undone.
 */
#include "localstore/RunJournal.h"

#include "core/IsoDate.h"
#include "localstore/ItemRecord.h"
#include "localstore/SqliteFailure.h"
#include "localstore/StoreError.h"

#include <sqlite3.h>

#include <chrono>
#include <utility>
#include <vector>

namespace korvex::localstore {

namespace {

// What the run did to an item, as kept in journal_items.action.
enum Action : std::int64_t {
    // Reached when deleting follows created for the same item in one run; undo skips it.
    Nothing = 0, // made and deleted again by the same run
    Created = 1,
    Updated = 2,
    Deleted = 3,
};

void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    // The message from sqlite3_exec is freed unread; the thrown text comes from sqlite3_errmsg
    // instead.
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK) {
        throw SqliteFailure(rc, sqlite3_errmsg(db));
    }
}

// IF NOT EXISTS lets the first change of every run call this. The key (run, id) holds one entry
// per item per run, and recordColumnList gives the item columns that are copied.
void createTables(sqlite3* db) {
    exec(db, "CREATE TABLE IF NOT EXISTS journal_runs (run INTEGER PRIMARY KEY, started TEXT NOT NULL, "
             "definition TEXT NOT NULL, undone INTEGER NOT NULL DEFAULT 0)");
    exec(db, "CREATE TABLE IF NOT EXISTS journal_items (run INTEGER NOT NULL, id INTEGER NOT NULL, action INTEGER "
             "NOT NULL, revision INTEGER, prior_revision INTEGER, " +
                 recordColumnList() + ", PRIMARY KEY (run, id)) WITHOUT ROWID");
}

// Lets undo report that no run is kept, instead of failing on a missing table, for an archive that
// never recorded a run.
bool hasJournal(sqlite3* db) {
    SqliteStatement statement(db, "SELECT count(*) FROM sqlite_master WHERE name = 'journal_runs'");
    statement.step();
    return statement.columnInt64(0) == 1;
}

void stepOnce(SqliteStatement& statement) {
    const StatementReset reset(statement);
    statement.step();
}

std::string nowText() {
    return core::isoTimestamp(core::utcTimestamp(std::chrono::system_clock::now()), core::SecondFraction::None).str() +
           "Z";
}

} // namespace

struct RunJournal::Statements {
    // A second created call for the same item in a run keeps the first entry, because of DO
    // NOTHING.
    explicit Statements(sqlite3* db)
        : created(db, "INSERT INTO journal_items (run, id, action, revision) VALUES (?1, ?2, 1, 0) "
                      "ON CONFLICT (run, id) DO NOTHING"),
          // The state before the run's first change stays; the revision follows the last.
          updating(db,
                   "INSERT INTO journal_items (run, id, action, revision, prior_revision, " + recordColumnList() +
                       ") SELECT ?1, id, 2, Revision + 1, Revision, " + recordColumnList() +
                       " FROM items WHERE id = ?2 ON CONFLICT (run, id) DO UPDATE SET revision = excluded.revision"),
          deleting(db, "INSERT INTO journal_items (run, id, action, revision, prior_revision, " + recordColumnList() +
                           ") SELECT ?1, id, 3, NULL, Revision, " + recordColumnList() +
                           " FROM items WHERE id = ?2 ON CONFLICT (run, id) DO UPDATE SET "
                           "action = CASE action WHEN 1 THEN 0 ELSE 3 END, revision = NULL") {}

    // Each statement binds ?1 to the run and ?2 to the item id.
    SqliteStatement created;
    // The first call copies the row with prior_revision = Revision and revision = Revision + 1. A
    // later call only moves revision on: an item at 4 that is updated twice records prior 4 and
    // revision 5, then revision 6.
    SqliteStatement updating;
    // A created entry becomes Nothing, and an updated one becomes Deleted with its first copy
    // kept. When no row has the id, the SELECT yields nothing and no entry is written.
    SqliteStatement deleting;
};

RunJournal::RunJournal(sqlite3* db, std::string definition, int keep)
    : m_db(db), m_definition(std::move(definition)), m_keep(keep) {}

RunJournal::~RunJournal() = default;

// m_run being set means the run was entered, so only the first call writes anything.
RunJournal::Statements& RunJournal::statements() {
    if (m_run) {
        return *m_statements;
    }
    createTables(m_db);
    {
        SqliteStatement begin(m_db, "INSERT INTO journal_runs (started, definition) VALUES (?, ?)");
        const std::string started = nowText();
        begin.bind(1, std::string_view(started));
        begin.bind(2, std::string_view(m_definition));
        begin.step();
    }
    // This is the new row's INTEGER PRIMARY KEY.
    m_run = sqlite3_last_insert_rowid(m_db);
    // The oldest runs beyond the kept number go, this one counted.
    SqliteStatement prune(m_db, "DELETE FROM journal_items WHERE run IN "
                                "(SELECT run FROM journal_runs ORDER BY run DESC LIMIT -1 OFFSET ?)");
    // With keep 3 and runs 1 to 5, where 5 is new, the descending list is 5,4,3,2,1; OFFSET 3
    // leaves 2 and 1 to be deleted.
    prune.bind(1, static_cast<std::int64_t>(m_keep));
    prune.step();
    // Runs are pruned after their items, because the item delete selects the old runs through
    // journal_runs.
    SqliteStatement pruneRuns(
        m_db,
        "DELETE FROM journal_runs WHERE run IN (SELECT run FROM journal_runs ORDER BY run DESC LIMIT -1 OFFSET ?)");
    pruneRuns.bind(1, static_cast<std::int64_t>(m_keep));
    pruneRuns.step();
    m_statements = std::make_unique<Statements>(m_db);
    return *m_statements;
}

// StatementReset lets the same prepared statement be bound again on the next call.
void RunJournal::record(SqliteStatement& statement, std::int64_t id) {
    const StatementReset reset(statement);
    statement.bind(1, *m_run);
    statement.bind(2, id);
    statement.step();
}

void RunJournal::created(std::int64_t id) {
    Statements& s = statements();
    record(s.created, id);
}

// This must come before the item is changed, because the entry copies the row from items.
void RunJournal::updating(std::int64_t id) {
    Statements& s = statements();
    record(s.updating, id);
}

void RunJournal::deleting(std::int64_t id) {
    Statements& s = statements();
    record(s.deleting, id);
}

// Marking the run undone takes it out of the next search, so repeated calls undo older runs one
// after another.
david::UndoOutcome RunJournal::undo(sqlite3* db, const std::string& archiveName, const std::string& definition,
                                    bool dryRun) {
    const auto noRun = [&] {
        return storeError("archive " + archiveName + ": no run of the definition " + definition +
                          " is kept that could be undone");
    };
    if (!hasJournal(db)) {
        throw noRun();
    }
    SqliteStatement last(db, "SELECT run, started FROM journal_runs WHERE definition = ? AND undone = 0 "
                             "ORDER BY run DESC LIMIT 1");
    last.bind(1, std::string_view(definition));
    if (!last.step()) {
        throw noRun();
    }
    const std::int64_t run = last.columnInt64(0);
    david::UndoOutcome outcome;
    outcome.started = std::string(last.columnText(1));
    last.reset();

    // The columns are: the id, the action, the recorded revision, whether the item still exists,
    // its current Revision, and its subject taken from the item, else from the journal copy, else
    // ''.
    SqliteStatement entries(db, "SELECT j.id, j.action, j.revision, i.id IS NOT NULL, i.Revision, "
                                "coalesce(i.Subject, j.Subject, '') FROM journal_items j "
                                "LEFT JOIN items i ON i.id = j.id WHERE j.run = ? ORDER BY j.id");
    SqliteStatement remove(db, "DELETE FROM items WHERE id = ?");
    // With its revision too: the item is as the run before left it, so that run can be undone next.
    const std::string columns = recordColumnList() + ", Revision";
    // Restoring writes prior_revision back into Revision.
    const std::string kept = recordColumnList() + ", prior_revision";
    SqliteStatement restore(db, "UPDATE items SET (" + columns + ") = (SELECT " + kept +
                                    " FROM journal_items WHERE run = ?1 AND id = ?2) WHERE id = ?2");
    SqliteStatement recreate(db, "INSERT INTO items (id, " + columns + ") SELECT id, " + kept +
                                     " FROM journal_items WHERE run = ?1 AND id = ?2");
    // Decided first, changed after: the reading never sees its own changes.
    std::vector<std::pair<SqliteStatement*, std::int64_t>> changes;
    entries.bind(1, run);
    while (entries.step()) {
        const std::int64_t id = entries.columnInt64(0);
        const std::int64_t action = entries.columnInt64(1);
        const bool exists = entries.columnInt64(3) != 0;
        // A NULL recorded revision, as from a delete, never matches. For example, recorded 5 with
        // current 5 means untouched since the run; current 7 means changed since, so the item is
        // left alone.
        const bool asTheRunLeftIt =
            exists && entries.columnType(2) != SQLITE_NULL && entries.columnInt64(4) == entries.columnInt64(2);
        SqliteStatement* change = nullptr;
        switch (action) {
        case Created:
            if (!exists) {
                continue; // deleted since: nothing left to take back
            }
            // A created entry records revision 0, so the item is removed only while its Revision
            // is still 0.
            change = asTheRunLeftIt ? &remove : nullptr;
            break;
        case Updated:
            change = asTheRunLeftIt ? &restore : nullptr;
            break;
        case Deleted:
            // If an item with that id exists again, it is left alone.
            change = exists ? nullptr : &recreate;
            break;
        default:
            continue;
        }
        if (change == nullptr) {
            // Items left alone are reported by subject.
            outcome.leftAlone.emplace_back(entries.columnText(5));
        } else {
            changes.emplace_back(change, id);
        }
    }
    entries.reset();
    // This is counted before the dry-run check, so a dry run reports how many items it would
    // restore.
    outcome.restored = static_cast<std::int64_t>(changes.size());
    for (const auto& [change, id] : changes) {
        if (dryRun) {
            break;
        }
        const StatementReset reset(*change);
        // remove has only the id parameter, while restore and recreate also need the run.
        if (change == &remove) {
            change->bind(1, id);
        } else {
            change->bind(1, run);
            change->bind(2, id);
        }
        change->step();
    }
    // A dry run leaves the run available to undo.
    if (!dryRun) {
        SqliteStatement undone(db, "UPDATE journal_runs SET undone = 1 WHERE run = ?");
        undone.bind(1, run);
        stepOnce(undone);
    }
    return outcome;
}

} // namespace korvex::localstore
