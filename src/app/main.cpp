#include "app/BatchRun.h"
#include "app/TerminalProgress.h"
#include "core/CommandLine.h"
#include "core/Error.h"
#include "core/ProgramSettings.h"
#include "core/ReadFile.h"
#include "core/ReportError.h"
#include "source/SqliteMemoryStatistics.h"
#include "ui/WindowProgram.h"

#include <unistd.h>

#include <clocale>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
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
  korvex --report R.json FILE
                            write a JSON report of the run (real or dry) to R.json, also when
                            the run fails or is stopped
  korvex --progress FILE    one updating progress line on standard error, if it is a terminal
  korvex --help             show this help and exit
  korvex --version          show the version and exit

Environment:
  KORVEX_DAVID_ROOT         the David root folder (default: $XDG_DATA_HOME/korvex/david)
  ODBCINI, ODBCSYSINI       where unixODBC finds the data sources and drivers
)";

std::string programLanguage() {
    const auto settings = korvex::core::Settings::forProgram(korvex::core::runningProgramFolder());
    try {
        return settings.language();
    } catch (const korvex::core::Error& error) {
        const auto message = korvex::core::ReportError(error.number(), "DEUTSCH");
        std::cerr << message.caption << ": " << message.text << '\n' << error.detail() << '\n';
        return std::string(korvex::core::kDefaultLanguage);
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
}

int run(int argc, char** argv);

struct Flags {
    bool verbose = false;
    bool dryRun = false;
    bool details = false;
    bool progress = false;
    std::string report;
};

// Takes the options in front of the definition file off `arguments`; what is wrong with them, if
// anything. An option after the file is part of the file's name, as the command line has always read.
std::optional<std::string> takeFlags(std::vector<const char*>& arguments, Flags& flags) {
    std::size_t taken = 0;
    while (taken < arguments.size()) {
        const std::string_view argument = arguments[taken];
        if (argument == "--verbose") {
            flags.verbose = true;
        } else if (argument == "--dry-run") {
            flags.dryRun = true;
        } else if (argument == "--details") {
            flags.details = true;
        } else if (argument == "--progress") {
            flags.progress = true;
        } else if (argument == "--report") {
            if (taken + 1 >= arguments.size()) {
                return "--report needs the path of the report file";
            }
            flags.report = arguments[++taken];
        } else if (argument.starts_with("--report=")) {
            flags.report = argument.substr(std::string_view("--report=").size());
        } else {
            break;
        }
        ++taken;
    }
    arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(taken));
    const bool runOptions = flags.dryRun || flags.details || flags.progress || !flags.report.empty();
    if (runOptions && arguments.empty()) {
        return "--dry-run, --details, --report and --progress need a definition file";
    }
    return std::nullopt;
}

// The window, interactive or running a definition file as BatchMode with the display switch. Qt gets
// the program name only: the command line is Korvex's own.
int runWindow(char** argv, const korvex::ui::WindowBatch& batch) {
    const auto api = korvex::transfer::createDavidApi();
    korvex::ui::WindowContext context{programLanguage(), api.get(),
                                      korvex::core::Settings::forProgram(korvex::core::runningProgramFolder()),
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

    std::vector<const char*> arguments(argv + 1, argv + argc);
    Flags flags;
    if (const auto wrong = takeFlags(arguments, flags)) {
        std::cerr << "korvex: " << *wrong << "\n" << kUsage;
        return 2;
    }
    const auto startup =
        korvex::core::parseCommandLine(korvex::core::joinArguments(arguments), korvex::core::isExistingFile);
    switch (startup.kind) {
    case korvex::core::StartupKind::Help:
        std::cout << kUsage;
        return 0;
    case korvex::core::StartupKind::Version:
        std::cout << "Korvex 1.07\n";
        return 0;
    case korvex::core::StartupKind::Interactive:
        // Qt aborts without a display; say why in one line instead.
        if (const auto missing = korvex::ui::missingDisplay(korvex::core::processEnvironment)) {
            std::cerr << *missing << '\n';
            return 2;
        }
        return runWindow(argv, {});
    case korvex::core::StartupKind::Batch:
        break;
    }

    if (startup.state.display && !flags.dryRun) {
        // A scheduled command carried over from a desktop must not fail for want of a screen.
        if (korvex::ui::missingDisplay(korvex::core::processEnvironment)) {
            std::cerr << "korvex: no display server (DISPLAY, WAYLAND_DISPLAY); running without the window\n";
        } else {
            // The window honours the run's options as the run without it does.
            return runWindow(argv, {startup.state.path, flags.report, flags.details, flags.verbose});
        }
    }

    korvex::app::BatchOptions options;
    options.definitionPath = startup.state.path;
    options.language = programLanguage();
    options.verbose = flags.verbose;
    options.dryRun = flags.dryRun;
    options.details = flags.details;
    options.reportPath = flags.report;
    options.stopSignal = [] { return static_cast<int>(stopRequested); };
    const auto api = korvex::transfer::createDavidApi();
    // Cron mail stays empty: the line is drawn only on a terminal.
    if ((flags.progress || flags.verbose) && ::isatty(STDERR_FILENO) == 1) {
        korvex::app::TerminalProgress progress(std::cerr);
        return korvex::app::runBatch(options, *api, progress, std::cout, std::cerr);
    }
    korvex::transfer::TransferObserver quiet;
    return korvex::app::runBatch(options, *api, quiet, std::cout, std::cerr);
}

} // namespace
