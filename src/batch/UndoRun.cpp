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
    bool told = false;
    return undoLastRun(api, definition.archive, core::journalName(options.definitionPath), options.dryRun, [&] {
        if (!told) {
            err << "korvex: waiting for another transfer into " << definition.archive << " to end" << std::endl;
            told = true;
        }
        return !options.stopSignal || options.stopSignal() == 0;
    });
}

} // namespace

david::UndoOutcome undoLastRun(david::DavidApi& api, const std::string& archive, const std::string& journalName,
                               bool dryRun, const std::function<bool()>& stillWaiting) {
    const auto session = dryRun ? api.LogonToRead("", "", "", "", "", "AUTH") : david::logon(api);
    const auto archived = session->GetArchive(archive);
    const auto lease = dryRun ? nullptr : archived->LockForRun(stillWaiting);
    david::UndoOutcome outcome = archived->UndoLastRun(journalName, dryRun);
    session->Logoff();
    return outcome;
}

bool hasRunToUndo(david::DavidApi& api, const std::string& archive, const std::string& journalName) {
    if (archive.empty() || journalName.empty()) {
        return false;
    }
    const auto session = api.LogonToRead("", "", "", "", "", "AUTH");
    const bool found = session->GetArchive(archive)->HasRunToUndo(journalName);
    session->Logoff();
    return found;
}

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
        // Stopped while it waited for another run, as a run is: 128 + the signal.
        const int signal = options.stopSignal ? options.stopSignal() : 0;
        return error.number() == core::errors::Interrupted && signal != 0 ? 128 + signal : 1;
    }
}

} // namespace korvex::batch
