#pragma once

#include "definition/CommandLine.h"
#include "definition/PasswordSource.h"
#include "runs/RunOptions.h"

#include <span>
#include <string>

namespace korvex::batch {

// What the command line of `korvex` asks for: the options in front of the definition file, and the
// file with its display switch.
struct ProgramOptions {
    enum class Action { Window, Run, Help, Version, UsageError };

    Action action = Action::Window;
    definition::StartupState startup; // for Run: the file and the display switch
    bool progress = false;
    bool undo = false; // undo the definition's last run instead of running it
    // How to run: the options the run takes, for the command line and the window alike.
    runs::RunOptions run;
    std::string usageError; // for UsageError: what is wrong, in one sentence
};

// Options stand before the file; "--" ends them. What follows them is the definition file: the whole
// rest when it names an existing file (so "korvex my file.def" works unquoted), else the rest read by
// the command-line rule with its display switch. An unknown option, or words after a file that exists,
// is a usage error; a single name that exists nowhere stays BatchMode, whose loading reports it.
ProgramOptions parseProgramOptions(std::span<const char* const> arguments, const definition::FileExists& fileExists);

} // namespace korvex::batch
