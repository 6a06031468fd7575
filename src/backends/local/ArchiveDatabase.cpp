#include "backends/local/ArchiveDatabase.h"

#include "backends/local/LogCopier.h"
#include "backends/local/ReadOnlyArchiveFile.h"
#include "backends/local/RunJournal.h"
#include "backends/local/StoreError.h"
#include "backends/local/WriterTurn.h"
#include "sqlite/Connection.h"
#include "sqlite/Failure.h"
#include "sqlite/Statement.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <iostream>
#include <thread>
#include <unordered_map>
#include <utility>

namespace korvex::localstore {

namespace fs = std::filesystem;

namespace {

// How long a writer that has just committed pauses at most for a waiting writer to take over.
constexpr std::chrono::milliseconds kHandOverLimit{250};

// The id is given, not chosen by SQLite, which would take the highest id in the table plus one and so
// reuse the id of a deleted last item: a collection still holding it would then show another item.
std::string insertSql() {
    std::string sql = "INSERT INTO items (" + recordColumnList() + ", id) VALUES (?";
    for (int i = 0; i < kRecordColumns; ++i) {
        sql += ", ?";
    }
    return sql + ")";
}

std::string addressKind() {
    return std::to_string(static_cast<int>(archive::ItemKind::Address));
}

std::string secondsText(std::chrono::milliseconds duration) {
    const auto tenths = duration.count() / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

} // namespace

struct ArchiveDatabase::Statements {
    // `hasRecordKeys`: false for an archive of the first format, which is only ever read.
    Statements(sqlite3* db, bool hasRecordKeys)
        : begin(db, "BEGIN IMMEDIATE"), beginReading(db, "BEGIN"), commit(db, "COMMIT"),
          insert(hasRecordKeys ? std::make_unique<sqlite::Statement>(db, insertSql()) : nullptr),
          remove(db, "DELETE FROM items WHERE id = ?"),
          fetch(db, "SELECT id, " + (hasRecordKeys ? recordColumnList() : recordColumnListWithoutKey()) +
                        " FROM items WHERE id = ?"),
          fetchHeading(db, "SELECT kind, Subject FROM items WHERE id = ?"), ids(db, "SELECT id FROM items ORDER BY id"),
          subjects(db, "SELECT id, Subject FROM items WHERE id BETWEEN ? AND ? ORDER BY id"),
          subjectsAndKeys(hasRecordKeys
                              ? std::make_unique<sqlite::Statement>(
                                    db, "SELECT id, Subject, CASE kind WHEN " + addressKind() +
                                            " THEN RecordKey END FROM items WHERE id BETWEEN ? AND ? ORDER BY id")
                              : nullptr),
          dataVersion(db, "PRAGMA data_version"),
          nextId(db, "SELECT max((SELECT value FROM archive_state WHERE name = 'next_id'),"
                     " coalesce((SELECT max(id) FROM items), 0) + 1)"),
          storeNextId(db, "UPDATE archive_state SET value = ? WHERE name = 'next_id'") {}

    sqlite::Statement begin;
    sqlite::Statement beginReading;
    sqlite::Statement commit;
    std::unique_ptr<sqlite::Statement> insert; // none on an archive of the first format, only ever read
    sqlite::Statement remove;
    sqlite::Statement fetch;
    sqlite::Statement fetchHeading;
    sqlite::Statement ids;
    sqlite::Statement subjects;
    std::unique_ptr<sqlite::Statement> subjectsAndKeys; // none: an archive of the first format, without keys
    sqlite::Statement dataVersion;
    sqlite::Statement nextId;
    sqlite::Statement storeNextId;
    std::unordered_map<FieldMask, std::unique_ptr<sqlite::Statement>> updates;
    std::unique_ptr<sqlite::Statement> anyFieldsUpdate;
    // The same, handing each prior row to the run's journal, and so the deletion.
    std::unordered_map<FieldMask, std::unique_ptr<sqlite::Statement>> journaledUpdates;
    std::unique_ptr<sqlite::Statement> journaledAnyFieldsUpdate;
    std::unique_ptr<sqlite::Statement> journaledRemove;
    BindScratch scratch;
};

ArchiveDatabase::ArchiveDatabase(fs::path folder, OpenMode mode, StoreOptions options)
    : m_folder(std::move(folder)), m_name(m_folder.string()), m_mode(mode), m_options(std::move(options)) {
    try {
        open();
    } catch (const sqlite::Failure& failure) {
        release();
        throw translate(failure, "open the archive");
    } catch (...) {
        release();
        throw;
    }
}

ArchiveDatabase::~ArchiveDatabase() {
    closeQuietly();
    if (m_pendingError) {
        // Nobody is left to report to; saying it here beats losing it without a word.
        std::cerr << "korvex: " << m_pendingError->detail() << '\n';
    }
}

void ArchiveDatabase::open() {
    const fs::path file = m_folder / kArchiveFileName;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(file, error))) {
        if (error && error != std::errc::no_such_file_or_directory) {
            throw storeError("archive " + m_name + ": cannot read " + file.string() + ": " + error.message());
        }
        if (m_mode == OpenMode::ReadOnly) {
            return; // a folder without a database is an empty archive
        }
        throw notAnArchive(m_folder);
    }
    if (m_mode == OpenMode::ReadOnly) {
        m_readOnlyFile = std::make_unique<ReadOnlyArchiveFile>(file, m_name);
        const int version = validateArchiveFile(file, m_name, m_options.busyTimeout, m_readOnlyFile.get());
        m_db = m_readOnlyFile->open();
        sqlite3_busy_handler(m_db->handle(), &ArchiveDatabase::onBusy, this);
        m_statements = std::make_unique<Statements>(m_db->handle(), version != kFirstArchiveFormatVersion);
        return;
    }
    const int version = validateArchiveFile(file, m_name, m_options.busyTimeout);
    {
        struct stat database {};
        if (::stat(file.c_str(), &database) != 0) {
            throw storeError("archive " + m_name + ": cannot read " + file.string() + ": " + std::strerror(errno));
        }
        m_turn = std::make_unique<WriterTurn>(file.string() + "-wait", database);
    }
    m_db = std::make_unique<sqlite::Connection>(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    sqlite3_busy_handler(m_db->handle(), &ArchiveDatabase::onBusy, this);
    {
        // Both are settings of the connection; WAL is also kept in the file, which is made with it.
        m_db->exec("PRAGMA journal_mode = WAL");
        m_db->exec("PRAGMA synchronous = NORMAL");
        // Replaces SQLite's own copying after commits.
        m_logCopier =
            std::make_unique<LogCopier>(file, m_options.logCopyPages, m_options.logWaitPages, m_options.busyTimeout);
        sqlite3_wal_hook(m_db->handle(), &ArchiveDatabase::onLogCommit, this);
        // Only for the statements of this program: SQL kept in an archive file cannot call it.
        const int rc = sqlite3_create_function_v2(m_db->handle(), RunJournal::kCaptureFunction, -1,
                                                  SQLITE_UTF8 | SQLITE_DIRECTONLY, this, &ArchiveDatabase::onPriorRow,
                                                  nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            throw sqlite::Failure(rc, sqlite3_errmsg(m_db->handle()));
        }
    }
    if (version == kFirstArchiveFormatVersion) {
        upgradeArchiveFile(*m_db);
    }
    m_statements = std::make_unique<Statements>(m_db->handle(), true);
}

int ArchiveDatabase::onBusy(void* self, int attempt) noexcept {
    auto& db = *static_cast<ArchiveDatabase*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) {
        db.m_waitStart = now;
        if (db.m_turn) {
            db.m_turn->waiting();
        }
    }
    if (now - db.m_waitStart >= db.m_options.busyTimeout) {
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

int ArchiveDatabase::onLogCommit(void* self, sqlite3* /*db*/, const char* /*name*/, int logPages) noexcept {
    static_cast<ArchiveDatabase*>(self)->m_logCopier->committed(logPages);
    return SQLITE_OK;
}

template <typename Function>
auto ArchiveDatabase::guarded(const char* action, Function&& function) -> decltype(function()) {
    checkUsable();
    struct StopWaiting {
        WriterTurn* turn;
        ~StopWaiting() {
            if (turn) {
                turn->doneWaiting();
            }
        }
    } stopWaiting{m_turn.get()};
    try {
        return function();
    } catch (const sqlite::Failure& failure) {
        throw settle(translate(failure, action));
    } catch (const core::Error& error) {
        throw settle(error);
    }
}

void ArchiveDatabase::checkUsable() {
    if (m_pendingError) {
        const core::Error error = std::move(*m_pendingError);
        m_pendingError.reset();
        throw error;
    }
    if (m_state == State::Closed) {
        throw storeError("archive " + m_name + ": the session has logged off");
    }
    if (m_logCopier) {
        if (auto failure = m_logCopier->takeFailure()) {
            // What was committed is safe in the log; the archive file could not take it.
            throw settle(translate(*failure, "copy committed changes into the archive file"));
        }
    }
    if (m_lostChanges) {
        throw storeError("archive " + m_name + ": refused after an earlier failure (" + *m_lostChanges +
                         "); log on again");
    }
}

core::Error ArchiveDatabase::translate(const sqlite::Failure& failure, const char* action) const {
    const std::string prefix = "archive " + m_name;
    const std::string cause = std::string(" (") + action + ": " + failure.what() + ")";
    switch (failure.primaryCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return storeError(prefix + " is in use by another program: it stayed locked for more than " +
                          secondsText(m_options.busyTimeout) + cause);
    case SQLITE_FULL:
        return storeError(prefix + ": the disk is full" + cause);
    case SQLITE_IOERR:
        return storeError(prefix + ": the file could not be read or written" + cause);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return storeError(prefix + " is damaged" + cause);
    case SQLITE_READONLY:
        return storeError(prefix + " is read-only" + cause);
    case SQLITE_CANTOPEN:
        return storeError(prefix + " cannot be opened" + cause);
    default:
        return storeError(prefix + ": cannot " + action + ": " + failure.what());
    }
}

core::Error ArchiveDatabase::settle(const core::Error& error) noexcept {
    if (m_state != State::Writing) {
        return error;
    }
    const std::size_t changes = m_groupChanges;
    std::string why;
    if (!m_db->inTransaction()) {
        why = "SQLite undid them";
    } else {
        try {
            commitGroup();
            return error;
        } catch (const std::exception& failure) {
            why = failure.what();
        }
    }
    rollbackQuietly();
    const std::string lost = "the last " + std::to_string(changes) + " changes were not stored: " + why;
    m_lostChanges = lost;
    return core::Error(error.number(), error.detail() + "; " + lost);
}

void ArchiveDatabase::rollbackQuietly() noexcept {
    if (m_db && m_db->inTransaction()) {
        sqlite3_exec(m_db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (m_journal) {
        m_journal->discardPending();
    }
    if (m_state != State::Closed) {
        m_state = State::Idle;
    }
    m_groupChanges = 0;
    m_ids.reset(); // ids of the lost inserts may come back for other items
}

void ArchiveDatabase::release() noexcept {
    rollbackQuietly();
    m_journal.reset(); // its recording ends with the connection
    m_logCopier.reset();
    m_statements.reset();
    m_db.reset();
    m_readOnlyFile.reset();
    m_turn.reset();
    m_state = State::Closed;
}

void ArchiveDatabase::beginGroup() {
    if (m_state == State::Writing) {
        return;
    }
    if (!m_db) {
        throw storeError("archive " + m_name + " is open for reading only");
    }
    endReading(); // a read transaction would see an older archive than the write lock does
    {
        const sqlite::StatementReset reset(m_statements->begin);
        m_statements->begin.step();
    }
    m_state = State::Writing;
    // Another program may have committed since the list was read; snapshots taken within the group rely
    // on this check.
    if (m_ids && dataVersion() != m_idsVersion) {
        m_ids.reset();
    }
    {
        const sqlite::StatementReset reset(m_statements->nextId);
        m_statements->nextId.step();
        m_nextId = m_statements->nextId.columnInt64(0);
        m_storedNextId = m_nextId;
    }
    m_groupChanges = 0;
}

void ArchiveDatabase::read() {
    if (m_mode == OpenMode::ReadOnly) {
        holdView();
        return;
    }
    if (m_state == State::Writing) {
        return;
    }
    if (m_state == State::Reading) {
        // A failed read may have ended the transaction under us.
        if (++m_reads < m_options.groupChanges && m_db->inTransaction()) {
            return;
        }
        endReading();
    }
    {
        const sqlite::StatementReset reset(m_statements->beginReading);
        m_statements->beginReading.step();
    }
    try {
        if (m_ids && dataVersion() != m_idsVersion) {
            m_ids.reset();
        }
    } catch (...) {
        // A transaction whose list is unchecked must not go on: the list would be trusted in it.
        rollbackQuietly();
        throw;
    }
    m_state = State::Reading;
    m_reads = 0;
}

void ArchiveDatabase::holdView() {
    if (m_state == State::Reading) {
        if (!m_db->inTransaction()) {
            // SQLite ended it after a failure: reading on would mix two states of the archive.
            throw storeError("archive " + m_name + ": the reading was broken off by an earlier failure; read it again");
        }
        return;
    }
    const sqlite::StatementReset reset(m_statements->beginReading);
    m_statements->beginReading.step();
    m_state = State::Reading;
}

void ArchiveDatabase::afterReading() {
    // Looking at the file costs a system call, more than a read: it is looked at every so many reads
    // and at the commit point, which a dry run reaches before it says what it predicts.
    if (m_readOnlyFile && ++m_readsUnchecked >= m_options.groupChanges) {
        m_readsUnchecked = 0;
        m_readOnlyFile->checkUnchanged();
    }
}

void ArchiveDatabase::endReading() {
    if (m_state != State::Reading) {
        return;
    }
    m_state = State::Idle;
    if (!m_db->inTransaction()) {
        return;
    }
    try {
        const sqlite::StatementReset reset(m_statements->commit);
        m_statements->commit.step();
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

void ArchiveDatabase::changed() {
    ++m_groupChanges;
    commitGroupIfDue();
}

void ArchiveDatabase::commitGroupIfDue() {
    if (m_state == State::Writing && m_groupChanges >= m_options.groupChanges) {
        commitGroup();
    }
}

void ArchiveDatabase::commitGroup() {
    if (m_journal) {
        m_journal->flush();
    }
    if (m_nextId != m_storedNextId) {
        const sqlite::StatementReset reset(m_statements->storeNextId);
        m_statements->storeNextId.bind(1, m_nextId);
        m_statements->storeNextId.step();
        m_storedNextId = m_nextId;
    }
    {
        const sqlite::StatementReset reset(m_statements->commit);
        m_statements->commit.step();
    }
    m_state = State::Idle;
    m_groupChanges = 0;
    if (m_turn) {
        m_turn->letWaitersIn(kHandOverLimit);
    }
    if (m_options.afterCommit) {
        m_options.afterCommit(m_folder);
    }
}

std::int64_t ArchiveDatabase::dataVersion() {
    const sqlite::StatementReset reset(m_statements->dataVersion);
    return m_statements->dataVersion.step() ? m_statements->dataVersion.columnInt64(0) : 0;
}

ArchiveDatabase::Snapshot ArchiveDatabase::snapshot() {
    return guarded("read the list of items", [this] {
        if (!m_db) {
            return Snapshot{std::make_shared<std::vector<std::int64_t>>(), 0};
        }
        commitGroupIfDue();
        read();
        // data_version moves when another connection has committed; our own changes keep the list current.
        // While a group is open this connection holds the write lock (BEGIN IMMEDIATE), so no other one
        // can commit, and within a read transaction no other commit is seen: the list is known to be
        // current without asking, and the transaction's start has asked once. So a transfer pays for the
        // question once per group, not once per record.
        if (m_ids && (m_state == State::Writing || m_state == State::Reading)) {
            return Snapshot{m_ids, m_ids->size()};
        }
        const std::int64_t version = dataVersion();
        if (!m_ids || version != m_idsVersion) {
            auto ids = std::make_shared<std::vector<std::int64_t>>();
            const sqlite::StatementReset reset(m_statements->ids);
            while (m_statements->ids.step()) {
                ids->push_back(m_statements->ids.columnInt64(0));
            }
            m_ids = std::move(ids);
            m_idsVersion = version;
        }
        afterReading();
        return Snapshot{m_ids, m_ids->size()};
    });
}

std::optional<ItemRecord> ArchiveDatabase::fetch(std::int64_t id) {
    return guarded("read an item", [this, id]() -> std::optional<ItemRecord> {
        if (!m_db) {
            return std::nullopt;
        }
        read();
        sqlite::Statement& statement = m_statements->fetch;
        const sqlite::StatementReset reset(statement);
        statement.bind(1, id);
        std::optional<ItemRecord> record;
        if (statement.step()) {
            record = readRecord(statement, 1);
        }
        afterReading();
        return record;
    });
}

std::optional<ItemHeading> ArchiveDatabase::fetchHeading(std::int64_t id) {
    return guarded("read an item", [this, id]() -> std::optional<ItemHeading> {
        if (!m_db) {
            return std::nullopt;
        }
        read();
        sqlite::Statement& statement = m_statements->fetchHeading;
        const sqlite::StatementReset reset(statement);
        statement.bind(1, id);
        std::optional<ItemHeading> heading;
        if (statement.step()) {
            heading = readHeading(statement, 0);
        }
        afterReading();
        return heading;
    });
}

std::vector<std::string> ArchiveDatabase::subjects(const Snapshot& snapshot) {
    return guarded("read the subjects", [this, &snapshot] {
        return std::move(columnTexts(snapshot, m_statements ? &m_statements->subjects : nullptr).front());
    });
}

archive::ItemCollection::SubjectsAndKeys ArchiveDatabase::subjectsAndRecordKeys(const Snapshot& snapshot) {
    return guarded("read the subjects and record keys", [this, &snapshot] {
        if (m_statements && !m_statements->subjectsAndKeys) {
            // An archive of the first format: no item has a key.
            auto subjects = std::move(columnTexts(snapshot, &m_statements->subjects).front());
            return archive::ItemCollection::SubjectsAndKeys{std::move(subjects),
                                                            std::vector<std::string>(snapshot.count)};
        }
        auto both = columnTexts(snapshot, m_statements ? m_statements->subjectsAndKeys.get() : nullptr, 2);
        return archive::ItemCollection::SubjectsAndKeys{std::move(both[0]), std::move(both[1])};
    });
}

std::vector<std::vector<std::string>> ArchiveDatabase::columnTexts(const Snapshot& snapshot, sqlite::Statement* select,
                                                                   int columns) {
    std::vector<std::vector<std::string>> texts(static_cast<std::size_t>(columns),
                                                std::vector<std::string>(snapshot.count));
    if (!m_db || select == nullptr || snapshot.count == 0) {
        return texts;
    }
    read();
    const auto& ids = *snapshot.ids;
    sqlite::Statement& statement = *select;
    const sqlite::StatementReset reset(statement);
    statement.bind(1, ids.front());
    statement.bind(2, ids[snapshot.count - 1]);
    // Both lists are ordered by id: one merge pass.
    std::size_t i = 0;
    while (i < snapshot.count && statement.step()) {
        const std::int64_t id = statement.columnInt64(0);
        while (i < snapshot.count && ids[i] < id) {
            ++i;
        }
        if (i < snapshot.count && ids[i] == id) {
            for (int column = 0; column < columns; ++column) {
                texts[static_cast<std::size_t>(column)][i] = statement.columnText(column + 1);
            }
            ++i;
        }
    }
    afterReading();
    return texts;
}

std::int64_t ArchiveDatabase::insert(const ItemRecord& record) {
    return guarded("save an item", [this, &record] {
        beginGroup();
        if (m_journal) {
            m_journal->beforeChange();
        }
        sqlite::Statement& statement = *m_statements->insert;
        {
            const sqlite::StatementReset reset(statement);
            bindRecord(statement, 1, record, m_statements->scratch);
            statement.bind(kRecordColumns + 1, m_nextId);
            statement.step();
        }
        const std::int64_t id = m_nextId++;
        if (m_journal) {
            m_journal->created(id);
        }
        if (m_ids) {
            m_ids->push_back(id); // ids only grow, so the list stays in creation order
        }
        changed();
        return id;
    });
}

ArchiveDatabase::UpdateStatement ArchiveDatabase::updateStatement(FieldMask fields) {
    auto& updates = m_journal ? m_statements->journaledUpdates : m_statements->updates;
    if (const auto found = updates.find(fields); found != updates.end()) {
        return {*found->second, false};
    }
    const std::string capture = m_journal ? RunJournal::captureCondition(RunJournal::Capture::Updated) : "";
    if (updates.size() >= kUpdateStatementsKept) {
        auto& any = m_journal ? m_statements->journaledAnyFieldsUpdate : m_statements->anyFieldsUpdate;
        if (!any) {
            any = std::make_unique<sqlite::Statement>(m_db->handle(),
                                                      m_journal ? anyFieldsUpdateSql(capture) : anyFieldsUpdateSql());
        }
        return {*any, true};
    }
    auto statement =
        std::make_unique<sqlite::Statement>(m_db->handle(), m_journal ? updateSql(fields, capture) : updateSql(fields));
    return {*updates.emplace(fields, std::move(statement)).first->second, false};
}

sqlite::Statement& ArchiveDatabase::removeStatement() {
    if (!m_journal) {
        return m_statements->remove;
    }
    if (!m_statements->journaledRemove) {
        m_statements->journaledRemove = std::make_unique<sqlite::Statement>(
            m_db->handle(),
            "DELETE FROM items WHERE id = ? AND " + RunJournal::captureCondition(RunJournal::Capture::Deleted));
    }
    return *m_statements->journaledRemove;
}

bool ArchiveDatabase::stepChange(sqlite::Statement& statement) {
    try {
        statement.step();
    } catch (...) {
        if (m_journal) {
            m_journal->forgetChange();
        }
        throw;
    }
    const bool written = sqlite3_changes(m_db->handle()) == 1;
    if (!written && m_journal) {
        m_journal->forgetChange();
    }
    return written;
}

void ArchiveDatabase::onPriorRow(sqlite3_context* context, int count, sqlite3_value** values) noexcept {
    auto& db = *static_cast<ArchiveDatabase*>(sqlite3_user_data(context));
    try {
        if (db.m_journal) {
            db.m_journal->capture(count, values);
        }
        sqlite3_result_int(context, 1);
    } catch (const std::exception& failure) {
        sqlite3_result_error(context, failure.what(), -1);
    }
}

bool ArchiveDatabase::update(std::int64_t id, const ItemRecord& record, FieldMask fields) {
    return guarded("save an item", [this, id, &record, fields] {
        beginGroup();
        if (m_journal) {
            m_journal->beforeChange();
        }
        const auto [statement, anyFields] = updateStatement(fields);
        bool written = false;
        {
            const sqlite::StatementReset reset(statement);
            BindScratch& scratch = m_statements->scratch;
            statement.bind(anyFields ? bindAnyChanges(statement, fields, record, scratch)
                                     : bindChanges(statement, fields, record, scratch),
                           id);
            written = stepChange(statement);
        }
        // Nothing written: the item holds every value already, or it is gone.
        const bool found = written || exists(id);
        changed();
        return found;
    });
}

bool ArchiveDatabase::exists(std::int64_t id) {
    sqlite::Statement& statement = m_statements->fetchHeading;
    const sqlite::StatementReset reset(statement);
    statement.bind(1, id);
    return statement.step();
}

bool ArchiveDatabase::remove(std::int64_t id) {
    return guarded("delete an item", [this, id] {
        beginGroup();
        if (m_journal) {
            m_journal->beforeChange();
        }
        sqlite::Statement& statement = removeStatement();
        bool found = false;
        {
            const sqlite::StatementReset reset(statement);
            statement.bind(1, id);
            found = stepChange(statement);
        }
        m_ids.reset(); // read again when next asked for; snapshots already handed out keep their ids
        changed();
        return found;
    });
}

void ArchiveDatabase::beginJournal(const std::string& definition, int keep) {
    guarded("begin the journal", [this, &definition, keep] {
        endJournal();
        if (m_db && m_mode == OpenMode::ReadWrite && keep > 0) {
            m_journal = std::make_unique<RunJournal>(m_db->handle(), definition, keep);
        }
    });
}

void ArchiveDatabase::endJournal() {
    if (m_journal) {
        m_journal->stop();
        m_journal.reset();
    }
}

bool ArchiveDatabase::hasRunToUndo(const std::string& definition) {
    return guarded("look for a run to undo", [this, &definition] {
        if (!m_db) {
            return false;
        }
        read();
        const bool found = RunJournal::hasRunToUndo(m_db->handle(), definition);
        afterReading();
        return found;
    });
}

archive::UndoOutcome ArchiveDatabase::undoLastRun(const std::string& definition, bool dryRun) {
    return guarded("undo a run", [this, &definition, dryRun] {
        if (!m_db) {
            throw RunJournal::noRunToUndo(m_name, definition);
        }
        endJournal(); // the undo is no change of the run before it
        if (dryRun) {
            read();
            archive::UndoOutcome outcome = RunJournal::undo(m_db->handle(), m_name, definition, dryRun);
            afterReading();
            return outcome;
        }
        if (m_state == State::Writing) {
            commitGroup(); // what this session saved before stays, whatever becomes of the undo
        }
        beginGroup();
        try {
            archive::UndoOutcome outcome = RunJournal::undo(m_db->handle(), m_name, definition, dryRun);
            m_ids.reset(); // items came back in their old places
            commitGroup();
            return outcome;
        } catch (...) {
            // All or nothing: a half-undone run would count its restored items as changed since.
            rollbackQuietly();
            throw;
        }
    });
}

void ArchiveDatabase::fail(const core::Error& error) {
    if (m_state == State::Closed) {
        throw error;
    }
    throw settle(error);
}

void ArchiveDatabase::commit() {
    guarded("commit", [this] {
        if (m_state == State::Writing) {
            commitGroup();
        }
        if (m_mode == OpenMode::ReadWrite) {
            endReading(); // a reader keeps its view until it closes
        } else if (m_readOnlyFile) {
            m_readOnlyFile->checkUnchanged();
        }
    });
}

void ArchiveDatabase::commitQuietly() noexcept {
    if (m_state == State::Closed || m_state == State::Idle || m_lostChanges) {
        return;
    }
    try {
        commit();
    } catch (const core::Error& error) {
        m_pendingError = error;
    } catch (...) {
        m_pendingError = storeError("archive " + m_name + ": the last changes could not be committed");
    }
}

void ArchiveDatabase::close() {
    if (m_state == State::Closed) {
        checkUsable(); // a failure kept from a quiet close is reported once
        return;
    }
    // A failure kept from a quiet commit is the owner's to hear, also when nothing is left to commit.
    std::optional<core::Error> failure = std::exchange(m_pendingError, std::nullopt);
    try {
        if (!failure && !m_lostChanges) {
            commit();
        }
    } catch (const core::Error& error) {
        failure = error;
    }
    stopCopying(failure);
    release();
    if (failure) {
        throw *failure;
    }
}

void ArchiveDatabase::stopCopying(std::optional<core::Error>& failure) noexcept {
    if (!m_logCopier) {
        return;
    }
    m_logCopier->stop();
    std::optional<sqlite::Failure> copying = m_logCopier->takeFailure();
    m_logCopier.reset();
    if (!failure && copying) {
        failure = translate(*copying, "copy committed changes into the archive file");
    }
}

void ArchiveDatabase::closeQuietly() noexcept {
    if (m_state == State::Closed) {
        return;
    }
    try {
        close();
    } catch (const core::Error& error) {
        m_pendingError = error;
    } catch (...) {
        release();
        m_pendingError = storeError("archive " + m_name + ": the last changes could not be committed");
    }
}

} // namespace korvex::localstore
