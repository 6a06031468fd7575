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
    std::string path; // the file, or what the usage error says
    bool display = false;
};

class ProgramOptionsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramOptionsTest, ReadsOptionsBeforeTheFileAndRefusesWhatItDoesNotKnow) {
    const std::set<std::string> files = {"kunden.def", "my file.def", "-odd.def", "--verbose"};
    const auto exists = [&files](const std::string& path) { return files.contains(path); };
    const Case& c = GetParam();
    const auto options = parseProgramOptions(c.arguments, exists);
    EXPECT_EQ(options.action, c.action);
    if (c.action == Action::UsageError) {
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
                      Case{{"--dry-run"}, Action::UsageError, "need a definition file"}));

} // namespace
