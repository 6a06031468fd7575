/*
 * Tests the settings layer. It covers reading the language out of the settings text and writing it
 * back. It covers finding the user's config folder and the system folders through an injected
 * environment lookup instead of the real environment. It also covers the search order of a
 * Settings object over one user folder and a list of system folders. Folders sets up a temporary
 * tree, and each call to settings() builds a fresh Settings, so every check reads the files as
 * they are at that moment.
 */
#include "os/ProgramSettings.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/TempFolder.h"
#include "os/ReadFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace korvex::core;
using namespace korvex::os;
namespace fs = std::filesystem;

namespace {

void writePlain(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Turns a map into an EnvironmentLookup. A name missing from the map yields nullopt, as an unset
// variable would.
EnvironmentLookup environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

struct Folders {
    korvex::testing::TempFolder root;
    // Members initialise in declaration order, so root exists before these paths are built from
    // it. Only program is created. config and system stay absent so tests can check that reading
    // creates neither.
    fs::path program = root / "bin";
    fs::path config = root / "config" / "korvex";
    fs::path system = root / "etc" / "xdg" / "korvex";
    Folders() { fs::create_directory(program); }
    // config is the user's folder and is searched first. system and program follow in that order,
    // as the test of which file wins shows.
    Settings settings() const { return Settings(config, {system, program}); }
};

} // namespace

TEST(ProgramSettings, LanguageIsCharactersTenToSixteenOfTheTrimmedText) {
    struct Case {
        std::string file;
        std::string language;
    };
    // The key is never checked, only positions are. "LANG=ENGLISH" yields its tenth to twelfth
    // characters, "ISH". "SPRACHE: ENGLISH" yields the seven characters after its nine-character
    // prefix. Anything past the sixteenth character is dropped, as in "ENGLISHX". The single file
    // byte 0xC4 comes back as the UTF-8 letter Ä.
    const Case cases[] = {
        {"LANGUAGE=ENGLISH\r\n", "ENGLISH"},
        {"LANGUAGE=DEUTSCH\r\n", "DEUTSCH"},
        {"   LANGUAGE=ENGLISH   ", "ENGLISH"},
        {"LANGUAGE=ENGLISHX", "ENGLISH"},
        {"LANG=ENGLISH", "ISH"},
        {"SPRACHE: ENGLISH", "ENGLISH"},
        {"LANGUAGE=DE", "DE"},
        {"LANGUAGE=", ""},
        {"", ""},
        {"      ", ""},
        {"LANGUAGE=D\xC4NISCH", "DÄNISCH"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(languageFromSettingsText(c.file), c.language) << c.file;
    }
}

TEST(ProgramSettings, FileText) {
    // Writing is the reverse: a CRLF line end is added, and the UTF-8 Ä turns back into the single
    // byte 0xC4.
    EXPECT_EQ(settingsFileText("ENGLISH"), "LANGUAGE=ENGLISH\r\n");
    EXPECT_EQ(settingsFileText("DÄNISCH"), "LANGUAGE=D\xC4NISCH\r\n");
}

TEST(ProgramSettings, ConfigFolder) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::optional<fs::path> folder;
    };
    // XDG_CONFIG_HOME is used only when it is non-empty and absolute. Otherwise HOME/.config is
    // used. With neither variable there is no folder at all.
    const Case cases[] = {
        {{{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}}, fs::path("/xdg/korvex")},
        {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}, fs::path("/home/u/.config/korvex")},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, fs::path("/home/u/.config/korvex")},
        {{{"HOME", "/home/u"}}, fs::path("/home/u/.config/korvex")},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(configFolder(environment(c.environment)), c.folder);
    }
}

TEST(ProgramSettings, TheRunningProgramsFolderHoldsIt) {
    const fs::path folder = runningProgramFolder();
    // The folder reported must be the one holding this test binary, test_os.
    EXPECT_TRUE(fs::exists(folder / "test_os")) << folder;
}

TEST(ProgramSettings, SystemFolders) {
    // Without XDG_CONFIG_DIRS the default /etc/xdg is used. The program folder is appended last,
    // and an empty one adds nothing. Relative and empty entries in the colon-separated list are
    // dropped.
    EXPECT_EQ(systemSettingsFolders(environment({}), "/opt/korvex/bin"),
              (std::vector<fs::path>{"/etc/xdg/korvex", "/opt/korvex/bin"}));
    EXPECT_EQ(systemSettingsFolders(environment({{"XDG_CONFIG_DIRS", "/a:relative::/b"}}), {}),
              (std::vector<fs::path>{"/a/korvex", "/b/korvex"}));
}

// With no file anywhere the language is DEUTSCH, and reading creates neither a file nor the config
// folder.
TEST(ProgramSettings, NoFileIsGermanAndCreatesNothing) {
    Folders f;
    EXPECT_EQ(f.settings().language(), "DEUTSCH");
    EXPECT_EQ(f.settings().file(), std::nullopt);
    EXPECT_TRUE(fs::is_empty(f.program));
    EXPECT_FALSE(fs::exists(f.config));
}

TEST(ProgramSettings, TheUsersFileWinsOverTheSystemsAndTheProgramsFolder) {
    Folders f;
    fs::create_directories(f.system);
    writePlain(f.program / "KORVEX.INI", "LANGUAGE=ENGLISH\r\n");
    EXPECT_EQ(f.settings().language(), "ENGLISH") << "a copy run from its build folder finds its file";
    writePlain(f.system / "KORVEX.INI", "LANGUAGE=DEUTSCH\r\n");
    EXPECT_EQ(f.settings().file(), f.system / "KORVEX.INI");
    fs::create_directories(f.config);
    writePlain(f.config / "KORVEX.INI", "LANGUAGE=ENGLISH\r\n");
    EXPECT_EQ(f.settings().file(), f.config / "KORVEX.INI");
    EXPECT_EQ(f.settings().language(), "ENGLISH");
}

TEST(ProgramSettings, WritesOnlyIntoTheUsersFolder) {
    Folders f;
    writePlain(f.program / "KORVEX.INI", "LANGUAGE=DEUTSCH\r\n");
    // setLanguage returns the path it wrote. Here that is the user's file, even though the file
    // read before came from the program folder.
    EXPECT_EQ(f.settings().setLanguage("ENGLISH"), f.config / "KORVEX.INI");
    EXPECT_EQ(readWholeFile(f.config / "KORVEX.INI"), "LANGUAGE=ENGLISH\r\n");
    EXPECT_EQ(readWholeFile(f.program / "KORVEX.INI"), "LANGUAGE=DEUTSCH\r\n") << "the shared file stays";
    EXPECT_EQ(f.settings().language(), "ENGLISH");
    // With no user folder there is nowhere to write, so setLanguage throws instead of writing into
    // a system folder.
    EXPECT_THROW(Settings(std::nullopt, {f.program}).setLanguage("ENGLISH"), Error) << "no home, no write";
}

TEST(ProgramSettings, AUsersFileThatCannotBeReplacedIsAnError) {
    Folders f;
    // A settings "file" that can be neither read nor replaced.
    fs::create_directories(f.config / "KORVEX.INI" / "x");
    EXPECT_THROW(f.settings().language(), Error);
    try {
        f.settings().setLanguage("ENGLISH");
        ADD_FAILURE() << "written";
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), errors::FileAccess);
    }
    // A failed write to the user's folder does not fall back to the program folder.
    EXPECT_FALSE(fs::exists(f.program / "KORVEX.INI"));
}
