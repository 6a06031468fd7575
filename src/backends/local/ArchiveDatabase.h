#pragma once

#include "archive/ItemCollection.h"
#include "archive/UndoOutcome.h"
#include "backends/local/ArchiveFile.h"
#include "backends/local/ItemRecord.h"
#include "backends/local/StoreOptions.h"
#include "core/Error.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace korvex::sqlite {
class Connection;
class Failure;
} // namespace korvex::sqlite

namespace korvex::localstore {

class LogCopier;
class ReadOnlyArchiveFile;
class RunJournal;
class WriterTurn;

// One archive's database as a session uses it: the open connection, its prepared statements, the
// group commit and the list of item ids that allItems hands out.
//
// Changes are committed in groups: a group begins with the first change (BEGIN IMMEDIATE) and is
// committed by commit() (the caller's commit point), once it holds StoreOptions::groupChanges changes,
// by close(), and before a failing call reports its error. A crash loses at most the open group, never
// part of one.
//
// Reads outside a group share a read transaction in the same way: a read of its own locks and checks
// the file anew, which costs more than the read. The transaction ends at the first read after as many
// reads, at commit(), close() and the next change. Another program's commit shows once it has ended.
//
// Opened read-only, it reads in one read transaction from the first read to close(), and creates or
// changes no file (see ReadOnlyArchiveFile).
//
// Every failure throws core::Error naming the archive. Not for use from several threads.
class ArchiveDatabase {
public:
    // Prepared UPDATEs kept per set of changed fields. A transfer changes the same few sets over and
    // over; the sets beyond these (a source whose empty columns vary from record to record) share one
    // statement that takes the set as parameters: preparing a statement costs as much as ten saves.
    static constexpr std::size_t kUpdateStatementsKept = 64;

    // The ids of the archive's items in creation order; `count` of them belong to the snapshot. The
    // vector may grow behind a snapshot (new items are appended), never change within its count.
    struct Snapshot {
        std::shared_ptr<const std::vector<std::int64_t>> ids;
        std::size_t count = 0;
    };

    // Opens the archive in `folder` (which must exist). A folder without a database is no archive for
    // ReadWrite and an empty one for ReadOnly; nothing is ever created here. The file is validated
    // before anything is written to it.
    ArchiveDatabase(std::filesystem::path folder, OpenMode mode, StoreOptions options);
    ArchiveDatabase(const ArchiveDatabase&) = delete;
    ArchiveDatabase& operator=(const ArchiveDatabase&) = delete;
    ~ArchiveDatabase();

    const std::filesystem::path& folder() const noexcept { return m_folder; }
    const std::string& name() const noexcept { return m_name; }

    Snapshot snapshot();
    // Empty when the item no longer exists.
    std::optional<ItemRecord> fetch(std::int64_t id);
    std::optional<ItemHeading> fetchHeading(std::int64_t id);
    // The Subject of each id of the snapshot, empty text for an item that no longer exists.
    std::vector<std::string> subjects(const Snapshot& snapshot);
    // Likewise the RecordKey, empty text for an item without one.
    archive::ItemCollection::SubjectsAndKeys subjectsAndRecordKeys(const Snapshot& snapshot);

    std::int64_t insert(const ItemRecord& record);
    // Writes the members of `fields` only; the others keep what is stored. False when the item no
    // longer exists.
    bool update(std::int64_t id, const ItemRecord& record, FieldMask fields);
    bool remove(std::int64_t id);

    // From the next change on, keeps each change in the archive's journal as one run of `definition`.
    void beginJournal(const std::string& definition, int keep);
    // Undoes the last run of `definition` in one transaction of its own (see RunJournal).
    archive::UndoOutcome undoLastRun(const std::string& definition, bool dryRun);
    bool hasRunToUndo(const std::string& definition);

    // Reports a failed call on this archive: commits the open group first, then throws `error`.
    [[noreturn]] void fail(const core::Error& error);

    // Commits the open group now; the next read sees what other programs committed until now.
    void commit();
    // For destructors: a failure is kept and thrown by the next call, or by close().
    void commitQuietly() noexcept;
    // Commits and closes; every later call fails.
    void close();
    void closeQuietly() noexcept;

private:
    struct Statements;

    template <typename Function>
    auto guarded(const char* action, Function&& function) -> decltype(function());
    void open();
    void checkUsable();
    core::Error translate(const sqlite::Failure& failure, const char* action) const;
    core::Error settle(const core::Error& error) noexcept;
    void rollbackQuietly() noexcept;
    void release() noexcept;

    void beginGroup();
    void read();
    void holdView();
    void afterReading();
    void endReading();
    void changed();
    void commitGroupIfDue();
    void commitGroup();
    void endJournal();
    std::int64_t dataVersion();
    // The UPDATE for `fields`: its own, or the one for any fields (bound by bindAnyChanges).
    struct UpdateStatement {
        sqlite::Statement& statement;
        bool anyFields;
    };
    UpdateStatement updateStatement(FieldMask fields);
    bool exists(std::int64_t id);
    // Columns 1 .. `columns` of `select` (id first, between its two parameters) for every item of the
    // snapshot, one list per column; empty texts where there is none.
    std::vector<std::vector<std::string>> columnTexts(const Snapshot& snapshot, sqlite::Statement* select,
                                                      int columns = 1);

    void stopCopying(std::optional<core::Error>& failure) noexcept;

    static int onBusy(void* self, int attempt) noexcept;
    static int onLogCommit(void* self, sqlite3* db, const char* name, int logPages) noexcept;
    static void onPriorRow(sqlite3_context* context, int count, sqlite3_value** values) noexcept;
    sqlite::Statement& removeStatement();
    // Steps a change of one item; true when it was written. One that fails or writes nothing leaves
    // nothing in the journal, whatever order SQLite evaluated its conditions in.
    bool stepChange(sqlite::Statement& statement);

    std::filesystem::path m_folder;
    std::string m_name;
    OpenMode m_mode;
    StoreOptions m_options;

    std::unique_ptr<ReadOnlyArchiveFile> m_readOnlyFile; // read-only only
    std::unique_ptr<WriterTurn> m_turn;
    std::unique_ptr<sqlite::Connection> m_db;
    std::unique_ptr<LogCopier> m_logCopier; // read-write only
    std::unique_ptr<Statements> m_statements;
    std::unique_ptr<RunJournal> m_journal;
    std::optional<core::Error> m_pendingError; // from a quiet commit, thrown by the next call
    std::optional<std::string> m_lostChanges;  // set once a group was lost: nothing more is accepted

    // Where the connection stands: between transactions, in a shared read transaction, in a group of
    // changes (holding the write lock), or closed for good.
    enum class State { Idle, Reading, Writing, Closed };
    State m_state = State::Idle;
    std::size_t m_groupChanges = 0;
    std::chrono::steady_clock::time_point m_waitStart;
    std::int64_t m_nextId = 0; // the id the next insert of the open group takes
    std::int64_t m_storedNextId = 0;

    std::size_t m_reads = 0;
    std::size_t m_readsUnchecked = 0; // read-only: reads since the file was last looked at

    std::shared_ptr<std::vector<std::int64_t>> m_ids; // empty: to be read again
    std::int64_t m_idsVersion = 0;
};

} // namespace korvex::localstore
