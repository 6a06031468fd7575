#include "backends/carddav/CardJournal.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/IsoDate.h"

#include <sqlite3.h>

#include <chrono>
#include <system_error>

namespace korvex::carddav {

// A prepared statement of the journal, finalized with its scope; a failure names the journal's file.
class CardJournal::Statement {
public:
    Statement(sqlite3* db, const std::filesystem::path& file, const std::string& sql)
        : m_db(db), m_where("the journal of address book runs " + file.string()) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK) {
            fail();
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }

    Statement& bind(int index, const std::string& text) {
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, std::int64_t number) {
        sqlite3_bind_int64(m_stmt, index, number);
        return *this;
    }
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            fail();
        }
        return rc == SQLITE_ROW;
    }
    void reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    std::int64_t number(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))) : "";
    }

private:
    [[noreturn]] void fail() const {
        throw core::Error(core::errors::ServerError, m_where + ": " + sqlite3_errmsg(m_db));
    }

    sqlite3* m_db;
    std::string m_where;
    sqlite3_stmt* m_stmt = nullptr;
};

CardJournal::Statement CardJournal::prepare(const std::string& sql) {
    return Statement(db(), m_file, sql);
}

void CardJournal::Closer::operator()(sqlite3* db) const noexcept {
    sqlite3_close_v2(db);
}

CardJournal::CardJournal(std::filesystem::path file) : m_file(std::move(file)) {}

CardJournal::~CardJournal() = default;

void CardJournal::fail(const std::string& action) {
    throw core::Error(core::errors::ServerError, "the journal of address book runs " + m_file.string() + " cannot " +
                                                     action + ": " +
                                                     (m_db ? sqlite3_errmsg(m_db.get()) : "it cannot be opened"));
}

sqlite3* CardJournal::db() {
    if (m_db) {
        return m_db.get();
    }
    std::error_code ignored;
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open_v2(m_file.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    m_db.reset(opened);
    if (rc != SQLITE_OK) {
        fail("be opened");
    }
    sqlite3_busy_timeout(opened, 10000);
    exec("PRAGMA journal_mode = WAL");
    // Each change is a transaction of its own: a killed run loses none of them without a sync per card,
    // which would bound a run by the disk instead of the server.
    exec("PRAGMA synchronous = NORMAL");
    exec("CREATE TABLE IF NOT EXISTS runs (run INTEGER PRIMARY KEY, book TEXT NOT NULL, definition TEXT NOT NULL, "
         "started TEXT NOT NULL, undone INTEGER NOT NULL DEFAULT 0)");
    exec("CREATE TABLE IF NOT EXISTS changes (run INTEGER NOT NULL, url TEXT NOT NULL, action INTEGER NOT NULL, "
         "prior_text TEXT, prior_etag TEXT, sent_text TEXT, etag_after TEXT, confirmed INTEGER NOT NULL DEFAULT 0, "
         "PRIMARY KEY (run, url)) WITHOUT ROWID");
    return opened;
}

void CardJournal::exec(const char* sql) {
    if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail("be written");
    }
}

std::int64_t CardJournal::beginRun(const std::string& book, const std::string& definition, int keep) {
    sqlite3* handle = db();
    exec("BEGIN IMMEDIATE");
    try {
        const std::string started = core::utcText(std::chrono::system_clock::now(), core::SecondFraction::None);
        prepare("INSERT INTO runs (book, definition, started) VALUES (?, ?, ?)")
            .bind(1, book)
            .bind(2, definition)
            .bind(3, started)
            .step();
        const std::int64_t run = sqlite3_last_insert_rowid(handle);
        const char* older = "SELECT run FROM runs WHERE book = ?1 ORDER BY run DESC LIMIT -1 OFFSET ?2";
        prepare(std::string("DELETE FROM changes WHERE run IN (") + older + ")")
            .bind(1, book)
            .bind(2, static_cast<std::int64_t>(keep))
            .step();
        prepare(std::string("DELETE FROM runs WHERE run IN (") + older + ")")
            .bind(1, book)
            .bind(2, static_cast<std::int64_t>(keep))
            .step();
        exec("COMMIT");
        return run;
    } catch (...) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void CardJournal::intend(std::int64_t run, const Change& change) {
    if (!m_intend) {
        m_intend = std::make_unique<Statement>(
            db(), m_file,
            std::string(
                "INSERT INTO changes (run, url, action, prior_text, prior_etag, sent_text) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (run, url) DO UPDATE SET "
                "sent_text = excluded.sent_text, etag_after = NULL, confirmed = 0, action = CASE WHEN action = 1 "
                "AND excluded.action = 3 THEN 0 WHEN action IN (0, 1) THEN action ELSE excluded.action END"));
    }
    m_intend->bind(1, run)
        .bind(2, change.url)
        .bind(3, static_cast<std::int64_t>(change.action))
        .bind(4, change.priorText)
        .bind(5, change.priorEtag)
        .bind(6, change.sentText);
    // Reset even when the step fails, so that the next change starts afresh.
    struct Reset {
        Statement& statement;
        ~Reset() { statement.reset(); }
    } reset{*m_intend};
    m_intend->step();
}

void CardJournal::confirm(std::int64_t run, const std::vector<Change>& changes) {
    if (changes.empty()) {
        return;
    }
    sqlite3* handle = db();
    exec("BEGIN IMMEDIATE");
    try {
        Statement update = prepare("UPDATE changes SET etag_after = ?3, confirmed = 1 WHERE run = ?1 AND url = ?2");
        for (const Change& change : changes) {
            update.bind(1, run).bind(2, change.url).bind(3, change.etagAfter).step();
            update.reset();
        }
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<CardJournal::Run> CardJournal::lastRun(const std::string& book, const std::string& definition) {
    Statement last = prepare("SELECT run, started FROM runs WHERE book = ? AND definition = ? AND undone = 0 "
                             "ORDER BY run DESC LIMIT 1");
    last.bind(1, book).bind(2, definition);
    if (!last.step()) {
        return std::nullopt;
    }
    Run run{last.number(0), last.text(1), {}};
    Statement changes = prepare("SELECT url, action, prior_text, prior_etag, sent_text, etag_after, confirmed "
                                "FROM changes WHERE run = ? ORDER BY url");
    changes.bind(1, run.id);
    while (changes.step()) {
        run.changes.push_back({changes.text(0), static_cast<Action>(changes.number(1)), changes.text(2),
                               changes.text(3), changes.text(4), changes.text(5), changes.number(6) != 0});
    }
    return run;
}

bool CardJournal::hasRun(const std::string& book, const std::string& definition) {
    Statement last = prepare("SELECT 1 FROM runs WHERE book = ? AND definition = ? AND undone = 0 LIMIT 1");
    last.bind(1, book).bind(2, definition);
    return last.step();
}

std::optional<std::string> CardJournal::lastSent(const std::string& url) {
    Statement last =
        prepare("SELECT sent_text FROM changes WHERE url = ? AND sent_text <> '' ORDER BY run DESC LIMIT 1");
    last.bind(1, url);
    if (!last.step()) {
        return std::nullopt;
    }
    return last.text(0);
}

void CardJournal::markUndone(std::int64_t run) {
    prepare("UPDATE runs SET undone = 1 WHERE run = ?").bind(1, run).step();
}

void CardJournal::followRestoredCard(const std::string& url, const std::string& oldEtag, const std::string& newEtag) {
    if (oldEtag.empty()) {
        return;
    }
    prepare("UPDATE changes SET etag_after = ?3 WHERE url = ?1 AND etag_after = ?2")
        .bind(1, url)
        .bind(2, oldEtag)
        .bind(3, newEtag)
        .step();
}

} // namespace korvex::carddav
