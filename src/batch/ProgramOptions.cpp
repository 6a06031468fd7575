/*
 * Reads the options in front of the definition file, then hands the remaining arguments to the
 * command-line rule. takeOption recognises one option at a time and uses takeValue for options
 * whose value comes in the next argument or after '='. Any mistake becomes a ProgramOptions whose
 * action is UsageError and whose usageError says why. After the loop, Help and Version win over
 * everything and option combinations are checked. With no arguments left the result stays Window
 * unless a run option demands a file.
 */
#include "batch/ProgramOptions.h"

#include <string_view>
#include <vector>

namespace korvex::batch {

namespace {

// Every usage error starts from default options, so nothing parsed before the mistake leaks into
// the result.
ProgramOptions usageError(std::string why) {
    ProgramOptions options;
    options.action = ProgramOptions::Action::UsageError;
    options.usageError = std::move(why);
    return options;
}

// An option with a value, "--name VALUE" or "--name=VALUE"; false when `argument` is not `name`.
bool takeValue(std::string_view argument, std::string_view name, std::string_view what,
               std::span<const char* const>& rest, std::string& value, std::string& wrong) {
    const std::string joined = std::string(name) + "=";
    if (argument != name && !argument.starts_with(joined)) {
        return false;
    }
    // A value already set means the option came before; an earlier empty value has already ended
    // parsing with its own error.
    if (!value.empty()) {
        wrong = std::string(name) + " is given twice";
        return true;
    }
    // The bare name takes the next argument whatever it looks like, so "--report --verbose" stores
    // "--verbose" as the path; at the end of the arguments the value stays empty and the error
    // below follows.
    if (argument == name) {
        if (!rest.empty()) {
            value = rest.front();
            rest = rest.subspan(1);
        }
    } else {
        value = argument.substr(joined.size());
    }
    if (value.empty()) {
        wrong = std::string(name) + " needs " + std::string(what);
    }
    return true;
}

// Takes one option off the front; false when `argument` is none of ours.
bool takeOption(std::string_view argument, std::span<const char* const>& rest, ProgramOptions& options,
                std::string& wrong) {
    if (argument == "--verbose") {
        options.run.verbose = true;
    } else if (argument == "--dry-run") {
        options.run.dryRun = true;
    } else if (argument == "--details" || argument == "--details=all") {
        options.run.details = true;
        // Both spellings set details; only "--details=all" also sets allDetails.
        options.run.allDetails = argument == "--details=all";
    } else if (argument == "--progress") {
        options.progress = true;
    } else if (argument == "--allow-mass-delete") {
        options.run.allowMassDelete = true;
    } else if (argument == "--undo") {
        options.undo = true;
    } else if (argument == "--help" || argument == "-h") {
        options.action = ProgramOptions::Action::Help;
    } else if (argument == "--version" || argument == "-V") {
        options.action = ProgramOptions::Action::Version;
    } else if (takeValue(argument, "--report", "the path of the report file", rest, options.run.reportPath, wrong) ||
               takeValue(argument, "--password-file", "the path of the password file", rest, options.run.password.file,
                         wrong) ||
               takeValue(argument, "--password-env", "the name of an environment variable", rest,
                         options.run.password.environmentName, wrong)) {
        // A matched value option counts as ours even when `wrong` is set, so the caller reports
        // that message instead of an unknown option.
        return true;
    } else {
        return false;
    }
    return true;
}

} // namespace

ProgramOptions parseProgramOptions(std::span<const char* const> arguments, const definition::FileExists& fileExists) {
    ProgramOptions options;
    std::span<const char* const> rest = arguments;
    // An option that took the last argument as its value: most likely the definition file, its own
    // value forgotten.
    std::string tookLast;
    while (!rest.empty()) {
        const std::string_view argument = rest.front();
        if (argument == "--") {
            rest = rest.subspan(1);
            break;
        }
        // Parsing stops at a word without a leading dash, at a lone dash, or when the remaining
        // arguments joined name an existing file, so a file whose name starts with a dash is still
        // read as the file.
        if (!argument.starts_with("-") || argument == "-" || fileExists(definition::joinArguments(rest))) {
            break;
        }
        rest = rest.subspan(1);
        std::string wrong;
        // `before` is counted after the option itself was taken off, so 1 means exactly one
        // argument followed it. For ["--report", "x.def"] the value takes "x.def", rest becomes
        // empty, and tookLast records that.
        const std::size_t before = rest.size();
        const std::string_view next = rest.empty() ? std::string_view() : std::string_view(rest.front());
        if (!takeOption(argument, rest, options, wrong)) {
            return usageError("unknown option " + std::string(argument));
        }
        if (rest.empty() && before == 1) {
            tookLast = std::string(argument) + " took \"" + std::string(next) + "\" as its value";
        }
        if (!wrong.empty()) {
            return usageError(wrong);
        }
    }
    // Help and version skip every check below.
    if (options.action == ProgramOptions::Action::Help || options.action == ProgramOptions::Action::Version) {
        return options;
    }
    if (!options.run.password.file.empty() && !options.run.password.environmentName.empty()) {
        return usageError("--password-file and --password-env name two places for one password; give one");
    }
    const bool runOptions = options.run.dryRun || options.run.details || options.progress ||
                            options.run.allowMassDelete || options.undo || !options.run.reportPath.empty() ||
                            options.run.password.named();
    if (options.undo && (options.run.details || options.progress || options.run.allowMassDelete ||
                         !options.run.reportPath.empty() || options.run.password.named())) {
        return usageError("--undo takes only --dry-run besides the definition file");
    }
    // Details on their own have nowhere to appear, so a dry run or a report is required.
    if (options.run.details && !options.run.dryRun && options.run.reportPath.empty()) {
        return usageError("--details needs --dry-run or --report");
    }
    if (rest.empty()) {
        if (!tookLast.empty()) {
            return usageError(tookLast + " and no definition file is left; give the option its own value before "
                                         "the definition file");
        }
        if (runOptions) {
            return usageError(
                "--dry-run, --details, --report, --progress, --allow-mass-delete, --undo, --password-file "
                "and --password-env need a definition file");
        }
        return options; // the window
    }
    const definition::Startup startup = definition::parseCommandLine(definition::joinArguments(rest), fileExists);
    // Only the display switch may follow the file, and only a file that exists may take words after it.
    if (rest.size() > 1 && !fileExists(startup.state.path)) {
        // With more than one word left and no existing file at the parsed path, only the display
        // switch after one word is accepted: exactly two words with display set.
        const bool switchOnly = startup.state.display && rest.size() == 2;
        if (!switchOnly) {
            return usageError("\"" + definition::joinArguments(rest) +
                              "\" is not one definition file (optionally followed by /d)");
        }
    }
    // Only here does the action become Run, after every check passed.
    options.action = ProgramOptions::Action::Run;
    options.startup = startup.state;
    return options;
}

} // namespace korvex::batch
