#include "batch/UndoRun.h"

#include "batch/ErrorOutput.h"
#include "core/DefinitionFile.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"

namespace korvex::batch {

namespace {

david::UndoOutcome undo(const BatchOptions& options, david::DavidApi& api, std::ostream& err) {
    core::Definition definition;
    core::loadDefinitionFile(options.definitionPath, definition);
    const auto session = options.dryRun ? api.LogonToRead("", "", "", "", "", "AUTH") : david::logon(api);
    const auto archive = session->GetArchive(definition.archive);
    std::unique_ptr<david::RunLease> lease;
    if (!options.dryRun) {
        bool told = false;
        lease = archive->LockForRun([&] {
            if (!told) {
                err << "korvex: waiting for another transfer into " << definition.archive << " to end" << std::endl;
                told = true;
            }
            return !options.stopSignal || options.stopSignal() == 0;
        });
    }
    david::UndoOutcome outcome = archive->UndoLastRun(core::journalName(options.definitionPath), options.dryRun);
    session->Logoff();
    return outcome;
}

} // namespace

int runUndo(const BatchOptions& options, david::DavidApi& api, std::ostream& out, std::ostream& err) {
    try {
        const david::UndoOutcome outcome = undo(options, api, err);
        out << (options.dryRun ? "Dry run: undoing" : "Undone:") << " the run of " << outcome.started << " ("
            << options.definitionPath << ")\n"
            << (options.dryRun ? "  would restore:    " : "  restored:         ") << outcome.restored << "\n"
            << "  left alone:       " << outcome.leftAlone.size() << " (changed since the run)\n";
        for (const std::string& name : outcome.leftAlone) {
            out << "left alone\t" << name << '\n';
        }
        out.flush();
        return 0;
    } catch (const core::Error& error) {
        printError(err, error, options.language);
        return 1;
    }
}

} // namespace korvex::batch
