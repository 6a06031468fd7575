/*
 * Keeps the per-run record of card changes in a SQLite file that is opened, and its tables
 * created, on first use. beginRun adds a run and prunes older runs of the same book, and intend
 * records each change before it is sent. confirm later stores the ETag the server named. lastRun,
 * hasRun and lastSent read the record back for undo and merging, while markUndone and
 * followRestoredCard update it after an undo. Each access goes through journal(), which turns
 * SQLite failures into errors naming the file.
 */
#include "backends/carddav/CardJournal.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/IsoDate.h"
#include "sqlite/Connection.h"
#include "sqlite/Failure.h"
#include "sqlite/Statement.h"
#include "sqlite/Transaction.h"

#include <sqlite3.h>

#include <chrono>
#include <system_error>

namespace korvex::carddav {

namespace {

std::string text(const sqlite::Statement& statement, int column) {
    return std::string(statement.columnText(column));
}

} // namespace

CardJournal::CardJournal(std::filesystem::path file) : m_file(std::move(file)) {}

CardJournal::~CardJournal() = default;

template <typename Work>
auto CardJournal::journal(const char* action, Work&& work) {
    // The work's return type passes through, so one wrapper serves readers that return values and
    // writers that return nothing. `action` completes the message, as in "cannot be read: …".
    try {
        return work(db());
    } catch (const sqlite::Failure& failure) {
        throw core::Error(core::errors::ServerError, "the journal of address book runs " + m_file.string() +
                                                         " cannot " + action + ": " + failure.what());
    }
}

sqlite::Connection& CardJournal::db() {
    // The connection and schema are made once per object and then reused. The prepared statement
    // in m_intend depends on this connection staying open.
    if (m_db) {
        return *m_db;
    }
    std::error_code ignored; // a folder that cannot be made shows as the file that cannot be opened
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    auto opened = std::make_unique<sqlite::Connection>(m_file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Waits up to 10 s for another process holding the file instead of failing at once; WAL lets
    // readers go on while one writes.
    opened->exec("PRAGMA busy_timeout = 10000");
    opened->exec("PRAGMA journal_mode = WAL");
    // Each change is a transaction of its own: a killed run loses none of them without a sync per card,
    // which would bound a run by the disk instead of the server.
    opened->exec("PRAGMA synchronous = NORMAL");
    opened->exec("CREATE TABLE IF NOT EXISTS runs (run INTEGER PRIMARY KEY, book TEXT NOT NULL, definition TEXT "
                 "NOT NULL, started TEXT NOT NULL, undone INTEGER NOT NULL DEFAULT 0)");
    // One row per run and card URL, so repeated changes of a card within a run fold into one row,
    // stored by that key.
    opened->exec("CREATE TABLE IF NOT EXISTS changes (run INTEGER NOT NULL, url TEXT NOT NULL, action INTEGER NOT "
                 "NULL, prior_text TEXT, prior_etag TEXT, sent_text TEXT, etag_after TEXT, confirmed INTEGER NOT "
                 "NULL DEFAULT 0, PRIMARY KEY (run, url)) WITHOUT ROWID");
    m_db = std::move(opened);
    return *m_db;
}

std::int64_t CardJournal::beginRun(const std::string& book, const std::string& definition, int keep) {
    return journal("be written", [&](sqlite::Connection& db) {
        sqlite::Transaction transaction(db);
        const std::string started = core::utcText(std::chrono::system_clock::now(), core::SecondFraction::None);
        sqlite::Statement insert(db.handle(), "INSERT INTO runs (book, definition, started) VALUES (?, ?, ?)");
        insert.bind(1, book);
        insert.bind(2, definition);
        insert.bind(3, started);
        insert.step();
        // The new run's id is the rowid of this insert, read before the prunes below run.
        const std::int64_t run = sqlite3_last_insert_rowid(db.handle());
        // Skips the book's newest `keep` runs, newest first. With keep 3 and runs 1 to 5 (5 being
        // the new one), runs 2 and 1 are selected. keep 0 would select the new run too;
        // DavCollection journals only with keep above zero.
        const std::string older = "SELECT run FROM runs WHERE book = ?1 ORDER BY run DESC LIMIT -1 OFFSET ?2";
        // changes goes first, while the run rows that select its rows still exist. The insert and
        // both deletions commit together.
        for (const char* table : {"changes", "runs"}) {
            sqlite::Statement prune(db.handle(), std::string("DELETE FROM ") + table + " WHERE run IN (" + older + ")");
            prune.bind(1, book);
            prune.bind(2, static_cast<std::int64_t>(keep));
            prune.step();
        }
        transaction.commit();
        return run;
    });
}

void CardJournal::intend(std::int64_t run, const Change& change) {
    journal("be written", [&](sqlite::Connection& db) {
        if (!m_intend) {
            // Prepared once and reused, since intend runs per card. On a repeat change of the same
            // card, the row keeps its first prior text and ETag. The action folds: Created then
            // Deleted becomes Nothing (1 and 3 give 0), a row at Nothing or Created keeps its
            // action, and otherwise the new action wins, so Updated then Deleted gives Deleted.
            // The new write is not confirmed yet, so etag_after and confirmed are cleared.
            m_intend = std::make_unique<sqlite::Statement>(
                db.handle(),
                "INSERT INTO changes (run, url, action, prior_text, prior_etag, sent_text) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (run, url) DO UPDATE SET "
                "sent_text = excluded.sent_text, etag_after = NULL, confirmed = 0, action = CASE WHEN action = 1 "
                "AND excluded.action = 3 THEN 0 WHEN action IN (0, 1) THEN action ELSE excluded.action END");
        }
        // Reset even when the step fails, so that the next change starts afresh.
        const sqlite::StatementReset reset(*m_intend);
        m_intend->bind(1, run);
        m_intend->bind(2, change.url);
        m_intend->bind(3, static_cast<std::int64_t>(change.action));
        m_intend->bind(4, change.priorText);
        m_intend->bind(5, change.priorEtag);
        m_intend->bind(6, change.sentText);
        m_intend->step();
    });
}

void CardJournal::confirm(std::int64_t run, const std::vector<Change>& changes) {
    if (changes.empty()) {
        return;
    }
    journal("be written", [&](sqlite::Connection& db) {
        sqlite::Transaction transaction(db);
        sqlite::Statement update(db.handle(),
                                 "UPDATE changes SET etag_after = ?3, confirmed = 1 WHERE run = ?1 AND url = ?2");
        for (const Change& change : changes) {
            const sqlite::StatementReset reset(update);
            update.bind(1, run);
            update.bind(2, change.url);
            update.bind(3, change.etagAfter);
            update.step();
        }
        transaction.commit();
    });
}

std::optional<CardJournal::Run> CardJournal::lastRun(const std::string& book, const std::string& definition) {
    return journal("be read", [&](sqlite::Connection& db) -> std::optional<Run> {
        sqlite::Statement last(db.handle(), "SELECT run, started FROM runs WHERE book = ? AND definition = ? AND "
                                            "undone = 0 ORDER BY run DESC LIMIT 1");
        last.bind(1, book);
        last.bind(2, definition);
        // Undone runs are skipped, so after an undo the run before it becomes the last one.
        if (!last.step()) {
            return std::nullopt;
        }
        Run found{last.columnInt64(0), text(last, 1), {}};
        sqlite::Statement changes(db.handle(), "SELECT url, action, prior_text, prior_etag, sent_text, etag_after, "
                                               "confirmed FROM changes WHERE run = ? ORDER BY url");
        changes.bind(1, found.id);
        while (changes.step()) {
            found.changes.push_back({text(changes, 0), static_cast<Action>(changes.columnInt64(1)), text(changes, 2),
                                     text(changes, 3), text(changes, 4), text(changes, 5),
                                     changes.columnInt64(6) != 0});
        }
        return found;
    });
}

bool CardJournal::hasRun(const std::string& book, const std::string& definition) {
    return journal("be read", [&](sqlite::Connection& db) {
        sqlite::Statement last(db.handle(),
                               "SELECT 1 FROM runs WHERE book = ? AND definition = ? AND undone = 0 LIMIT 1");
        last.bind(1, book);
        last.bind(2, definition);
        return last.step();
    });
}

std::optional<std::string> CardJournal::lastSent(const std::string& url) {
    return journal("be read", [&](sqlite::Connection& db) -> std::optional<std::string> {
        // Empty sent_text marks a deletion. The newest non-empty text across every kept run is
        // taken, whatever its definition and whether it was undone or not.
        sqlite::Statement last(
            db.handle(), "SELECT sent_text FROM changes WHERE url = ? AND sent_text <> '' ORDER BY run DESC LIMIT 1");
        last.bind(1, url);
        if (!last.step()) {
            return std::nullopt;
        }
        return text(last, 0);
    });
}

void CardJournal::markUndone(std::int64_t run) {
    journal("be written", [&](sqlite::Connection& db) {
        sqlite::Statement undone(db.handle(), "UPDATE runs SET undone = 1 WHERE run = ?");
        undone.bind(1, run);
        undone.step();
    });
}

void CardJournal::followRestoredCard(const std::string& url, const std::string& oldEtag, const std::string& newEtag) {
    // An empty old ETag would also match every deletion row, whose etag_after is empty.
    if (oldEtag.empty()) {
        return;
    }
    journal("be written", [&](sqlite::Connection& db) {
        sqlite::Statement follow(db.handle(), "UPDATE changes SET etag_after = ?3 WHERE url = ?1 AND etag_after = ?2");
        follow.bind(1, url);
        follow.bind(2, oldEtag);
        follow.bind(3, newEtag);
        follow.step();
    });
}

} // namespace korvex::carddav
