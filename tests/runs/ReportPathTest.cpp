// Where a run report may go: never over a device, the definition, an archive, or through a link
// another account planted.
#include "runs/ReportPath.h"

#include "core/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using korvex::runs::checkReportPath;
using korvex::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

class ReportPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_root / "ARCHIVE" / "USER" / "a");
        std::ofstream(m_root / "ARCHIVE" / "USER" / "a" / "items.db") << "SQLite format 3";
        std::ofstream(m_folder / "kunden.def") << "DSN=Kunden\r\n";
        std::ofstream(m_folder / "old.json") << "{}";
    }
    std::string problem(const fs::path& report) const {
        return checkReportPath(report, m_folder / "kunden.def", m_root.path()).problem;
    }

    TempFolder m_folder;
    TempFolder m_root;
};

TEST_F(ReportPathTest, ANewOrRegularFileOutsideTheRootIsTaken) {
    EXPECT_EQ(problem(m_folder / "new.json"), "");
    EXPECT_EQ(problem(m_folder / "old.json"), "");
    fs::create_symlink(m_folder / "old.json", m_folder / "mine.json");
    const auto target = checkReportPath(m_folder / "mine.json", m_folder / "kunden.def", m_root.path());
    EXPECT_EQ(target.problem, "");
    EXPECT_EQ(target.path, m_folder / "old.json") << "a link of one's own is followed";
}

TEST_F(ReportPathTest, WhatAReportMustNeverReplaceIsRefused) {
    fs::create_symlink("/dev/null", m_folder / "null.json");
    fs::create_symlink(m_folder / "kunden.def", m_folder / "def.json");
    fs::create_symlink(m_folder / "loop.json", m_folder / "loop.json");
    struct Case {
        fs::path report;
        const char* why;
    };
    for (const Case& c : {
             Case{"/dev/null", "is not a regular file"},
             Case{m_folder / "null.json", "is not a regular file"},
             Case{m_folder.path(), "is not a regular file"},
             Case{m_folder / "kunden.def", "is the definition file"},
             Case{m_folder / "def.json", "is the definition file"},
             Case{m_root / "ARCHIVE/USER/a/items.db", "lies in the David root"},
             Case{m_root / "neu.json", "lies in the David root"},
             Case{m_folder / "loop.json", "loop of symbolic links"},
             Case{m_folder / "nowhere" / "r.json", "there is no folder"},
             Case{"", "needs the path"},
         }) {
        EXPECT_NE(problem(c.report).find(c.why), std::string::npos) << c.report << ": " << problem(c.report);
    }
}

TEST_F(ReportPathTest, ALinkOfAnotherAccountIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another account";
    }
    fs::create_symlink(m_folder / "old.json", m_folder / "planted.json");
    ASSERT_EQ(::lchown((m_folder / "planted.json").c_str(), 65534, 65534), 0);
    EXPECT_NE(problem(m_folder / "planted.json").find("symbolic link of another account"), std::string::npos);
}

TEST_F(ReportPathTest, AFolderThatCannotBeWrittenIsRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes every folder";
    }
    fs::create_directory(m_folder / "locked");
    fs::permissions(m_folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_NE(problem(m_folder / "locked" / "r.json").find("is not writable"), std::string::npos);
}

} // namespace
