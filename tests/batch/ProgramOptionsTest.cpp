/*
 * Checks how parseProgramOptions turns a command line into an action (window, help, version, run
 * or usage error) together with the definition path, the /d flag, the mass-delete switch and the
 * password source. Each call receives the arguments and a function that says whether a path
 * exists, so the tests decide which words name files without touching the disk. A parameterised
 * table covers options before the file, a file name split over two arguments, the -- separator and
 * each usage error, matched by a fragment of its message; two plain tests cover allowMassDelete
 * and the password options.
 */
#include "batch/ProgramOptions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using korvex::batch::parseProgramOptions;
using Action = korvex::batch::ProgramOptions::Action;

namespace {

struct Case {
    std::vector<const char*> arguments;
    Action action;
    // For a usage error, a fragment its message must contain; otherwise the expected startup path.
    std::string path; // the file, or what the usage error says
    bool display = false;
};

class ProgramOptionsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramOptionsTest, ReadsOptionsBeforeTheFileAndRefusesWhatItDoesNotKnow) {
    // The set holds names that look like options, so the cases can show when such a word is still
    // read as the file.
    const std::set<std::string> files = {"kunden.def", "my file.def", "-odd.def", "--verbose"};
    const auto exists = [&files](const std::string& path) { return files.contains(path); };
    const Case& c = GetParam();
    const auto options = parseProgramOptions(c.arguments, exists);
    EXPECT_EQ(options.action, c.action);
    if (c.action == Action::UsageError) {
        // Only a fragment is matched, so the rest of the message may change.
        EXPECT_NE(options.usageError.find(c.path), std::string::npos) << options.usageError;
    } else {
        EXPECT_EQ(options.startup.path, c.path);
        EXPECT_EQ(options.startup.display, c.display);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProgramOptionsTest,
    ::testing::Values(Case{{}, Action::Window, ""}, Case{{"-h"}, Action::Help, ""},
                      Case{{"--verbose", "--help"}, Action::Help, ""}, Case{{"-V"}, Action::Version, ""},
                      Case{{"kunden.def"}, Action::Run, "kunden.def"},
                      Case{{"kunden.def", "/d"}, Action::Run, "kunden.def", true},
                      Case{{"--verbose", "--dry-run", "kunden.def", "/d"}, Action::Run, "kunden.def", true},
                      Case{{"my", "file.def"}, Action::Run, "my file.def"}, Case{{"-odd.def"}, Action::Run, "-odd.def"},
                      Case{{"--", "--verbose"}, Action::Run, "--verbose"},
                      // A single name that exists nowhere is BatchMode's to report, as it always was.
                      Case{{"fehlt.def"}, Action::Run, "fehlt.def"},
                      Case{{"--dryrun", "kunden.def"}, Action::UsageError, "unknown option --dryrun"},
                      Case{{"-x", "kunden.def"}, Action::UsageError, "unknown option -x"},
                      Case{{"kunden.def", "--verbose"}, Action::UsageError, "is not one definition file"},
                      Case{{"kunden.def", "extra"}, Action::UsageError, "is not one definition file"},
                      Case{{"--details", "kunden.def"}, Action::UsageError, "--details needs --dry-run or --report"},
                      Case{{"--report", "a.json", "--report=b.json", "kunden.def"}, Action::UsageError, "twice"},
                      Case{{"--report"}, Action::UsageError, "--report needs the path"},
                      Case{{"--report="}, Action::UsageError, "--report needs the path"},
                      Case{{"--dry-run"}, Action::UsageError, "need a definition file"},
                      Case{{"--allow-mass-delete"}, Action::UsageError, "need a definition file"}));

} // namespace

TEST(ProgramOptionsRemoval, AllowMassDeleteIsOffUnlessGiven) {
    const auto exists = [](const std::string& path) { return path == "kunden.def"; };
    const std::vector<const char*> plain = {"kunden.def"};
    const std::vector<const char*> allowed = {"--allow-mass-delete", "kunden.def"};
    // Without the switch the run must not allow mass deletion.
    EXPECT_FALSE(parseProgramOptions(plain, exists).run.allowMassDelete);
    const auto options = parseProgramOptions(allowed, exists);
    EXPECT_EQ(options.action, Action::Run);
    EXPECT_TRUE(options.run.allowMassDelete);
}

TEST(ProgramOptionsPassword, NamesAFileOrAVariableNeverThePassword) {
    const auto exists = [](const std::string& path) { return path == "kunden.def"; };
    struct PasswordCase {
        std::vector<const char*> arguments;
        std::string file;
        std::string variable;
        std::string usageError; // empty: none
    };
    // Each case gives the file or variable expected, the other left empty, or the fragment of the
    // usage error expected.
    const PasswordCase cases[] = {
        {{"--password-file", "/home/k/pw", "kunden.def"}, "/home/k/pw", "", ""},
        {{"--password-file=pw", "--dry-run", "kunden.def"}, "pw", "", ""},
        {{"--password-env", "KUNDEN_PW", "kunden.def"}, "", "KUNDEN_PW", ""},
        {{"--password-env=KUNDEN_PW", "kunden.def"}, "", "KUNDEN_PW", ""},
        {{"--password-file", "a", "--password-env", "B", "kunden.def"}, "", "", "give one"},
        {{"--password-env", "A", "--password-env=B", "kunden.def"}, "", "", "--password-env is given twice"},
        {{"--password-file="}, "", "", "--password-file needs the path of the password file"},
        {{"--password-env"}, "", "", "--password-env needs the name of an environment variable"},
        {{"--password-env", "A"}, "", "", "no definition file is left"},
        // The value forgotten: the definition file must not be taken for the password file.
        {{"--password-file", "kunden.def"},
         "",
         "",
         "--password-file took \"kunden.def\" as its value and no definition file is left"},
    };
    for (const PasswordCase& c : cases) {
        const auto options = parseProgramOptions(c.arguments, exists);
        // Names the failing case by its first argument.
        SCOPED_TRACE(c.arguments.front());
        if (c.usageError.empty()) {
            EXPECT_EQ(options.action, Action::Run) << options.usageError;
            EXPECT_EQ(options.startup.path, "kunden.def");
            EXPECT_EQ(options.run.password.file, c.file);
            // A file and a variable cannot both be given, so one of the two stays empty.
            EXPECT_EQ(options.run.password.environmentName, c.variable);
        } else {
            EXPECT_EQ(options.action, Action::UsageError);
            EXPECT_NE(options.usageError.find(c.usageError), std::string::npos) << options.usageError;
        }
    }
}
