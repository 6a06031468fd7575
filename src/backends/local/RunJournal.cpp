#include "backends/local/RunJournal.h"

#include "backends/local/ItemRecord.h"
#include "backends/local/PriorRows.h"
#include "backends/local/StoreError.h"
#include "core/ErrorNumbers.h"
#include "core/IsoDate.h"
#include "sqlite/Failure.h"
#include "sqlite/Statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace korvex::localstore {

namespace {

// What the run did to an item, as kept in journal_items.action.
enum Action : std::int64_t {
    Created = 1,
    Updated = 2,
    Deleted = 3,
};

void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK) {
        throw sqlite::Failure(rc, sqlite3_errmsg(db));
    }
}

void createTables(sqlite3* db) {
    // Runs follow each other (one run holds an archive at a time), so each run's rows are one range of
    // rowids from its first_row on: pruning and undoing find them without an index, which would cost
    // every change as much again.
    exec(db, "CREATE TABLE IF NOT EXISTS journal_runs (run INTEGER PRIMARY KEY, first_row INTEGER NOT NULL, "
             "started TEXT NOT NULL, "
             "definition TEXT NOT NULL, undone INTEGER NOT NULL DEFAULT 0)");
    // The rows an earlier version kept, one per change: an item changed twice by a run has two rows, the
    // first holding its state before the run, the last the revision the run left. Runs of this version
    // keep theirs packed in journal_blocks, and read them back in this shape.
    exec(db, "CREATE TABLE IF NOT EXISTS journal_items (run INTEGER NOT NULL, id INTEGER NOT NULL, action INTEGER "
             "NOT NULL, revision INTEGER, prior_revision INTEGER, " +
                 recordColumnList() + ")");
    // The items a run created, as ranges of ids: a run creates its items one after the other, and a row
    // per item would cost as much as the item's own.
    exec(db, "CREATE TABLE IF NOT EXISTS journal_created (run INTEGER NOT NULL, first_id INTEGER NOT NULL, "
             "last_id INTEGER NOT NULL)");
    // The prior rows of the items a run updated or deleted, one packed string per commit point.
    exec(db, "CREATE TABLE IF NOT EXISTS journal_blocks (run INTEGER NOT NULL, data BLOB NOT NULL)");
}

// Unpacks the prior rows `run` kept, in the order it captured them, into a table of this connection
// shaped as journal_items; false when the run kept none that way.
bool unpackPriorRows(sqlite3* db, std::int64_t run) {
    sqlite::Statement blocks(db, "SELECT data FROM journal_blocks WHERE run = ? ORDER BY rowid");
    blocks.bind(1, run);
    if (!blocks.step()) {
        return false;
    }
    exec(db, "CREATE TEMP TABLE IF NOT EXISTS korvex_undo_items (run INTEGER NOT NULL, id INTEGER NOT NULL, "
             "action INTEGER NOT NULL, revision INTEGER, prior_revision INTEGER, " +
                 recordColumnList() + ")");
    exec(db, "DELETE FROM temp.korvex_undo_items");
    std::string sql = "INSERT INTO temp.korvex_undo_items (run, id, action, revision, prior_revision, " +
                      recordColumnList() + ") VALUES (?1";
    for (int parameter = 2; parameter <= 5 + kRecordColumns; ++parameter) {
        sql += ", ?" + std::to_string(parameter);
    }
    sqlite::Statement insert(db, sql + ")");
    insert.bind(1, run);
    do {
        const auto data = blocks.columnBlob(0);
        insertPriorRows(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), insert);
    } while (blocks.step());
    return true;
}

bool hasTable(sqlite3* db, std::string_view name) {
    sqlite::Statement statement(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    statement.bind(1, name);
    statement.step();
    return statement.columnInt64(0) == 1;
}

} // namespace

std::string RunJournal::captureCondition(Capture action) {
    return std::string(kCaptureFunction) + "(" + std::to_string(static_cast<int>(action)) + ", id, Revision, " +
           recordColumnList() + ")";
}

RunJournal::RunJournal(sqlite3* db, std::string definition, int keep)
    : m_db(db), m_definition(std::move(definition)), m_keep(keep) {}

RunJournal::~RunJournal() = default;

void RunJournal::stop() {
    if (m_run) {
        flush();
        m_run.reset();
    }
}

void RunJournal::capture(int count, sqlite3_value** values) {
    appendPriorRow(m_prior, count, values);
}

void RunJournal::forgetChange() noexcept {
    m_prior.resize(m_changeAt);
}

void RunJournal::created(std::int64_t id) {
    if (m_created && m_created->second + 1 == id) {
        m_created->second = id;
        return;
    }
    flush();
    m_created = {id, id};
}

void RunJournal::flush() {
    if (m_created) {
        sqlite::Statement statement(m_db, "INSERT INTO journal_created (run, first_id, last_id) VALUES (?, ?, ?)");
        statement.bind(1, *m_run);
        statement.bind(2, m_created->first);
        statement.bind(3, m_created->second);
        statement.step();
        m_created.reset();
    }
    if (!m_prior.empty()) {
        sqlite::Statement statement(m_db, "INSERT INTO journal_blocks (run, data) VALUES (?, ?)");
        statement.bind(1, *m_run);
        statement.bindBlob(2, std::span(reinterpret_cast<const std::uint8_t*>(m_prior.data()), m_prior.size()));
        statement.step();
        m_prior.clear();
        m_changeAt = 0;
    }
}

void RunJournal::discardPending() noexcept {
    m_created.reset();
    m_prior.clear();
    m_changeAt = 0;
}

void RunJournal::beforeChange() {
    if (!m_run) {
        start();
    }
    m_changeAt = m_prior.size();
}

void RunJournal::start() {
    createTables(m_db);
    // The oldest runs beyond the kept number go, the new one counted, before the new one takes the row
    // numbers after the last row left: an emptied table numbers its rows from 1 again.
    const auto keepBefore = static_cast<std::int64_t>(m_keep - 1);
    sqlite::Statement prune(m_db, "DELETE FROM journal_items WHERE rowid < coalesce((SELECT min(first_row) FROM "
                                  "(SELECT first_row FROM journal_runs ORDER BY run DESC LIMIT ?)), "
                                  "9223372036854775807)");
    prune.bind(1, keepBefore);
    prune.step();
    sqlite::Statement pruneRuns(
        m_db,
        "DELETE FROM journal_runs WHERE run IN (SELECT run FROM journal_runs ORDER BY run DESC LIMIT -1 OFFSET ?)");
    pruneRuns.bind(1, keepBefore);
    pruneRuns.step();
    exec(m_db, "DELETE FROM journal_created WHERE run NOT IN (SELECT run FROM journal_runs)");
    exec(m_db, "DELETE FROM journal_blocks WHERE run NOT IN (SELECT run FROM journal_runs)");
    {
        sqlite::Statement begin(m_db, "INSERT INTO journal_runs (first_row, started, definition) VALUES "
                                      "((SELECT coalesce(max(rowid), 0) + 1 FROM journal_items), ?, ?)");
        const std::string started = core::utcText(std::chrono::system_clock::now(), core::SecondFraction::None);
        begin.bind(1, std::string_view(started));
        begin.bind(2, std::string_view(m_definition));
        begin.step();
    }
    m_run = sqlite3_last_insert_rowid(m_db); // only once everything above held
}

core::Error RunJournal::noRunToUndo(const std::string& archiveName, const std::string& definition) {
    return core::Error(core::errors::NothingToUndo, "archive " + archiveName + ": no run of the definition " +
                                                        definition + " is kept that could be undone");
}

bool RunJournal::hasRunToUndo(sqlite3* db, const std::string& definition) {
    if (!hasTable(db, "journal_runs")) {
        return false;
    }
    sqlite::Statement last(db, "SELECT 1 FROM journal_runs WHERE definition = ? AND undone = 0 LIMIT 1");
    last.bind(1, std::string_view(definition));
    return last.step();
}

namespace {

// The run an undo takes back, and where its rows are: journals of three generations are read alike.
struct UndoneRun {
    std::int64_t run = 0;
    std::string started;
    // The table holding the items' rows as they were before the run, one per change: runs of this
    // version keep them packed and are unpacked into a temporary table; earlier ones kept them in
    // journal_items, from the run's first_row on.
    std::string priorRows;
    std::int64_t firstRow = 0;
    bool unpacked = false;
    // The ranges of the ids the run created; a journal from before the ranges has a row per created
    // item in priorRows instead (hasRanges false).
    std::vector<std::pair<std::int64_t, std::int64_t>> createdRanges;
    bool hasRanges = false;

    bool created(std::int64_t id) const {
        const auto after = std::ranges::upper_bound(createdRanges, id, {}, [](const auto& r) { return r.first; });
        return after != createdRanges.begin() && id <= std::prev(after)->second;
    }
};

std::optional<UndoneRun> lastRun(sqlite3* db, const std::string& definition) {
    if (!hasTable(db, "journal_runs")) {
        return std::nullopt;
    }
    sqlite::Statement last(db, "SELECT run, started, first_row FROM journal_runs WHERE definition = ? AND undone = 0 "
                               "ORDER BY run DESC LIMIT 1");
    last.bind(1, std::string_view(definition));
    if (!last.step()) {
        return std::nullopt;
    }
    UndoneRun found;
    found.run = last.columnInt64(0);
    found.started = std::string(last.columnText(1));
    found.unpacked = hasTable(db, "journal_blocks") && unpackPriorRows(db, found.run);
    found.priorRows = found.unpacked ? "temp.korvex_undo_items" : "journal_items";
    found.firstRow = found.unpacked ? 1 : last.columnInt64(2);
    found.hasRanges = hasTable(db, "journal_created");
    if (found.hasRanges) {
        sqlite::Statement ranges(db, "SELECT first_id, last_id FROM journal_created WHERE run = ? ORDER BY first_id");
        ranges.bind(1, found.run);
        while (ranges.step()) {
            found.createdRanges.emplace_back(ranges.columnInt64(0), ranges.columnInt64(1));
        }
    }
    return found;
}

// One item's rows in the run: the first says what the run found, the last what it left; and the item
// as it is now.
struct ItemRows {
    std::int64_t id = 0;
    std::int64_t firstAction = 0;
    std::int64_t firstRow = 0;
    std::int64_t lastAction = 0;
    std::optional<std::int64_t> lastRevision;
    bool exists = false;
    std::int64_t revision = 0;
    std::string name;
};

// Hands every item the run touched, with its rows, to `each` in id order, one item at a time. A
// created item still there comes first, as the run left it (revision 0) unless a later row of the run
// says otherwise.
void forEachTouchedItem(sqlite3* db, const UndoneRun& run, const std::function<void(const ItemRows&)>& each) {
    sqlite::Statement entries(
        db, "SELECT j.id, j.action, j.revision, j.rowid, i.id IS NOT NULL, i.Revision, "
            "coalesce(i.Subject, j.Subject, '') FROM " +
                run.priorRows + " j LEFT JOIN items i ON i.id = j.id WHERE j.rowid >= ?2 AND j.run = ?1" +
                std::string(run.hasRanges ? " UNION ALL SELECT i.id, 1, 0, -1, 1, i.Revision, coalesce(i.Subject, '') "
                                            "FROM journal_created c JOIN items i ON i.id BETWEEN c.first_id AND "
                                            "c.last_id WHERE c.run = ?1"
                                          : "") +
                " ORDER BY 1, 4");
    entries.bind(1, run.run);
    entries.bind(2, run.firstRow);
    std::optional<ItemRows> current;
    while (entries.step()) {
        const std::int64_t id = entries.columnInt64(0);
        if (!current || current->id != id) {
            if (current) {
                each(*current);
            }
            current = ItemRows{
                id,           entries.columnInt64(1),      entries.columnInt64(3), 0,
                std::nullopt, entries.columnInt64(4) != 0, entries.columnInt64(5), std::string(entries.columnText(6))};
        }
        current->lastAction = entries.columnInt64(1);
        current->lastRevision =
            entries.columnType(2) == SQLITE_NULL ? std::nullopt : std::optional<std::int64_t>(entries.columnInt64(2));
    }
    if (current) {
        each(*current);
    }
}

// What the undo does to one item: nothing left of it to take back, left alone (changed since), or
// removed, restored or made again from the row before the run.
enum class Undo { Nothing, LeaveAlone, Remove, Restore, Recreate };

Undo decide(const ItemRows& item, const UndoneRun& run) {
    const bool deletedAtEnd = item.lastAction == Deleted;
    const bool asTheRunLeftIt = item.exists && item.lastRevision && item.revision == *item.lastRevision;
    if (item.firstAction == Created || run.created(item.id)) {
        if (deletedAtEnd || !item.exists) {
            return Undo::Nothing;
        }
        return asTheRunLeftIt ? Undo::Remove : Undo::LeaveAlone;
    }
    if (deletedAtEnd) {
        return item.exists ? Undo::LeaveAlone : Undo::Recreate;
    }
    return asTheRunLeftIt ? Undo::Restore : Undo::LeaveAlone;
}

// One decided change: what to do, to which item, from which row.
struct Step {
    Undo undo;
    std::int64_t id;
    std::int64_t firstRow; // the item as it was before the run
};

// Carries out the decisions, after all of them were made: the reading never sees its own changes.
void apply(sqlite3* db, const UndoneRun& run, const std::vector<Step>& steps) {
    sqlite::Statement remove(db, "DELETE FROM items WHERE id = ?");
    // With its revision too: the item is as the run before left it, so that run can be undone next.
    const std::string columns = recordColumnList() + ", Revision";
    const std::string kept = recordColumnList() + ", prior_revision";
    sqlite::Statement restore(db, "UPDATE items SET (" + columns + ") = (SELECT " + kept + " FROM " + run.priorRows +
                                      " WHERE rowid = ?1) WHERE id = ?2");
    sqlite::Statement recreate(db, "INSERT INTO items (id, " + columns + ") SELECT id, " + kept + " FROM " +
                                       run.priorRows + " WHERE rowid = ?1");
    for (const Step& step : steps) {
        sqlite::Statement& change = step.undo == Undo::Remove    ? remove
                                    : step.undo == Undo::Restore ? restore
                                                                 : recreate;
        const sqlite::StatementReset reset(change);
        if (step.undo == Undo::Remove) {
            change.bind(1, step.id);
        } else {
            change.bind(1, step.firstRow);
            if (step.undo == Undo::Restore) {
                change.bind(2, step.id);
            }
        }
        change.step();
    }
    sqlite::Statement undone(db, "UPDATE journal_runs SET undone = 1 WHERE run = ?");
    undone.bind(1, run.run);
    undone.step();
}

} // namespace

archive::UndoOutcome RunJournal::undo(sqlite3* db, const std::string& archiveName, const std::string& definition,
                                      bool dryRun) {
    const std::optional<UndoneRun> run = lastRun(db, definition);
    if (!run) {
        throw noRunToUndo(archiveName, definition);
    }
    archive::UndoOutcome outcome;
    outcome.started = run->started;
    std::vector<Step> steps;
    forEachTouchedItem(db, *run, [&](const ItemRows& item) {
        const Undo undo = decide(item, *run);
        if (undo == Undo::LeaveAlone) {
            outcome.leftAlone.push_back(item.name);
        } else if (undo != Undo::Nothing) {
            steps.push_back({undo, item.id, item.firstRow});
        }
    });
    outcome.restored = static_cast<std::int64_t>(steps.size());
    if (!dryRun) {
        apply(db, *run, steps);
    }
    if (run->unpacked) {
        exec(db, "DELETE FROM temp.korvex_undo_items");
    }
    return outcome;
}

} // namespace korvex::localstore
