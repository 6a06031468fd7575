/*
 * Checks how the local store treats files in an archive folder that it cannot use as they are. It
 * covers files it must refuse, an archive of the first format that it reads and then upgrades on
 * the first write, a read-only archive it still reads, errors seen by another account, and a
 * writer that holds the whole file. Each test works under the TestRoot member and opens sessions
 * through it. Archives are made either through the store itself (makeArchive) or as raw SQLite
 * databases (makeDatabase). The refusal test records a file's bytes, write time and the folder's
 * entry count before the open and compares them after it, so a refusal must leave the folder
 * exactly as it was.
 */
#include "StoreTestRoot.h"

#include "core/Error.h"
#include "sqlite/Connection.h"
#include "sqlite/Statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace korvex::localstore::test {
namespace {

// Files in an archive folder that are not archives of this store must be refused and left as they are.
class StoreInvalidFileTest : public ::testing::Test {
protected:
    // A valid archive of `items` items, closed so that everything is in the file itself.
    void makeArchive(const fs::path& folder, int items) const {
        createArchiveFile(folder / kArchiveFileName);
        auto session = m_root.open();
        // openArchive takes a path relative to the store root, so the absolute folder is turned
        // into one relative to m_root.root().
        const auto collection = session->openArchive(fs::relative(folder, m_root.root()).string())->allItems();
        for (int i = 0; i < items; ++i) {
            auto item = collection->newItem(archive::ItemKind::Address);
            item->setDisplayName("item " + std::to_string(i));
            // 200 characters of notes per item make the file grow with the item count, so the
            // 300-item archives of the truncation cases span many pages.
            item->setProperty(core::AddressProperty::Notes, std::string(200, 'n'));
            item->save();
        }
        // Without this close, the byte snapshots and the truncations below could act on a file
        // that does not yet hold every saved item.
        session->close();
    }

    // Writes any schema straight through SQLite without going through the store, so tests can make
    // databases the store would never create. The connection closes when the function returns.
    static void makeDatabase(const fs::path& file, const char* sql) {
        sqlite::Connection db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.exec(sql);
    }

    TestRoot m_root;
};

TEST_F(StoreInvalidFileTest, InvalidFilesAreRefusedAndNeverModified) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;
        const char* message;
    };
    const std::string ourTable = [] {
        std::string columns = "id INTEGER PRIMARY KEY, kind, kinds, Subject, DisplayName";
        for (const auto name : core::kAddressPropertyNames) {
            columns += ", " + std::string(name);
        }
        return "CREATE TABLE items (" + columns + ", PreferredType, Category, PlainText);";
    }();
    const Case cases[] = {
        {"empty file", [](const fs::path& file) { writeBytes(file, ""); }, "is empty"},
        {"random bytes",
         [](const fs::path& file) {
             // The fixed seed gives the same 8192 bytes on every run, so a failure can be
             // repeated.
             std::mt19937 random(7);
             std::string bytes(8192, '\0');
             for (char& byte : bytes) {
                 // Each mt19937 draw is a 32-bit value; the cast keeps its low byte.
                 byte = static_cast<char>(random());
             }
             writeBytes(file, bytes);
         },
         "not an archive database"},
        {"truncated at a page",
         [this](const fs::path& file) {
             makeArchive(file.parent_path(), 300);
             // Rounds half the size down to a page boundary: with 10 pages of size P, 10P / 2 / P
             // * P = 5P, so the cut falls exactly between pages.
             fs::resize_file(file, fs::file_size(file) / 2 / kArchivePageSize * kArchivePageSize);
         },
         "truncated"},
        {"truncated inside a page",
         [this](const fs::path& file) {
             makeArchive(file.parent_path(), 300);
             // Removing 100 bytes leaves the last page incomplete, which is a different case from
             // the cut at a page boundary above.
             fs::resize_file(file, fs::file_size(file) - 100);
         },
         "truncated"},
        {"another program's database",
         [](const fs::path& file) { makeDatabase(file, "CREATE TABLE customers (id, name);"); },
         "database of another program"},
        {"a newer format",
         [&](const fs::path& file) {
             makeDatabase(file, (ourTable + "PRAGMA application_id = 1263687256; PRAGMA user_version = 3;").c_str());
         },
         "format version 3"},
        {"another item table",
         [](const fs::path& file) {
             makeDatabase(file, "CREATE TABLE items (id, x); PRAGMA application_id = 1263687256;"
                                "PRAGMA user_version = 1;");
         },
         "does not hold the item table"},
        {"read-only archive",
         [this](const fs::path& file) {
             makeArchive(file.parent_path(), 3);
             // Every write bit is removed, and the open below passes no OpenMode; this case
             // expects that open to be refused as read-only.
             fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         "read-only"},
        {"link to an archive elsewhere",
         [this](const fs::path& file) {
             const fs::path elsewhere = m_root.makeFolder("ARCHIVE/elsewhere");
             makeArchive(elsewhere, 3);
             // The case folder holds only a symbolic link to a valid archive, and the store must
             // refuse the link even though its target is usable.
             fs::create_symlink(elsewhere / kArchiveFileName, file);
         },
         "symbolic link"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder (ARCHIVE/case0, ARCHIVE/case1, and so on), so one case's
        // files cannot affect the next.
        const std::string relative = "ARCHIVE/case" + std::to_string(n++);
        const fs::path file = m_root.makeFolder(relative) / kArchiveFileName;
        c.make(file);
        const std::string before = readBytes(file);
        const auto modified = fs::last_write_time(file);
        // The entry count catches any side file the open might leave next to the archive, such as
        // a journal or an index.
        const auto entries = std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator());

        auto session = m_root.open();
        try {
            // allItems is also called, because a refusal may only come once the archive is first
            // read; a throw from either call is accepted.
            session->openArchive(relative)->allItems();
            ADD_FAILURE() << "accepted";
        } catch (const core::Error& error) {
            // The detail must give both the reason and the folder, so a user can tell which
            // archive was refused and why.
            EXPECT_NE(error.detail().find(c.message), std::string::npos) << error.detail();
            EXPECT_NE(error.detail().find(file.parent_path().string()), std::string::npos) << error.detail();
        }
        // The session is closed before the comparisons so that nothing it might still write is
        // left pending.
        session->close();
        EXPECT_EQ(readBytes(file), before);
        EXPECT_EQ(fs::last_write_time(file), modified);
        EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), entries);
    }
}

// An archive an earlier version wrote has no RecordKey column: it is read as it is and upgraded, in
// place and keeping its items, by the first program that writes to it.
TEST_F(StoreInvalidFileTest, AnArchiveOfTheFirstFormatIsReadAsItIsAndUpgradedWhenWritten) {
    // These column types belong to the first format: there is no RecordKey column.
    std::string columns = "id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, kinds INTEGER NOT NULL DEFAULT 0, "
                          "Subject TEXT, DisplayName TEXT";
    for (const auto name : core::kAddressPropertyNames) {
        columns += ", " + std::string(name);
    }
    const fs::path folder = m_root.makeFolder("ARCHIVE/old");
    const fs::path file = folder / kArchiveFileName;
    // The items row leaves kinds to its default of 0, archive_state holds next_id, and
    // journal_mode is set to WAL.
    makeDatabase(file, ("CREATE TABLE items (" + columns +
                        ", PreferredType INTEGER, Category INTEGER, PlainText TEXT);"
                        "CREATE TABLE archive_state (name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                        "INSERT INTO archive_state VALUES ('next_id', 2);"
                        "INSERT INTO items (id, kind, Subject, DisplayName, City) VALUES (1, 1, 'Alt', 'Alt', 'Bonn');"
                        "PRAGMA application_id = 1263687256; PRAGMA user_version = 1; PRAGMA journal_mode = WAL;")
                           .c_str());
    // Reads user_version through a read-only connection of its own, apart from the store.
    const auto version = [&file] {
        sqlite::Connection db(file, SQLITE_OPEN_READONLY);
        sqlite::Statement statement(db.handle(), "PRAGMA user_version");
        statement.step();
        return statement.columnInt64(0);
    };
    {
        auto session = m_root.open();
        const auto items = session->openArchive("ARCHIVE/old", OpenMode::ReadOnly)->allItems();
        ASSERT_EQ(items->count(), 1);
        EXPECT_EQ(items->item(0)->property(core::AddressProperty::City), core::Value("Bonn"));
        // The file has no RecordKey column, so its one item reports an empty record key.
        EXPECT_EQ(items->subjectsAndRecordKeys().recordKeys, std::vector<std::string>{""});
        session->close();
    }
    EXPECT_EQ(version(), 1) << "reading changes nothing";

    auto session = m_root.open();
    auto items = session->openArchive("ARCHIVE/old")->allItems();
    auto item = items->item(0);
    // Setting a record key needs the missing column, so this save is what must move the file to
    // version 2.
    item->setRecordKey("mark:K1");
    item->save();
    session->close();
    EXPECT_EQ(version(), 2);
    session = m_root.open();
    items = session->openArchive("ARCHIVE/old")->allItems();
    // After reopening, both the new key and the old City value are there, so the upgrade kept the
    // item.
    EXPECT_EQ(items->subjectsAndRecordKeys().recordKeys, std::vector<std::string>{"mark:K1"});
    EXPECT_EQ(items->item(0)->property(core::AddressProperty::City), core::Value("Bonn"));
    session->close();
}

TEST_F(StoreInvalidFileTest, AReadOnlyArchiveStillOpensForReading) {
    const fs::path folder = m_root.makeFolder("ARCHIVE/ro");
    makeArchive(folder, 3);
    // Only the owner's read bit remains, so no account can write the file.
    fs::permissions(folder / kArchiveFileName, fs::perms::owner_read);
    auto session = m_root.open();
    const auto items = session->openArchive("ARCHIVE/ro", OpenMode::ReadOnly)->allItems();
    ASSERT_EQ(items->count(), 3);
    EXPECT_EQ(items->item(2)->displayName(), "item 2");
    // Saving a new item through the read-only open must throw core::Error.
    EXPECT_THROW(items->newItem(archive::ItemKind::Address)->save(), core::Error);
}

// Runs `open` in a child process that the file permissions bind (root's child becomes nobody) and
// returns what it reported.
std::string reportedByAnotherAccount(const std::function<std::string()>& open) {
    // The child sends one message through the pipe and exits. The parent reads until end of file,
    // which comes once the child's write end closes at exit, then reaps the child.
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return "pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        std::string text;
        // Only a root process drops its account, and it changes the group before the user; an
        // ordinary account is already bound by the permissions.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            text = "cannot become nobody";
        } else {
            try {
                // The "opened: " prefix tells a successful count apart from an error detail.
                text = "opened: " + open();
            } catch (const core::Error& error) {
                text = error.detail();
            }
        }
        [[maybe_unused]] const auto written = ::write(pipe[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[1024];
    // Reads 1024-byte chunks until read returns 0 at end of file, or a negative value on error.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

TEST_F(StoreInvalidFileTest, OpeningFailuresSayWhatTheSystemSaid) {
    // Gives every folder from the root up to and including the scratch folder read and execute
    // rights for everyone, so the other account can reach the archives.
    for (fs::path folder = m_root.root(); folder != m_root.scratch().parent_path(); folder = folder.parent_path()) {
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
    const fs::path closed = m_root.makeArchive("ARCHIVE/closed/a");
    const fs::path readOnly = m_root.makeArchive("ARCHIVE/ro");
    // The parent of the "closed" archive gets no rights at all, so the other account cannot even
    // enter it.
    fs::permissions(closed.parent_path(), fs::perms::none);
    // The read-only folder keeps read and execute but loses write, so no account can create files
    // in it.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string denied = reportedByAnotherAccount(
        [this] { return std::to_string(m_root.open()->openArchive("ARCHIVE/closed/a")->allItems()->count()); });
    const std::string readOnlyFolder = reportedByAnotherAccount([this] {
        return std::to_string(m_root.open()->openArchive("ARCHIVE/ro", OpenMode::ReadOnly)->allItems()->count());
    });
    // The rights are restored before the checks, so the folders can be removed whatever the checks
    // find.
    fs::permissions(closed.parent_path(), fs::perms::owner_all);
    fs::permissions(readOnly, fs::perms::owner_all);

    EXPECT_NE(denied.find("Permission denied"), std::string::npos) << denied;
    // A folder the account may not enter must not be reported as a missing archive.
    EXPECT_EQ(denied.find("does not exist"), std::string::npos) << denied;
    // An account that may only read the archive reads it, without the index files it cannot make.
    EXPECT_EQ(readOnlyFolder, "opened: 0");
    // Only the archive file is in the folder: the read-only open created nothing next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(readOnly), fs::directory_iterator()), 1);
}

TEST_F(StoreInvalidFileTest, OpeningWaitsForAWriterThatHoldsTheWholeFile) {
    const fs::path folder = m_root.makeArchive("ARCHIVE/busy");
    auto holder = std::make_unique<sqlite::Connection>(folder / kArchiveFileName, SQLITE_OPEN_READWRITE);
    // With the EXCLUSIVE locking mode, the lock taken by the write transaction stays held after
    // COMMIT until the connection closes.
    holder->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN IMMEDIATE; UPDATE archive_state SET value = value; COMMIT");
    // After 300 ms this thread closes the holder and so frees the file. The open must wait for
    // that rather than fail, and then report the empty archive's count of 0.
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.reset();
    });
    std::string outcome;
    try {
        auto session = m_root.open();
        outcome = std::to_string(session->openArchive("ARCHIVE/busy")->allItems()->count());
        session->close();
    } catch (const core::Error& error) {
        outcome = error.detail();
    }
    // The thread is joined before the check, so holder is no longer in use when the test ends.
    release.join();
    EXPECT_EQ(outcome, "0");
}

} // namespace
} // namespace korvex::localstore::test
