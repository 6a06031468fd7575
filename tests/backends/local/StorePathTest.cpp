/*
 * Checks how a user's archive path is resolved against the root. The fixture builds a root holding
 * an archive, a folder beside the root and two directory links, one leading out and one staying
 * inside, so containment is judged with the links taken into account. findArchiveFolder must map
 * many spellings of one existing folder onto it and refuse the rest with a telling message.
 * Opening refuses everything but archive folders and creates nothing, archiveFolderToCreate allows
 * folders not made yet, and the root itself is found from an injected environment.
 */
#include "StoreTestRoot.h"

#include "backends/local/ArchivePath.h"
#include "core/Error.h"

#include <gtest/gtest.h>

namespace korvex::localstore::test {
namespace {

// A root with an archive folder, a folder beside the root and symbolic links inside the root that
// point in and out of it.
class StorePathTest : public ::testing::Test {
protected:
    // Runs after every member is initialised in declaration order, so m_root, m_archive and
    // m_outside already exist; 'escape' leads out of the root, 'inner' back to ARCHIVE/USER inside
    // it, and note.txt is a plain file inside the archive for the not-a-folder case.
    StorePathTest() {
        fs::create_directories(m_outside);
        fs::create_directory_symlink(m_outside, m_root.root() / "ARCHIVE" / "escape");
        fs::create_directory_symlink(m_root.root() / "ARCHIVE" / "USER", m_root.root() / "ARCHIVE" / "inner");
        writeBytes(m_archive / "note.txt", "x");
    }

    // Substitutes {root}, {name} (the root's folder name) and {outside} in a path of a case.
    std::string expand(std::string text) const {
        // Every occurrence of each key is replaced; for example, with the root at <scratch>/david,
        // 'D:\\{name}\\ARCHIVE' becomes 'D:\\david\\ARCHIVE'.
        const std::pair<std::string, std::string> names[] = {
            {"{root}", m_root.root().string()},
            {"{name}", m_root.root().filename().string()},
            {"{outside}", m_outside.string()},
        };
        for (const auto& [key, value] : names) {
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    }

    TestRoot m_root;
    // Must be declared after m_root, whose root() its initializer uses; it is the folder every
    // accepted spelling must resolve to.
    fs::path m_archive = m_root.makeArchive("ARCHIVE/USER/10030000/a");
    // In the scratch folder beside the root, not under it, so any path that reaches it must be
    // refused.
    fs::path m_outside = m_root.scratch() / "outside";
};

// Slash kinds, absolute and drive-letter forms (with or without the root's own folder name after
// the drive), other letter case, '.', '..', a trailing slash and an inner link must all give
// m_archive.
TEST_F(StorePathTest, PathsUnderTheRootNameTheirFolder) {
    const char* const cases[] = {
        "ARCHIVE/USER/10030000/a",
        "ARCHIVE\\USER\\10030000\\a",
        "{root}/ARCHIVE/USER/10030000/a",
        "{root}\\ARCHIVE\\USER\\10030000\\a",
        "D:\\{name}\\ARCHIVE\\USER\\10030000\\a",
        "d:\\{name}\\Archive\\User\\10030000\\A", // letter case as the Windows server ignores it
        "F:\\ARCHIVE\\USER\\10030000\\a",
        "ARCHIVE/USER/./10030000/b/../a/",
        "ARCHIVE/inner/10030000/a", // a link that stays inside the root
    };
    for (const char* path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(findArchiveFolder(m_root.root(), expand(path)), m_archive);
    }
}

// The phrase shows which check refused: '..' climbing above the root, a place outside it, the root
// itself, a missing folder or a plain file; 'ARCHIVE/escape/x/..' is refused although its '..'
// cancels 'x', so the link still counts.
TEST_F(StorePathTest, PathsOutsideTheRootOrToNothingAreRefused) {
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"", "no archive path"},
        {"../outside", "leaves the David root"},
        {"ARCHIVE/../../outside", "leaves the David root"},
        {"D:\\..\\outside", "leaves the David root"},
        {"{outside}", "outside the David root"},
        {"{root}/../outside", "outside the David root"},
        {"ARCHIVE/escape", "outside the David root"},
        {"ARCHIVE/escape/x/..", "outside the David root"},
        {"{root}", "David root itself"},
        {".", "David root itself"},
        {"ARCHIVE/USER/missing", "does not exist"},
        {"ARCHIVE/USER/10030000/a/note.txt", "not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            findArchiveFolder(m_root.root(), expand(c.path));
            ADD_FAILURE() << "accepted";
        } catch (const core::Error& error) {
            EXPECT_NE(error.detail().find(c.message), std::string::npos) << error.detail();
        }
    }
}

// A refused open must leave no trace: the outside folder stays empty, and neither the missing
// folder nor 'new' beyond the root is made.
TEST_F(StorePathTest, GetArchiveCreatesNothingOutsideTheRootNorAnyFolder) {
    auto session = m_root.open();
    for (const char* path : {"{outside}", "ARCHIVE/escape", "ARCHIVE/USER/missing", "../outside/new"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(session->openArchive(expand(path)), core::Error);
    }
    EXPECT_TRUE(fs::is_empty(m_outside));
    EXPECT_FALSE(fs::exists(m_root.root() / "ARCHIVE" / "USER" / "missing"));
    EXPECT_FALSE(fs::exists(m_root.scratch() / "outside" / "new"));
}

TEST_F(StorePathTest, OnlyArchivesOpenAsDestinations) {
    const fs::path plain = m_root.makeFolder("ARCHIVE/USER/plain");
    // Reading the log archive's items makes the TIC hold a database, so the TIC cases are refused
    // as the TIC and not as a folder without an archive.
    m_root.open()->logArchive()->allItems(); // the TIC holds its log database
    struct Case {
        const char* path;
        const char* message;
    };
    // Folders without an archive database, at any level, get a hint naming the create command; the
    // TIC is refused in any letter case and with a trailing slash.
    const Case cases[] = {
        {"ARCHIVE/USER/plain", "korvex-archive create"},
        {"ARCHIVE", "korvex-archive create"},
        {"ARCHIVE/USER", "korvex-archive create"},
        {"TIC", "TIC"},
        {"tic/", "TIC"},
        {"CODE", "server's own files"},
    };
    auto session = m_root.open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            session->openArchive(c.path);
            ADD_FAILURE() << "opened";
        } catch (const core::Error& error) {
            EXPECT_NE(error.detail().find(c.message), std::string::npos) << error.detail();
        }
    }
    // Opening never makes an archive.
    EXPECT_FALSE(fs::exists(plain / kArchiveFileName));
    EXPECT_FALSE(fs::exists(m_root.root() / "ARCHIVE" / kArchiveFileName));
    EXPECT_FALSE(fs::exists(m_root.root() / "CODE" / kArchiveFileName));
    session->openArchive(expand("D:\\{name}\\ARCHIVE\\USER\\10030000\\a"))->allItems();
}

// Parts not on disk yet are allowed and existing parts take their spelling on disk (archive/user
// gives ARCHIVE/USER), but a link, '..' or an absolute path leading out still throws.
TEST_F(StorePathTest, ArchivesToCreateMayNotExistYetButStayInside) {
    EXPECT_EQ(archiveFolderToCreate(m_root.root(), "ARCHIVE\\USER\\new\\b"), m_root.root() / "ARCHIVE/USER/new/b");
    EXPECT_EQ(archiveFolderToCreate(m_root.root(), "archive/user/c"), m_root.root() / "ARCHIVE/USER/c");
    EXPECT_THROW(archiveFolderToCreate(m_root.root(), "ARCHIVE/escape/new"), core::Error);
    EXPECT_THROW(archiveFolderToCreate(m_root.root(), "../new"), core::Error);
    EXPECT_THROW(archiveFolderToCreate(m_root.root(), expand("{outside}/new")), core::Error);
}

class StoreRootTest : public ::testing::Test {
protected:
    TempFolder m_scratch;
};

// An absolute XDG_DATA_HOME wins over HOME, a relative one is ignored and an empty root variable
// counts as unset; each root found is created with its CODE, ARCHIVE and TIC folders.
TEST_F(StoreRootTest, TheDefaultRootIsCreatedWithItsLayout) {
    struct Case {
        std::map<std::string, std::string> environment;
        fs::path expected;
    };
    const fs::path base = m_scratch.path();
    const Case cases[] = {
        {{{"XDG_DATA_HOME", (base / "xdg").string()}, {"HOME", (base / "home1").string()}}, base / "xdg/korvex/david"},
        {{{"HOME", (base / "home2").string()}}, base / "home2/.local/share/korvex/david"},
        {{{"XDG_DATA_HOME", "relative/ignored"}, {"HOME", (base / "home3").string()}},
         base / "home3/.local/share/korvex/david"},
        {{{"KORVEX_DAVID_ROOT", ""}, {"HOME", (base / "home4").string()}}, base / "home4/.local/share/korvex/david"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.string());
        StoreOptions options;
        options.environment = environmentOf(c.environment);
        auto session = TestRoot::open(options);
        EXPECT_EQ(session->davidRoot(), c.expected.string());
        for (const char* folder : {"CODE", "ARCHIVE", "TIC"}) {
            EXPECT_TRUE(fs::is_directory(c.expected / folder)) << folder;
        }
    }
}

// A root named in the environment is never created: a missing one and one without CODE fail with
// messages naming the root, and only a root with its full layout logs on.
TEST_F(StoreRootTest, ANamedRootMustExistWithItsLayout) {
    const fs::path typo = m_scratch.path() / "typo";
    const fs::path bare = m_scratch.path() / "bare";
    fs::create_directories(bare / "ARCHIVE");
    const fs::path made = createDavidRoot(m_scratch.path() / "made");
    struct Case {
        fs::path root;
        const char* message; // empty: the logon succeeds
    };
    const Case cases[] = {
        {typo, "does not exist"},
        {bare, "has no folder CODE"},
        {made, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.string());
        StoreOptions options;
        options.environment = environmentOf({{"KORVEX_DAVID_ROOT", c.root.string()}});
        // An empty message expects success: EXPECT_STREQ fails an error case that opened, and the
        // first check in the catch fails a success case that threw.
        try {
            EXPECT_EQ(TestRoot::open(options)->davidRoot(), c.root.string());
            EXPECT_STREQ(c.message, "");
        } catch (const core::Error& error) {
            EXPECT_NE(std::string(c.message), "");
            EXPECT_NE(error.detail().find(c.message), std::string::npos) << error.detail();
            EXPECT_NE(error.detail().find(c.root.string()), std::string::npos) << error.detail();
        }
    }
    EXPECT_FALSE(fs::exists(typo));
    EXPECT_FALSE(fs::exists(bare / "CODE"));
}

} // namespace
} // namespace korvex::localstore::test
