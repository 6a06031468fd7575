/*
 * Tests writeFileAtomically. Each test builds files in a fresh TempFolder and calls the writer. It
 * then checks the contents with readWholeFile, the permission bits with stat, and the sorted
 * folder listing, which shows that no temporary file was left behind. Failures are forced in two
 * ways: with a path that cannot be written, or by lowering the process's file size limit so that a
 * write into the temporary file fails partway.
 */
#include "os/AtomicFile.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/TempFolder.h"
#include "os/ReadFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace korvex::core;
using namespace korvex::os;
namespace fs = std::filesystem;

namespace {

// Read and write for the owner only. As mode bits this is 0600, the value the first test expects
// back.
constexpr auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

void writePlain(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sorted so that comparing with an expected list does not depend on the order directory_iterator
// yields entries in.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The mask keeps only the nine permission bits and drops the file type and set-id bits. A regular
// file created with owner read/write and group read gives 0640.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Lets writes past `limit` bytes fail with EFBIG, the way a full disk makes them fail.
class FileSizeLimit {
public:
    // Only the soft limit is lowered; the saved values are kept so the destructor can restore
    // them. Ignoring SIGXFSZ is needed because by default a write past the limit ends the process
    // with that signal instead of failing with EFBIG.
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit reduced = m_saved;
        reduced.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &reduced);
    }
    // Restores the saved limit first, then the SIGXFSZ handler that was in place before.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int);
};

} // namespace

TEST(AtomicFile, CreatesAndReplacesWithTheGivenMode) {
    korvex::testing::TempFolder folder;
    const auto path = folder / "a.def";
    writeFileAtomically(path, "first", kOwnerOnly);
    EXPECT_EQ(readWholeFile(path), "first");
    EXPECT_EQ(modeOf(path), 0600u);

    // The explicit length 18 keeps the embedded zero byte and the text after it, so the writer
    // must not treat the contents as a C string.
    writeFileAtomically(path, std::string("second\0with a zero", 18), kOwnerOnly | fs::perms::group_read);
    EXPECT_EQ(readWholeFile(path), std::string("second\0with a zero", 18));
    EXPECT_EQ(modeOf(path), 0640u);
    // Only the target is left in the folder, so a successful replace leaves no temporary file
    // beside it.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"a.def"});
}

TEST(AtomicFile, ALinkStaysALink) {
    korvex::testing::TempFolder folder;
    fs::create_directory(folder / "real");
    writePlain(folder / "real" / "KORVEX.INI", "old");
    // A relative link target, resolved from the folder that holds the link.
    fs::create_symlink("real/KORVEX.INI", folder / "KORVEX.INI");
    writeFileAtomically(folder / "KORVEX.INI", "new", kOwnerOnly);
    EXPECT_TRUE(fs::is_symlink(folder / "KORVEX.INI"));
    // The link itself is kept, and the new bytes land in the file it points to.
    EXPECT_EQ(readWholeFile(folder / "real" / "KORVEX.INI"), "new");
}

TEST(AtomicFile, FailureLeavesTheOldFileAndNoTemporary) {
    korvex::testing::TempFolder folder;
    const auto path = folder / "a.def";
    writePlain(path, "old contents");
    const std::string big(std::size_t{64} * 1024, 'x');
    {
        // 64 KiB against a 1024-byte limit makes the write fail partway. The limit is lifted at
        // the end of this block, before the checks read any files.
        FileSizeLimit limit(1024);
        EXPECT_THROW(writeFileAtomically(path, big, kOwnerOnly), Error);
    }
    EXPECT_EQ(readWholeFile(path), "old contents");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"a.def"});
}

TEST(AtomicFile, FailuresNameThePath) {
    korvex::testing::TempFolder folder;
    fs::create_directories(folder / "a-folder" / "inside");
    const fs::path cases[] = {
        folder / "missing" / "a.def", // no folder to put the temporary file in
        folder / "a-folder",          // a folder cannot be replaced by a file
    };
    for (const auto& path : cases) {
        try {
            writeFileAtomically(path, "x", kOwnerOnly);
            ADD_FAILURE() << path;
        } catch (const Error& error) {
            EXPECT_EQ(error.number(), errors::FileAccess);
            EXPECT_NE(error.detail().find(path.string()), std::string::npos) << error.detail();
        }
    }
    // The refused replace of a folder leaves that folder and its contents untouched.
    EXPECT_TRUE(fs::is_directory(folder / "a-folder" / "inside"));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"a-folder"});
}
