/*
 * Checks the rules that every whole-file reader shares. The readers are readWholeFile with and
 * without a size limit, the settings reader and the definition loader. Each must refuse anything
 * that is not a regular file or a link to one, raise FileAccess with the path in its detail, and
 * follow chains of links. Each Reader wraps one of them behind a single call taking a path, so
 * these tests loop over all four. Further tests pin the size-limit boundaries, the settings file's
 * own limit, and isExistingFile.
 */
#include "os/ReadFile.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/SpecialFiles.h"
#include "core/TempFolder.h"
#include "definition/DefinitionFile.h"
#include "os/ProgramSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace korvex::core;
using namespace korvex::definition;
using namespace korvex::os;
using korvex::testing::SpecialFile;
namespace fs = std::filesystem;

namespace {

void writePlain(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The core's readers of whole files, each given the path of the file it reads.
struct Reader {
    const char* name;
    std::function<void(const fs::path& file)> read;
};

// Built once, on the first call, as a function-local static, and returned by reference.
const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        {"readWholeFile", [](const fs::path& file) { readWholeFile(file); }},
        {"readWholeFile with a size limit", [](const fs::path& file) { readWholeFile(file, 1024); }},
        {"the settings file",
         [](const fs::path& file) {
             // The settings reader gets the file's folder as its only system folder and no user
             // folder. It looks only for kSettingsFileName, so the path has to carry that name.
             ASSERT_EQ(file.filename(), kSettingsFileName);
             Settings(std::nullopt, {file.parent_path()}).language();
         }},
        {"the definition file",
         [](const fs::path& file) {
             Definition definition;
             // A marker value. If loading throws, the check below confirms the definition was not
             // partly filled in. The exception is then rethrown so the calling test still sees it.
             definition.dsn = "unchanged";
             try {
                 loadDefinitionFile(file, definition);
             } catch (...) {
                 EXPECT_EQ(definition.dsn, "unchanged");
                 throw;
             }
         }},
    };
    return all;
}

} // namespace

TEST(ReadFile, FilesThatAreNotRegularAreRefusedAtOnce) {
    for (const auto& reader : readers()) {
        for (const SpecialFile kind : korvex::testing::specialFiles()) {
            SCOPED_TRACE(std::string(reader.name) + " on " + korvex::testing::specialFileName(kind));
            korvex::testing::TempFolder folder;
            // Named as the settings file so that the settings reader, which looks only for that
            // name, reaches the special file.
            const fs::path path = folder / std::string(kSettingsFileName);
            korvex::testing::makeSpecialFile(kind, path);
            // Opening or reading a FIFO with no writer can block. Refusal therefore has to come
            // before any read.
            const korvex::testing::HangGuard guard;
            try {
                reader.read(path);
                ADD_FAILURE() << "read";
            } catch (const Error& error) {
                EXPECT_EQ(error.number(), errors::FileAccess);
                EXPECT_NE(error.detail().find(path.string()), std::string::npos) << error.detail();
                EXPECT_NE(error.detail().find("not a regular file"), std::string::npos) << error.detail();
            }
        }
    }
}

TEST(ReadFile, SymbolicLinksToRegularFilesAreRead) {
    for (const auto& reader : readers()) {
        SCOPED_TRACE(reader.name);
        korvex::testing::TempFolder folder;
        fs::create_directory(folder / "real");
        writePlain(folder / "real" / "target", "LANGUAGE=ENGLISH\r\n");
        fs::create_directory(folder / "links");
        // Two links in a row: path leads by the relative name "step" to a link, which leads by an
        // absolute path to the real file. A reader must follow the whole chain, not just one step.
        fs::create_symlink(folder / "real" / "target", folder / "links" / "step");
        const fs::path path = folder / "links" / std::string(kSettingsFileName);
        fs::create_symlink("step", path);
        EXPECT_NO_THROW(reader.read(path));
    }
    // Beyond reading without error, the language is actually parsed through a link.
    korvex::testing::TempFolder folder;
    writePlain(folder / "target", "LANGUAGE=ENGLISH\r\n");
    fs::create_symlink(folder / "target", folder / std::string(kSettingsFileName));
    EXPECT_EQ(Settings(std::nullopt, {folder.path()}).language(), "ENGLISH");
}

TEST(ReadFile, TheSizeLimitIsTheLargestFileRead) {
    struct Case {
        std::size_t size;
        std::optional<std::size_t> limit;
        bool read;
    };
    // The limit is inclusive: a file exactly at the limit is read, and one byte more is refused. A
    // limit of 0 accepts only an empty file, and nullopt means no limit.
    const Case cases[] = {
        {0, 0, true},
        {1, 0, false},
        {10, 10, true},
        {11, 10, false},
        {200000, 200000, true}, // more than one read of the buffer
        {200001, 200000, false},
        {200001, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + (c.limit ? std::to_string(*c.limit) : "none"));
        korvex::testing::TempFolder folder;
        const fs::path path = folder / "file";
        std::string bytes(c.size, 'x');
        // Every 997th byte becomes a letter that depends on its offset. Offset 997 gets 'a' + 997
        // % 26 = 'a' + 9 = 'j'. A reader that dropped or repeated a buffer's worth of bytes would
        // change the result.
        for (std::size_t i = 0; i < bytes.size(); i += 997) {
            bytes[i] = static_cast<char>('a' + i % 26);
        }
        writePlain(path, bytes);
        try {
            EXPECT_EQ(readWholeFile(path, c.limit), bytes);
            EXPECT_TRUE(c.read);
        } catch (const Error& error) {
            EXPECT_FALSE(c.read) << error.detail();
            EXPECT_EQ(error.number(), errors::FileAccess);
            EXPECT_NE(error.detail().find(path.string()), std::string::npos) << error.detail();
            // Only reached when c.read is false. Every such case in the table has a limit, so
            // *c.limit holds a value.
            EXPECT_NE(error.detail().find("larger than " + std::to_string(*c.limit) + " bytes"), std::string::npos)
                << error.detail();
        }
    }
}

TEST(ReadFile, ASettingsFileOverItsLimitIsAnError) {
    korvex::testing::TempFolder folder;
    // Only a user folder is given, so this folder's file is the only one read.
    const Settings settings(folder.path());
    std::string bytes = "LANGUAGE=ENGLISH";
    // Padded with spaces to exactly kSettingsFileSizeLimit bytes. Trimming removes the padding, so
    // the language still reads ENGLISH. One more space below puts the file over the limit.
    bytes.resize(kSettingsFileSizeLimit, ' ');
    writePlain(folder / std::string(kSettingsFileName), bytes);
    EXPECT_EQ(settings.language(), "ENGLISH");

    writePlain(folder / std::string(kSettingsFileName), bytes + " ");
    try {
        settings.language();
        ADD_FAILURE() << "read";
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), errors::FileAccess);
        EXPECT_NE(error.detail().find("KORVEX.INI"), std::string::npos) << error.detail();
    }
}

TEST(ReadFile, AnExistingFileIsARegularFileOrALinkToOne) {
    korvex::testing::TempFolder folder;
    writePlain(folder / "kunden.def", "DSN=x\r\n");
    fs::create_symlink(folder / "kunden.def", folder / "link.def");
    fs::create_symlink(folder / "missing.def", folder / "dangling.def");
    fs::create_directory(folder / "folder.def");
    korvex::testing::makeSpecialFile(SpecialFile::Fifo, folder / "fifo.def");
    korvex::testing::makeSpecialFile(SpecialFile::LinkToDevZero, folder / "zero.def");
    struct Case {
        std::string path;
        bool exists;
    };
    // Only a regular file, or a link that resolves to one, exists in this sense. Dangling links,
    // folders, FIFOs, a link to a device, a path below a regular file and the empty string all
    // give false.
    const Case cases[] = {
        {(folder / "kunden.def").string(), true},
        {(folder / "link.def").string(), true},
        {(folder / "missing.def").string(), false},
        {(folder / "dangling.def").string(), false},
        {(folder / "folder.def").string(), false},
        {(folder / "fifo.def").string(), false},
        {(folder / "zero.def").string(), false},
        {(folder / "kunden.def" / "below").string(), false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isExistingFile(c.path), c.exists) << c.path;
    }
}
