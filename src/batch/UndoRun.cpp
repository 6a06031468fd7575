/*
 * Runs korvex --undo from the command line: it loads the definition, asks runs::undoLastRun to
 * restore that definition's last run in the archive, and prints what was restored and what was
 * left alone. The callback passed to undoLastRun writes the waiting message once and returns true
 * while no stop signal is seen. Any core::Error gives exit status 1, or 128 plus the signal when
 * the error is Interrupted and a signal is set.
 */
#include "batch/UndoRun.h"

#include "batch/ErrorOutput.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "definition/DefinitionFile.h"
#include "runs/Undo.h"

namespace korvex::batch {

namespace {

archive::UndoOutcome undo(const runs::RunOptions& options, archive::Server& api, std::ostream& err) {
    definition::Definition definition;
    definition::loadDefinitionFile(options.definitionPath, definition);
    // `told` keeps the waiting message to one line however often the callback is called.
    bool told = false;
    return runs::undoLastRun(
        api, definition.archive, definition::journalName(options.definitionPath), options.dryRun, [&] {
            if (!told) {
                err << "korvex: waiting for another transfer into " << definition.archive << " to end" << std::endl;
                told = true;
            }
            return !options.stopSignal || options.stopSignal() == 0;
        });
}

} // namespace

int runUndo(const runs::RunOptions& options, archive::Server& api, std::ostream& out, std::ostream& err) {
    try {
        const archive::UndoOutcome outcome = undo(options, api, err);
        out << (options.dryRun ? "Dry run: undoing" : "Undone:") << " the run of " << outcome.started << " ("
            << options.definitionPath << ")\n"
            << (options.dryRun ? "  would restore:    " : "  restored:         ") << outcome.restored << "\n"
            << "  left alone:       " << outcome.leftAlone.size() << " (changed since the run)\n";
        // One tab-separated line per item left alone follows the summary count.
        for (const std::string& name : outcome.leftAlone) {
            out << "left alone\t" << name << '\n';
        }
        out.flush();
        return 0;
    } catch (const core::Error& error) {
        printError(err, error, options.language);
        // Stopped while it waited for another run, as a run is: 128 + the signal.
        const int signal = options.stopSignal ? options.stopSignal() : 0;
        return error.number() == core::errors::Interrupted && signal != 0 ? 128 + signal : 1;
    }
}

} // namespace korvex::batch
