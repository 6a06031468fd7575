#include "batch/BatchRun.h"
#include "batch/ProgramOptions.h"
#include "batch/TerminalProgress.h"
#include "batch/UndoRun.h"
#include "core/Error.h"
#include "core/ReportError.h"
#include "core/Texts.h"
#include "core/Version.h"
#include "definition/CommandLine.h"
#include "destination/Destination.h"
#include "os/ProgramSettings.h"
#include "os/ReadFile.h"
#include "runs/ReportPath.h"
#include "source/SqliteMemoryStatistics.h"
#include "ui/WindowProgram.h"

#include <unistd.h>

#include <clocale>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUsage = R"(Usage: korvex [OPTIONS] [DEFINITION-FILE [/d]]

Copies address records from an ODBC data source into an address archive of a David server.

  korvex                    start the window (interactive use)
  korvex FILE               run the transfer of the definition file FILE unattended and end;
                            the exit status is 0 for a complete run, 1 when it stopped at an error
  korvex FILE /d            the same, with the run shown
  korvex --verbose FILE     also print the end message of the run (and show the progress
                            line when standard error is a terminal)
  korvex --dry-run FILE     do everything but write: print how many items the run would create,
                            update, leave alone and delete; the archive is not touched
  korvex --details ...      with --dry-run or --report: one line per record (for an update, the
                            fields that would change, old -> new)
  korvex --details=all ...  the same, and the dry run's summary lists also the updates that would
                            change nothing (plain --details leaves them out of the summary)
  korvex --report R.json FILE
                            write a JSON report of the run (real or dry) to R.json, also when
                            the run fails or is stopped
  korvex --progress FILE    one updating progress line on standard error, if it is a terminal
  korvex --undo FILE        put back what the last run of FILE changed in its archive; items
                            changed since are named and left alone (with --dry-run: only say so)
  korvex --allow-mass-delete FILE
                            let the removal of items whose key left the source (ENTFERNEN=1)
                            delete more than the definition's limit, or all of them
  korvex --password-file PW FILE
                            take the data source's password from the first line of PW, a file
                            only its owner may read (mode 0600 or 0400)
  korvex --password-env NAME FILE
                            take the data source's password from the environment variable NAME
  korvex -h, --help         show this help and exit
  korvex -V, --version      show the version and exit

Options stand before the file; -- ends them. An unknown option is a usage error (exit status 2).

The password of the data source is the first of: --password-file, --password-env, the PASSWORT
line of the definition file, the file its PASSWORTDATEI line names (relative to the definition
file's folder); with none of them Korvex passes no password and the driver takes the one of the
data source's own entry in odbc.ini, if it has one.

Environment:
  KORVEX_DAVID_ROOT         the David root folder (default: $XDG_DATA_HOME/korvex/david)
  ODBCINI, ODBCSYSINI       where unixODBC finds the data sources and drivers
)";

std::string programLanguage() {
    const auto settings = korvex::os::Settings::forProgram(korvex::os::runningProgramFolder());
    try {
        return settings.language();
    } catch (const korvex::core::Error& error) {
        const auto message = korvex::core::ReportError(error.number(), korvex::core::kGerman);
        std::cerr << message.caption << ": " << message.text << '\n' << error.detail() << '\n';
        return std::string(korvex::os::kDefaultLanguage);
    }
}

// The one signal that asked the run to stop; written by the handler only.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int signal) {
    stopRequested = signal;
}

// A stop signal ends the run between records, so that what was saved is committed and reported. The
// handler is taken back after the first signal: a second one ends the program at once.
void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    // A file-size limit then fails the write with an error the store reports, instead of killing silently.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that closes standard output early (`| head`) only ends the printing: the run goes on and
    // its report is written.
    std::signal(SIGPIPE, SIG_IGN);
}

int run(int argc, char** argv);

// The window, interactive or running a definition file as BatchMode with the display switch. Qt gets
// the program name only: the command line is Korvex's own.
int runWindow(char** argv, const korvex::runs::RunOptions& batch) {
    const auto api = korvex::destination::createServer();
    korvex::ui::WindowContext context{programLanguage(), api.get(),
                                      korvex::os::Settings::forProgram(korvex::os::runningProgramFolder()),
                                      [] { return static_cast<int>(stopRequested); }};
    return korvex::ui::runWindow(1, argv, std::move(context), batch);
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "korvex: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "korvex: an unknown failure ended the program\n";
    }
    return 1;
}

namespace {

int run(int argc, char** argv) {
    // Before SQLite's first use in the process, which may be the window opening an archive.
    korvex::source::stopSqliteMemoryStatistics();
    // The ODBC driver manager narrows text with the locale's codeset.
    std::setlocale(LC_ALL, "");
    installSignalHandlers();

    const auto flags = korvex::batch::parseProgramOptions(std::span<const char* const>(argv + 1, argv + argc),
                                                          korvex::os::isExistingFile);
    switch (flags.action) {
    case korvex::batch::ProgramOptions::Action::UsageError:
        std::cerr << "korvex: " << flags.usageError << "; see korvex --help\n";
        return 2;
    case korvex::batch::ProgramOptions::Action::Help:
        std::cout << kUsage;
        return 0;
    case korvex::batch::ProgramOptions::Action::Version:
        std::cout << "Korvex " << korvex::core::kVersion << '\n';
        return 0;
    case korvex::batch::ProgramOptions::Action::Window:
        // Qt aborts without a display; say why in one line instead.
        if (const auto missing = korvex::ui::missingDisplay(korvex::os::processEnvironment)) {
            std::cerr << *missing << '\n';
            return 2;
        }
        return runWindow(argv, {});
    case korvex::batch::ProgramOptions::Action::Run:
        break;
    }
    const auto& startup = flags.startup;
    if (!flags.run.reportPath.empty()) {
        const auto target =
            korvex::runs::checkReportPath(flags.run.reportPath, startup.path, korvex::destination::davidRootFolder());
        if (!target.problem.empty()) {
            std::cerr << "korvex: " << target.problem << '\n';
            return 2;
        }
    }

    korvex::runs::RunOptions options = flags.run;
    options.definitionPath = startup.path;
    options.language = programLanguage();
    options.stopSignal = [] { return static_cast<int>(stopRequested); };
    const auto server = korvex::destination::createServer();
    if (flags.undo) {
        return korvex::batch::runUndo(options, *server, std::cout, std::cerr);
    }

    if (startup.display && !options.dryRun) {
        // A scheduled command carried over from a desktop must not fail for want of a screen.
        if (korvex::ui::missingDisplay(korvex::os::processEnvironment)) {
            std::cerr << "korvex: no display server answers (DISPLAY, WAYLAND_DISPLAY); running without the window\n";
        } else {
            // The window honours the run's options as the run without it does.
            return runWindow(argv, options);
        }
    }

    // Cron mail stays empty: the line is drawn only on a terminal.
    if ((flags.progress || options.verbose) && ::isatty(STDERR_FILENO) == 1) {
        korvex::batch::TerminalProgress progress(std::cerr);
        return korvex::batch::runBatch(options, *server, progress, std::cout, std::cerr);
    }
    korvex::transfer::TransferObserver quiet;
    return korvex::batch::runBatch(options, *server, quiet, std::cout, std::cerr);
}

} // namespace
