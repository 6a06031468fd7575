#include "batch/ProgramOptions.h"

#include <string_view>
#include <vector>

namespace korvex::batch {

namespace {

ProgramOptions usageError(std::string why) {
    ProgramOptions options;
    options.action = ProgramOptions::Action::UsageError;
    options.usageError = std::move(why);
    return options;
}

// Takes one option off the front; false when `argument` is none of ours.
bool takeOption(std::string_view argument, std::span<const char* const>& rest, ProgramOptions& options,
                std::string& wrong) {
    if (argument == "--verbose") {
        options.verbose = true;
    } else if (argument == "--dry-run") {
        options.dryRun = true;
    } else if (argument == "--details" || argument == "--details=all") {
        options.details = true;
        options.allDetails = argument == "--details=all";
    } else if (argument == "--progress") {
        options.progress = true;
    } else if (argument == "--help" || argument == "-h") {
        options.action = ProgramOptions::Action::Help;
    } else if (argument == "--version" || argument == "-V") {
        options.action = ProgramOptions::Action::Version;
    } else if (argument == "--report" || argument.starts_with("--report=")) {
        if (!options.report.empty()) {
            wrong = "--report is given twice";
        } else if (argument == "--report") {
            if (rest.empty()) {
                wrong = "--report needs the path of the report file";
                return true;
            }
            options.report = rest.front();
            rest = rest.subspan(1);
        } else {
            options.report = argument.substr(std::string_view("--report=").size());
        }
        if (wrong.empty() && options.report.empty()) {
            wrong = "--report needs the path of the report file";
        }
    } else {
        return false;
    }
    return true;
}

} // namespace

ProgramOptions parseProgramOptions(std::span<const char* const> arguments, const core::FileExists& fileExists) {
    ProgramOptions options;
    std::span<const char* const> rest = arguments;
    while (!rest.empty()) {
        const std::string_view argument = rest.front();
        if (argument == "--") {
            rest = rest.subspan(1);
            break;
        }
        if (!argument.starts_with("-") || argument == "-" || fileExists(core::joinArguments(rest))) {
            break;
        }
        rest = rest.subspan(1);
        std::string wrong;
        if (!takeOption(argument, rest, options, wrong)) {
            return usageError("unknown option " + std::string(argument));
        }
        if (!wrong.empty()) {
            return usageError(wrong);
        }
    }
    if (options.action == ProgramOptions::Action::Help || options.action == ProgramOptions::Action::Version) {
        return options;
    }
    const bool runOptions = options.dryRun || options.details || options.progress || !options.report.empty();
    if (options.details && !options.dryRun && options.report.empty()) {
        return usageError("--details needs --dry-run or --report");
    }
    if (rest.empty()) {
        if (runOptions) {
            return usageError("--dry-run, --details, --report and --progress need a definition file");
        }
        return options; // the window
    }
    const core::Startup startup = core::parseCommandLine(core::joinArguments(rest), fileExists);
    // Only the display switch may follow the file, and only a file that exists may take words after it.
    if (rest.size() > 1 && !fileExists(startup.state.path)) {
        const bool switchOnly = startup.state.display && rest.size() == 2;
        if (!switchOnly) {
            return usageError("\"" + core::joinArguments(rest) +
                              "\" is not one definition file (optionally followed by /d)");
        }
    }
    options.action = ProgramOptions::Action::Run;
    options.startup = startup.state;
    return options;
}

} // namespace korvex::batch
