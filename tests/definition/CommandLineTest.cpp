#include "definition/CommandLine.h"

#include "core/TempFolder.h"
#include "os/ReadFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <vector>

using namespace korvex::definition;
using namespace korvex::os;

TEST(CommandLine, Syntax) {
    struct Case {
        std::string line;
        StartupKind kind;
        std::string path;
        bool display;
    };
    const Case cases[] = {
        {"", StartupKind::Interactive, "", false},
        {"--help", StartupKind::Help, "", false},
        {"--version", StartupKind::Version, "", false},
        {"--help --version", StartupKind::Batch, "--help --version", false},
        {"C:\\defs\\kunden.def /d", StartupKind::Batch, "C:\\defs\\kunden.def", true},
        {"C:\\defs\\kunden.def", StartupKind::Batch, "C:\\defs\\kunden.def", false},
        {"/srv/defs/kunden.def -d", StartupKind::Batch, "/srv/defs/kunden.def", true},
        {"kunden.def /D", StartupKind::Batch, "kunden.def /D", false},
        {"\"C:\\defs\\kunden.def\"", StartupKind::Batch, "\"C:\\defs\\kunden.def\"", false},
        {" kunden.def ", StartupKind::Batch, " kunden.def ", false},
        // The switch is any two characters and a final "d": the path may lose its own letters.
        {"backup.old", StartupKind::Batch, "backup.", true},
        {"abd", StartupKind::Batch, "", true},
        {"ad", StartupKind::Batch, "ad", false},
        {"d", StartupKind::Batch, "d", false},
        // Characters, not bytes.
        {"x.def äöd", StartupKind::Batch, "x.def ", true},
    };
    for (const auto& c : cases) {
        const Startup startup = parseCommandLine(c.line);
        EXPECT_EQ(startup.kind, c.kind) << c.line;
        const bool batch = c.kind == StartupKind::Batch;
        EXPECT_EQ(startup.state, (StartupState{batch ? c.line : "", c.path, c.display, batch})) << c.line;
    }
}

TEST(CommandLine, ArgumentsAreJoinedBySingleBlanks) {
    const std::vector<const char*> argv = {"korvex", "/srv/my defs/kunden.def", "/d"};
    const Startup startup = parseCommandLine(joinArguments(std::span(argv).subspan(1)));
    EXPECT_EQ(startup.kind, StartupKind::Batch);
    EXPECT_EQ(startup.state.commandLine, "/srv/my defs/kunden.def /d");
    EXPECT_EQ(startup.state.path, "/srv/my defs/kunden.def");
    EXPECT_TRUE(startup.state.display);

    const std::vector<const char*> alone = {"korvex"};
    EXPECT_EQ(parseCommandLine(joinArguments(std::span(alone).subspan(1))).kind, StartupKind::Interactive);
    const std::vector<const char*> help = {"korvex", "--help"};
    EXPECT_EQ(parseCommandLine(joinArguments(std::span(help).subspan(1))).kind, StartupKind::Help);
    const std::vector<const char*> empty = {"korvex", ""};
    EXPECT_EQ(parseCommandLine(joinArguments(std::span(empty).subspan(1))).kind, StartupKind::Interactive);
}

TEST(CommandLine, ALineThatNamesAnExistingFileIsTakenWhole) {
    korvex::testing::TempFolder folder;
    const std::string base = folder.path().string() + "/";
    std::ofstream(folder / "Kund") << "DSN=x\r\n";
    std::filesystem::create_symlink(folder / "Kund", folder / "Verbund");
    std::filesystem::create_directory(folder / "archived");
    struct Case {
        std::string line;
        std::string path;
        bool display;
    };
    const Case cases[] = {
        {base + "Kund", base + "Kund", false},
        {base + "Verbund", base + "Verbund", false},
        // Only a file counts: a folder, or a line that names none, keeps the switch.
        {base + "archived", base + "archi", true},
        {base + "Kund /d", base + "Kund", true},
        {base + "missing.old", base + "missing.", true},
    };
    for (const auto& c : cases) {
        const Startup startup = parseCommandLine(c.line, isExistingFile);
        EXPECT_EQ(startup.state, (StartupState{c.line, c.path, c.display, true})) << c.line;
    }
    // Without a way to ask, the line alone decides.
    EXPECT_EQ(parseCommandLine(base + "Kund").state.path, base + "K");

    const std::string kund = base + "Kund";
    const std::vector<const char*> argv = {"korvex", kund.c_str()};
    const Startup startup = parseCommandLine(joinArguments(std::span(argv).subspan(1)), isExistingFile);
    EXPECT_EQ(startup.state, (StartupState{kund, kund, false, true}));
}

TEST(CommandLine, OnlyALineTheSwitchWouldCutIsLookedUp) {
    std::vector<std::string> asked;
    const auto record = [&asked](const std::string& path) {
        asked.push_back(path);
        return false;
    };
    for (const char* line : {"", "--help", "--version", "kunden.def", "kunden.def /d", "--help /d"}) {
        parseCommandLine(line, record);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"kunden.def /d", "--help /d"}));
}
