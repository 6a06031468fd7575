/*
 * Tests how the definition code finds a connection password. readPasswordFile must return the
 * first line of a regular file, or of a symlink's target, without its line ending. It refuses the
 * file when it belongs to another user, when the group or others have any permission bit, or when
 * its first line is empty. connectPassword chooses in a fixed order among a file given on the
 * command line, an environment variable, the definition's own password and the definition's
 * password file. Every refusal must be an Error numbered PasswordUnavailable whose detail names
 * the path and the reason but never the secret.
 */
#include "definition/PasswordSource.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvex::core;
using namespace korvex::definition;
using namespace korvex::os;

namespace {

// The text of every readable file here; refusal() checks that a successful read returns exactly
// it, and the case loop checks that no error detail contains it.
constexpr const char* kSecret = "Geheim-4711";

std::filesystem::path writeFile(const std::filesystem::path& path, const std::string& bytes, mode_t mode) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // chmod runs; that is why a file can be made 0400 after it was written.
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
    return path;
}

// The lookup sees only the given map: an absent name gives nullopt and a name mapped to "" gives
// an empty string, so tests can tell "unset" from "empty" without touching the real environment.
EnvironmentLookup environmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
}

// The error readPasswordFile throws, or nullopt when it reads the file.
std::optional<Error> refusal(const std::filesystem::path& path) {
    try {
        // Checked inside the try, so a read that succeeds but returns any other text fails the
        // test instead of counting as accepted.
        EXPECT_EQ(readPasswordFile(path), kSecret);
        return std::nullopt;
    } catch (const Error& error) {
        return error;
    }
}

} // namespace

TEST(PasswordFile, OnlyAFileOfTheOwnerThatNoOneElseMayReadIsUsed) {
    korvex::testing::TempFolder folder;
    struct Case {
        const char* name;
        std::function<std::filesystem::path()> make;
        std::optional<std::int32_t> refusedWith; // nullopt: read
        const char* reason;
    };
    // Each file ends in CR LF, so the cases that are read also show that both line-end characters
    // are stripped.
    const auto file = [&folder](const char* name, mode_t mode) {
        return writeFile(folder / name, std::string(kSecret) + "\r\n", mode);
    };
    const auto link = [&folder](const char* name, const std::filesystem::path& target) {
        std::filesystem::create_symlink(target, folder / name);
        return folder / name;
    };
    // 0600 and 0400 have no group or other bits and are read; 0640, 0644 and 0602 each set one and
    // are refused. A symlink is judged by its target's mode, so link to 0644 is refused.
    const Case cases[] = {
        {"0600", [&] { return file("a", 0600); }, std::nullopt, ""},
        {"0400", [&] { return file("b", 0400); }, std::nullopt, ""},
        {"0640", [&] { return file("c", 0640); }, errors::PasswordUnavailable,
         "permissions 0640 let the group or others"},
        {"0644", [&] { return file("d", 0644); }, errors::PasswordUnavailable,
         "permissions 0644 let the group or others"},
        {"0602", [&] { return file("e", 0602); }, errors::PasswordUnavailable,
         "permissions 0602 let the group or others"},
        {"link to 0600", [&] { return link("f", file("f-target", 0600)); }, std::nullopt, ""},
        {"link to 0644", [&] { return link("g", file("g-target", 0644)); }, errors::PasswordUnavailable,
         "permissions 0644"},
        {"folder", [&] { return folder.path(); }, errors::PasswordUnavailable, "not a regular file"},
        {"missing", [&] { return folder / "none"; }, errors::PasswordUnavailable, "No such file"},
        {"empty", [&] { return writeFile(folder / "h", "\n" + std::string(kSecret), 0600); },
         errors::PasswordUnavailable, "first line is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its file only here, under its own letter, so no case sees another's
        // file.
        const std::filesystem::path path = c.make();
        const std::optional<Error> error = refusal(path);
        // Stops this case when accepted and refused are mixed up, printing the detail if there is
        // one.
        ASSERT_EQ(error.has_value(), c.refusedWith.has_value()) << (error ? error->detail() : "");
        if (error) {
            EXPECT_EQ(error->number(), *c.refusedWith);
            // The detail must name the exact path given, including a symlink's own path rather
            // than its target.
            EXPECT_NE(error->detail().find(path.string()), std::string::npos) << error->detail();
            EXPECT_NE(error->detail().find(c.reason), std::string::npos) << error->detail();
            EXPECT_EQ(error->detail().find(kSecret), std::string::npos) << "the detail never shows the content";
        }
    }
}

TEST(PasswordFile, AFileOfAnotherUserIsRefused) {
    // chown to another uid only succeeds as root, so without root this refusal cannot be set up.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root; the permission refusals run without it";
    }
    korvex::testing::TempFolder folder;
    const auto path = writeFile(folder / "pw", kSecret, 0600);
    // The file keeps mode 0600, so the owner check alone is what refuses it.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const std::optional<Error> error = refusal(path);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), errors::PasswordUnavailable);
    EXPECT_NE(error->detail().find("belongs to user id 65534"), std::string::npos) << error->detail();
}

TEST(ConnectPassword, TheCommandLineComesFirstThenTheDefinitionThenNone) {
    korvex::testing::TempFolder folder;
    writeFile(folder / "cli", "from-cli-file\n", 0600);
    writeFile(folder / "def", "from-def-file\n", 0600);
    // One lookup for every case; only cases whose options name KORVEX_PW read it.
    const auto environment = environmentOf({{"KORVEX_PW", "from-env"}});
    struct Case {
        PasswordOptions options;
        std::string password;     // PASSWORT
        std::string passwordFile; // PASSWORTDATEI, relative to the definition's folder
        std::string expected;
    };
    const std::string cli = (folder / "cli").string();
    // Traced top to bottom: a command-line file wins over everything; without it the named
    // variable wins; with no options the definition's password; with that empty, its file "def"
    // under the folder; with nothing set, an empty string.
    const Case cases[] = {
        {{cli, "KORVEX_PW"}, "in-def", "def", "from-cli-file"},
        {{"", "KORVEX_PW"}, "in-def", "def", "from-env"},
        {{}, "in-def", "def", "in-def"},
        {{}, "", "def", "from-def-file"},
        {{}, "", "", ""}, // none: the driver's own entry
    };
    for (const Case& c : cases) {
        Definition definition;
        definition.password = c.password;
        definition.passwordFile = c.passwordFile;
        // folder.path() is the definition's folder, against which passwordFile "def" is resolved.
        EXPECT_EQ(connectPassword(definition, folder.path(), c.options, environment), c.expected) << c.expected;
    }
}

TEST(ConnectPassword, AVariableThatIsUnsetOrEmptyIsAnErrorNamingIt) {
    const auto environment = environmentOf({{"EMPTY_PW", ""}});
    // UNSET_PW is absent from the map and EMPTY_PW maps to ""; both must be refused.
    for (const char* name : {"UNSET_PW", "EMPTY_PW"}) {
        try {
            // Options with no file and only a variable name, so the variable is the one source
            // tried.
            connectPassword({}, {}, {"", name}, environment);
            ADD_FAILURE() << name << " gave a password";
        } catch (const Error& error) {
            EXPECT_EQ(error.number(), errors::PasswordUnavailable);
            EXPECT_NE(error.detail().find(name), std::string::npos) << error.detail();
        }
    }
}
