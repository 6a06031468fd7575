#pragma once

#include "core/Texts.h"
#include "definition/PasswordSource.h"
#include "os/Environment.h"

#include <functional>
#include <string>

namespace korvex::runs {

// How to run a definition, from the command line or from the window; the same for both.
struct RunOptions {
    std::string definitionPath;
    std::string language = std::string(core::kGerman);
    // The end message also on the program's output.
    bool verbose = false;
    // The signal that asks the run to stop (SIGINT, SIGTERM, SIGHUP), or 0; asked between records.
    std::function<int()> stopSignal;
    // Do everything but write: the archive, the log and other runs are left alone.
    bool dryRun = false;
    // One line per record in the report (and in a dry run's summary).
    bool details = false;
    // With details: the summary lists also the updates that would change nothing.
    bool allDetails = false;
    // A removal may delete more than the definition's limit allows.
    bool allowMassDelete = false;
    // Where the run's report goes (JSON), written also when the run fails or is stopped; empty: none.
    std::string reportPath;
    // Where the password comes from when the command line names a place for it.
    definition::PasswordOptions password;
    // Where --password-env finds its variable.
    os::EnvironmentLookup environment = os::processEnvironment;
};

} // namespace korvex::runs
