#include "StoreTestRoot.h"

#include "core/Error.h"
#include "sqlite/Connection.h"
#include "sqlite/Statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

namespace korvex::localstore::test {
namespace {

using core::AddressProperty;

// What another program sees: a connection of its own, opened read-only.
std::int64_t countSeenByAnotherConnection(const fs::path& folder) {
    sqlite::Connection db(folder / kArchiveFileName, SQLITE_OPEN_READONLY);
    sqlite::Statement count(db.handle(), "SELECT count(*) FROM items");
    count.step();
    return count.columnInt64(0);
}

std::string integrityCheck(const fs::path& folder) {
    sqlite::Connection db(folder / kArchiveFileName, SQLITE_OPEN_READWRITE);
    sqlite::Statement check(db.handle(), "PRAGMA integrity_check");
    check.step();
    return std::string(check.columnText(0));
}

// The text every field of item `seq` holds, so a torn item shows.
std::string fieldText(std::int64_t seq, std::size_t field) {
    return std::to_string(seq) + ":" + std::to_string(field) + ":" + std::string(40, 'x');
}

void fillItem(archive::Item& item, std::int64_t seq) {
    item.setDisplayName(std::to_string(seq));
    for (std::size_t p = 0; p < core::kAddressPropertyCount; ++p) {
        item.setProperty(static_cast<AddressProperty>(p), fieldText(seq, p));
    }
    item.setCategory(static_cast<std::int32_t>(seq));
}

// Every item whole: all fields belong to the seq its display name gives. Returns the seqs.
std::multiset<std::int64_t> wholeItems(const TestRoot& root, const std::string& archive) {
    std::multiset<std::int64_t> seqs;
    auto session = root.open();
    const auto items = session->openArchive(archive)->allItems();
    for (std::int64_t i = 0; i < items->count(); ++i) {
        const auto item = items->item(i);
        const std::int64_t seq = std::stoll(item->displayName());
        EXPECT_EQ(item->subject(), item->displayName());
        EXPECT_EQ(item->category(), static_cast<std::int32_t>(seq));
        for (std::size_t p = 0; p < core::kAddressPropertyCount; ++p) {
            EXPECT_EQ(item->property(static_cast<AddressProperty>(p)), core::Value(fieldText(seq, p)))
                << "item " << seq << " field " << p;
        }
        seqs.insert(seq);
    }
    session->close();
    return seqs;
}

// Runs `body` in a child process and returns its exit status; the child never returns into the tests.
template <typename Body>
pid_t forkChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 1;
        try {
            status = body();
        } catch (...) {
            status = 3;
        }
        ::_exit(status);
    }
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class StoreDurabilityTest : public ::testing::Test {
protected:
    TestRoot m_root;
    fs::path m_folder = m_root.makeArchive("ARCHIVE/a");
};

TEST_F(StoreDurabilityTest, OthersSeeWholeGroupsAndEverythingAfterLogoff) {
    struct Case {
        std::size_t groupChanges;
        int commitEvery; // the caller's commit point after as many saves; 0: never
        int saves;
        std::int64_t visibleBeforeLogoff;
        int commitsBeforeLogoff;
    };
    const Case cases[] = {
        {10, 0, 25, 20, 2}, // closed by size
        {1000, 1, 5, 5, 5}, // closed by the caller at every change
        {1000, 3, 7, 6, 2}, // and after every third
    };
    std::int64_t total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commitEvery);
        StoreOptions options = m_root.options();
        options.groupChanges = c.groupChanges;
        int commits = 0;
        options.afterCommit = [&](const fs::path& folder) {
            EXPECT_EQ(folder, m_folder);
            ++commits;
        };
        auto session = TestRoot::open(options);
        const auto items = session->openArchive("ARCHIVE/a")->allItems();
        for (int i = 0; i < c.saves; ++i) {
            items->newItem(archive::ItemKind::Address); // never saved: no change
            auto item = items->newItem(archive::ItemKind::Address);
            fillItem(*item, i);
            item->save();
            if (c.commitEvery > 0 && (i + 1) % c.commitEvery == 0) {
                session->commit();
            }
        }
        EXPECT_EQ(countSeenByAnotherConnection(m_folder), total + c.visibleBeforeLogoff);
        EXPECT_EQ(commits, c.commitsBeforeLogoff);
        session->close();
        total += c.saves;
        EXPECT_EQ(countSeenByAnotherConnection(m_folder), total);
    }
}

// Reads share a transaction as changes share a group: another program's commit shows once it ends,
// after as many reads as a group holds changes, or at once when the reader changes something itself.
TEST_F(StoreDurabilityTest, ReadersSeeOtherProgramsCommitsOnceTheirReadsEnd) {
    const auto saveElsewhere = [this] {
        auto other = m_root.open();
        auto item = other->openArchive("ARCHIVE/a")->allItems()->newItem(archive::ItemKind::Address);
        item->setDisplayName("elsewhere");
        item->save();
        other->close();
    };
    StoreOptions options = m_root.options();
    options.groupChanges = 4;
    auto reader = TestRoot::open(options);
    const auto archive = reader->openArchive("ARCHIVE/a");
    EXPECT_EQ(archive->allItems()->count(), 0);
    saveElsewhere();
    std::vector<std::int64_t> seen;
    for (int i = 0; i < 4; ++i) {
        seen.push_back(archive->allItems()->count());
    }
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 0, 0, 1}));

    saveElsewhere();
    EXPECT_EQ(archive->allItems()->count(), 1);
    auto own = archive->allItems()->newItem(archive::ItemKind::Address);
    own->setDisplayName("own");
    own->save();
    const auto items = archive->allItems();
    ASSERT_EQ(items->count(), 3);
    EXPECT_EQ(items->item(1)->subject(), "elsewhere");
    reader->close();
}

// A writer that stops between changes (its source is slow, or at the end of a run its user reads the
// end message) makes its changes safe at its commit point, and other writers get in.
TEST_F(StoreDurabilityTest, AWritersCommitPointMakesItsChangesSafeAndLetsOthersIn) {
    auto writer = m_root.open();
    const auto archive = writer->openArchive("ARCHIVE/a");
    auto item = archive->allItems()->newItem(archive::ItemKind::Address);
    fillItem(*item, 1);
    item->save();
    EXPECT_EQ(countSeenByAnotherConnection(m_folder), 0) << "a group waits for its commit point";
    writer->commit();
    EXPECT_EQ(countSeenByAnotherConnection(m_folder), 1);
    auto other = m_root.open();
    auto theirs = other->openArchive("ARCHIVE/a")->allItems()->newItem(archive::ItemKind::Address);
    fillItem(*theirs, 2);
    EXPECT_NO_THROW(theirs->save());
    other->close();

    fillItem(*item, 1); // the writer goes on where it stopped
    item->save();
    writer->close();
    EXPECT_EQ(wholeItems(m_root, "ARCHIVE/a").size(), 2u);
}

// A group that the commit point cannot store (the disk is full) is reported there, naming what was lost.
TEST_F(StoreDurabilityTest, AGroupLostAtTheCommitPointIsReportedThere) {
    const pid_t child = forkChild([this] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{512 * 1024, 512 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto session = m_root.open();
        auto item = session->openArchive("ARCHIVE/a")->allItems()->newItem(archive::ItemKind::Address);
        item->setDisplayName("big");
        item->setPlainText(std::string(900 * 1024, 'x'));
        item->save();
        try {
            session->commit();
        } catch (const core::Error& error) {
            return error.detail().find("were not stored") != std::string::npos ? 0 : 5;
        }
        return 6;
    });
    EXPECT_EQ(exitStatus(child), 0) << "3: the save failed, 5: the error does not say what was lost, 6: no error";
    EXPECT_EQ(integrityCheck(m_folder), "ok");
}

TEST_F(StoreDurabilityTest, CommittedPagesReachTheArchiveFileWhileTheLogStaysBounded) {
    StoreOptions options = m_root.options();
    options.groupChanges = 20;
    options.logCopyPages = 4;
    options.logWaitPages = 16;
    const fs::path file = m_folder / kArchiveFileName;
    const fs::path log = file.string() + "-wal";
    const auto archiveFileAtStart = fs::file_size(file);
    constexpr int kSaves = 3000; // some 200 pages of items
    auto session = TestRoot::open(options);
    const auto items = session->openArchive("ARCHIVE/a")->allItems();
    std::uintmax_t longestLog = 0;
    for (int i = 0; i < kSaves; ++i) {
        auto item = items->newItem(archive::ItemKind::Address);
        fillItem(*item, i);
        item->save();
        if (i % 20 == 19) {
            longestLog = std::max(longestLog, fs::file_size(log));
        }
    }
    // A commit may pass the waiting mark by its own pages before the writer waits.
    const std::uintmax_t pageInLog = kArchivePageSize + 24;
    EXPECT_LE(longestLog, 32 + 2 * options.logWaitPages * pageInLog);
    EXPECT_GT(fs::file_size(file), archiveFileAtStart + 100 * kArchivePageSize)
        << "the archive file grows while the session is open";
    session->close();
    EXPECT_EQ(countSeenByAnotherConnection(m_folder), kSaves);
    EXPECT_EQ(integrityCheck(m_folder), "ok");
}

TEST_F(StoreDurabilityTest, LettingGoOrFailingCommitsTheOpenGroup) {
    StoreOptions options = m_root.options();
    using Session = std::unique_ptr<LocalArchiveSession>;
    using ArchivePtr = std::unique_ptr<archive::Archive>;
    struct Case {
        const char* name;
        std::function<void(Session&, ArchivePtr&)> step; // what happens after one item was saved
    };
    const Case cases[] = {
        {"session let go without logoff", [](Session& session, ArchivePtr&) { session.reset(); }},
        {"archive let go", [](Session&, ArchivePtr& archive) { archive.reset(); }},
        {"failing call",
         [](Session&, ArchivePtr& archive) { EXPECT_THROW(archive->allItems()->item(1000), core::Error); }},
    };
    std::int64_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = TestRoot::open(options);
        ArchivePtr archive = session->openArchive("ARCHIVE/a");
        auto item = archive->allItems()->newItem(archive::ItemKind::Address);
        fillItem(*item, ++expected);
        item->save();
        EXPECT_EQ(countSeenByAnotherConnection(m_folder), expected - 1);
        c.step(session, archive);
        EXPECT_EQ(countSeenByAnotherConnection(m_folder), expected);
    }
}

TEST_F(StoreDurabilityTest, AnArchiveLockedTooLongIsReportedAsInUse) {
    sqlite::Connection other(m_folder / kArchiveFileName, SQLITE_OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");

    StoreOptions options = m_root.options();
    options.busyTimeout = std::chrono::milliseconds(200);
    auto session = TestRoot::open(options);
    const auto items = session->openArchive("ARCHIVE/a")->allItems();
    auto item = items->newItem(archive::ItemKind::Address);
    fillItem(*item, 1);
    try {
        item->save();
        ADD_FAILURE() << "saved into a locked archive";
    } catch (const core::Error& error) {
        EXPECT_NE(error.detail().find(m_folder.string()), std::string::npos) << error.detail();
        EXPECT_NE(error.detail().find("in use"), std::string::npos) << error.detail();
    }
    other.exec("ROLLBACK");
    item->save(); // nothing was lost, so the archive takes the item once it is free
    session->close();
    EXPECT_EQ(countSeenByAnotherConnection(m_folder), 1);
}

TEST_F(StoreDurabilityTest, TwoProcessesSavingAtOnceBothSucceed) {
    // Each writer keeps writing for several times the busy timeout: both finish only if they take
    // turns between groups instead of one waiting for the other's whole run.
    StoreOptions options = m_root.options();
    // Generous enough for a loaded machine running the sanitizer build.
    options.busyTimeout = std::chrono::milliseconds(1000);
    constexpr auto kWriting = std::chrono::seconds(3);
    int pipes[2][2];
    const auto writer = [&](int first, int* pipe) {
        return forkChild([&, first, pipe] {
            ::close(pipe[0]);
            auto session = TestRoot::open(options);
            auto archive = session->openArchive("ARCHIVE/a");
            const auto end = std::chrono::steady_clock::now() + kWriting;
            std::int64_t count = 0;
            for (int seq = first; std::chrono::steady_clock::now() < end; ++seq, ++count) {
                auto item = archive->allItems()->newItem(archive::ItemKind::Address);
                fillItem(*item, seq);
                item->save();
            }
            session->close();
            return ::write(pipe[1], &count, sizeof count) == sizeof count ? 0 : 4;
        });
    };
    const int firsts[] = {0, 10'000'000};
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        ASSERT_EQ(::pipe(pipes[w]), 0);
        children[w] = writer(firsts[w], pipes[w]);
        ::close(pipes[w][1]);
    }
    std::int64_t counts[2] = {0, 0};
    for (int w = 0; w < 2; ++w) {
        EXPECT_EQ(exitStatus(children[w]), 0) << "writer " << w;
        EXPECT_EQ(::read(pipes[w][0], &counts[w], sizeof counts[w]), static_cast<ssize_t>(sizeof counts[w]));
        ::close(pipes[w][0]);
    }

    EXPECT_EQ(integrityCheck(m_folder), "ok");
    const auto seqs = wholeItems(m_root, "ARCHIVE/a");
    EXPECT_EQ(static_cast<std::int64_t>(seqs.size()), counts[0] + counts[1]);
    for (int w = 0; w < 2; ++w) {
        EXPECT_GT(counts[w], 0);
        for (std::int64_t seq = firsts[w]; seq < firsts[w] + counts[w]; ++seq) {
            ASSERT_EQ(seqs.count(seq), 1u) << seq;
        }
    }
}

TEST_F(StoreDurabilityTest, KilledWriterLeavesEveryReportedGroupAndNoTornItem) {
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(20, 400);

    std::set<std::int64_t> reported; // every seq a child said was committed
    for (int round = 0; round < 6; ++round) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const std::int64_t first = round * 10'000'000LL;
        const pid_t child = forkChild([&] {
            ::close(pipe[0]);
            std::atomic<std::int64_t> current = first - 1;
            std::atomic<std::int64_t> lastSaved = first - 1;
            const auto owner = std::this_thread::get_id();
            StoreOptions options = m_root.options();
            options.afterCommit = [&](const fs::path&) {
                // Within a save everything up to the item being saved is committed; a group committed
                // while the writer is between saves holds those whose Save returned.
                const std::int64_t seq = std::this_thread::get_id() == owner ? current.load() : lastSaved.load();
                if (::write(pipe[1], &seq, sizeof seq) != sizeof seq) {
                    ::_exit(4);
                }
            };
            auto session = TestRoot::open(options);
            const auto items = session->openArchive("ARCHIVE/a")->allItems();
            for (current = first;; ++current) {
                auto item = items->newItem(archive::ItemKind::Address);
                fillItem(*item, current);
                item->save();
                lastSaved = current.load();
            }
            return 0;
        });
        ::close(pipe[1]);
        // The pause starts at the first commit, so that a slow start on a busy machine still leaves
        // committed groups to check.
        std::int64_t last = first - 1;
        if (std::int64_t seq = 0; ::read(pipe[0], &seq, sizeof seq) == sizeof seq) {
            last = seq;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        ::kill(child, SIGKILL);
        EXPECT_EQ(exitStatus(child), 128 + SIGKILL);
        for (std::int64_t seq = 0; ::read(pipe[0], &seq, sizeof seq) == sizeof seq;) {
            last = seq;
        }
        ::close(pipe[0]);
        for (std::int64_t seq = first; seq <= last; ++seq) {
            reported.insert(seq);
        }

        ASSERT_EQ(integrityCheck(m_folder), "ok") << "round " << round;
        const auto seqs = wholeItems(m_root, "ARCHIVE/a");
        for (const std::int64_t seq : reported) {
            ASSERT_EQ(seqs.count(seq), 1u) << "round " << round << ": committed item " << seq << " missing";
        }
        for (const std::int64_t seq : seqs) {
            ASSERT_EQ(seqs.count(seq), 1u) << "item " << seq << " twice";
        }
    }
    EXPECT_FALSE(reported.empty());
}

TEST_F(StoreDurabilityTest, AFullDiskKeepsOnlyWholeGroups) {
    struct Case {
        const char* archive;
        int logWaitPages;
        const char* failing; // what the error names
        bool wholeGroups;    // whether only whole groups are committed, or every item saved
    };
    // With a short log the copying into the archive file meets the full disk first, on its own thread;
    // the writer learns of it at its next call and commits every item saved until then.
    const Case cases[] = {{"ARCHIVE/a", StoreOptions().logWaitPages, "", true},
                          {"ARCHIVE/b", 8, "copy committed changes into the archive file", false}};
    m_root.makeArchive("ARCHIVE/b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const fs::path folder = m_root.root() / c.archive;
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = forkChild([&] {
            ::close(pipe[0]);
            // The file size limit stands in for a full disk: writes past it fail.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{512 * 1024, 512 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::int64_t current = 0;
            std::int64_t committed = 0;
            std::int64_t saved = 0;
            StoreOptions options = m_root.options();
            options.groupChanges = 50;
            options.logCopyPages = 2;
            options.logWaitPages = c.logWaitPages;
            options.afterCommit = [&](const fs::path&) { committed = current + 1; };
            auto session = TestRoot::open(options);
            const auto items = session->openArchive(c.archive)->allItems();
            std::string detail;
            try {
                for (current = 0; current < 100000; ++current) {
                    auto item = items->newItem(archive::ItemKind::Address);
                    fillItem(*item, current);
                    item->save();
                    saved = current + 1;
                }
            } catch (const core::Error& error) {
                detail = error.detail();
            }
            session.reset(); // must neither crash nor commit a part of the lost group
            const bool named =
                detail.find(folder.string()) != std::string::npos && detail.find(c.failing) != std::string::npos;
            const std::int64_t message[] = {committed, saved, detail.empty() ? 0 : 1, named ? 1 : 0};
            return ::write(pipe[1], message, sizeof message) == sizeof message ? 0 : 4;
        });
        ::close(pipe[1]);
        std::int64_t message[4] = {-1, -1, 0, 0};
        const auto got = ::read(pipe[0], message, sizeof message);
        ::close(pipe[0]);
        ASSERT_EQ(exitStatus(child), 0);
        ASSERT_EQ(got, static_cast<ssize_t>(sizeof message));
        EXPECT_EQ(message[2], 1) << "no error reported";
        EXPECT_EQ(message[3], 1) << "the error does not name the archive and what failed";
        if (c.wholeGroups) {
            EXPECT_EQ(message[0] % 50, 0);
        }
        EXPECT_GT(message[0], 0);

        EXPECT_EQ(integrityCheck(folder), "ok");
        const auto seqs = wholeItems(m_root, c.archive);
        EXPECT_EQ(static_cast<std::int64_t>(seqs.size()), c.wholeGroups ? message[0] : message[1]);
    }
}

} // namespace
} // namespace korvex::localstore::test
