// The files the store makes beside an archive: never through a symbolic link, with the database's
// write permissions, and, when root makes them, with the owner of what they belong to.
#include "StoreTestRoot.h"

#include "core/Error.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex::localstore::test {
namespace {

// Used as both user id and group id of the second account in the tests that need root.
constexpr uid_t kOtherAccount = 65534;

// Uses lstat, so a link is described itself and not its target; a failed call is recorded as a
// test failure and yields a zeroed struct.
struct stat statusOf(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return info;
}

// Saves one item (the writers' turn file), takes the run lock and writes a log item into the TIC.
void runOnce(const TestRoot& root, const std::string& archive) {
    auto session = root.open();
    const auto target = session->openArchive(archive);
    const auto lease = target->lockForRun([] { return true; });
    auto item = target->allItems()->newItem(archive::ItemKind::Address);
    item->setDisplayName("Meier");
    item->save();
    auto log = session->logArchive()->allItems()->newItem(archive::ItemKind::Log);
    log->setSubject("Datentransfer");
    log->save();
    session->close();
}

// Sets the process umask for a scope and puts the previous mask back on destruction; copying is
// deleted so the old mask is restored only once.
class UmaskSetting {
public:
    explicit UmaskSetting(mode_t mask) : m_old(::umask(mask)) {}
    UmaskSetting(const UmaskSetting&) = delete;
    UmaskSetting& operator=(const UmaskSetting&) = delete;
    ~UmaskSetting() { ::umask(m_old); }

private:
    mode_t m_old;
};

struct ModeCase {
    mode_t database;
    mode_t sideFiles;
};

class StoreSideFileModeTest : public ::testing::TestWithParam<ModeCase> {};

// Each class allowed to write the database gets read and write on the side files: 0664 gives 0660,
// 0640 gives 0600, as group read alone grants nothing. Under umask 022 a 0666 result can only come
// from setting the mode after creation; the second run checks that files left at 0666 are brought
// back.
TEST_P(StoreSideFileModeTest, SideFilesGetTheDatabasesWriteBitsAsReadAndWrite) {
    const ModeCase& c = GetParam();
    const UmaskSetting umask(022);
    const TestRoot root;
    const fs::path folder = root.makeArchive("ARCHIVE/a");
    ASSERT_EQ(::chmod((folder / kArchiveFileName).c_str(), c.database), 0);
    runOnce(root, "ARCHIVE/a");
    for (const char* name : {"items.db-run", "items.db-wait"}) {
        EXPECT_EQ(statusOf(folder / name).st_mode & 07777, c.sideFiles) << name;
        ASSERT_EQ(::chmod((folder / name).c_str(), 0666), 0); // as an older version left them
    }
    runOnce(root, "ARCHIVE/a");
    for (const char* name : {"items.db-run", "items.db-wait"}) {
        EXPECT_EQ(statusOf(folder / name).st_mode & 07777, c.sideFiles) << name << " left by an older version";
    }
}

INSTANTIATE_TEST_SUITE_P(DatabaseModes, StoreSideFileModeTest,
                         ::testing::Values(ModeCase{0644, 0600}, ModeCase{0664, 0660}, ModeCase{0666, 0666},
                                           ModeCase{0640, 0600}));

// A link at the turn file's name must make the run fail with an error naming that path, and the
// link's target, which does not exist, must not be created.
TEST(StoreSideFileTest, TheWritersTurnFileIsNeverFollowedThroughALink) {
    const TestRoot root;
    const fs::path folder = root.makeArchive("ARCHIVE/a");
    const fs::path target = root.scratch() / "nologin";
    fs::create_symlink(target, folder / "items.db-wait");
    try {
        runOnce(root, "ARCHIVE/a");
        ADD_FAILURE() << "a link at the writers' turn file was used";
    } catch (const core::Error& error) {
        EXPECT_NE(error.detail().find("symbolic link"), std::string::npos) << error.detail();
        EXPECT_NE(error.detail().find((folder / "items.db-wait").string()), std::string::npos) << error.detail();
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "the link's target was created";
}

// Runs `body` as the other account in a child process and returns its exit status.
template <typename Body>
int asOtherAccount(Body body) {
    // In the child the group is dropped before the user, as setgid fails once the process is no
    // longer root; exit 1 means the switch failed, 3 an exception, and _exit skips the parent's
    // exit handlers and buffers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 1;
        try {
            if (::setgid(kOtherAccount) == 0 && ::setuid(kOtherAccount) == 0) {
                status = body();
            }
        } catch (...) {
            status = 3;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal is reported as 128 plus the signal number, so it is never taken
    // for a body result of 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The archive's folders, database and TIC belong to the other account; a run as root must leave
// the side files and the TIC database owned by it, after which that account itself must be able to
// run.
TEST(StoreSideFileTest, ARunByRootLeavesTheArchivesOwnAccountAbleToRun) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run as root on an archive that another account owns";
    }
    const TestRoot root;
    const fs::path folder = root.makeArchive("ARCHIVE/a");
    // Chowns the archive folder and each parent up to, but not including, the scratch folder.
    for (fs::path path = folder; path != root.scratch(); path = path.parent_path()) {
        ASSERT_EQ(::chown(path.c_str(), kOtherAccount, kOtherAccount), 0) << path;
    }
    ASSERT_EQ(::chown((folder / kArchiveFileName).c_str(), kOtherAccount, kOtherAccount), 0);
    ASSERT_EQ(::chown((root.root() / "TIC").c_str(), kOtherAccount, kOtherAccount), 0);
    // Lets the other account pass through the scratch folder to reach the root below it.
    ASSERT_EQ(::chmod(root.scratch().c_str(), 0755), 0);

    runOnce(root, "ARCHIVE/a");

    for (const fs::path& file : {folder / "items.db-run", folder / "items.db-wait", root.root() / "TIC/items.db"}) {
        const struct stat info = statusOf(file);
        EXPECT_EQ(info.st_uid, kOtherAccount) << file;
        EXPECT_EQ(info.st_gid, kOtherAccount) << file;
    }
    // The TIC database takes the folder's mode without execute bits; for example a 0755 folder
    // gives 0644.
    EXPECT_EQ(statusOf(root.root() / "TIC/items.db").st_mode & 0777, statusOf(root.root() / "TIC").st_mode & 0666);
    EXPECT_EQ(asOtherAccount([&root] {
                  runOnce(root, "ARCHIVE/a");
                  return 0;
              }),
              0)
        << "the archive's own account could not run after root";
}

// With the database at 0644 the turn file gets 0600, so the other account, which may only read the
// archive, cannot open the turn file at all and so can never lock it.
TEST(StoreSideFileTest, AnAccountThatMayOnlyReadTheArchiveCannotHoldTheWritersTurn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to try the writers' turn file as a second account that may only read";
    }
    const TestRoot root;
    const fs::path folder = root.makeArchive("ARCHIVE/a");
    ASSERT_EQ(::chmod(root.scratch().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder / kArchiveFileName).c_str(), 0644), 0);
    runOnce(root, "ARCHIVE/a");
    const fs::path turn = folder / "items.db-wait";
    EXPECT_EQ(asOtherAccount([&turn] { return ::open(turn.c_str(), O_RDONLY) < 0 ? 0 : 1; }), 0)
        << "an account that may only read the archive opened (and so could lock) " << turn;
}

} // namespace
} // namespace korvex::localstore::test
