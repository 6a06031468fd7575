// "Letzten Lauf rückgängig machen": what the undo would do is asked first, then done.
#include "ui/MainWindow.h"

#include "core/DefinitionFile.h"
#include "core/Error.h"
#include "core/Texts.h"
#include "david/DavidServer.h"
#include "ui/BusyCursor.h"
#include "ui/Captions.h"

namespace korvex::ui {

namespace {

david::UndoOutcome undoIn(david::DavidApi& api, const core::Definition& definition, const std::string& journalName,
                          bool dryRun) {
    const auto session = dryRun ? api.LogonToRead("", "", "", "", "", "AUTH") : david::logon(api);
    const auto archive = session->GetArchive(definition.archive);
    // Another run into the archive is waited for, as a run would.
    const auto lease = dryRun ? nullptr : archive->LockForRun([] { return true; });
    david::UndoOutcome outcome = archive->UndoLastRun(journalName, dryRun);
    session->Logoff();
    return outcome;
}

} // namespace

void MainWindow::undoLastRun() {
    if (m_state.running() || m_context.api == nullptr) {
        return;
    }
    const core::Definition definition = definitionFromWindow();
    const std::string journalName = core::journalName(m_definitionPath);
    try {
        david::UndoOutcome predicted;
        {
            const BusyCursor busy;
            predicted = undoIn(*m_context.api, definition, journalName, true);
        }
        const QString question = QString::fromStdString(core::formatText(
            core::text(core::TextKey::UndoQuestion, language()),
            {predicted.started, std::to_string(predicted.restored), std::to_string(predicted.leftAlone.size())}));
        if (m_dialogs.show(this, {QMessageBox::Question, windowTitle(), question, {}},
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        david::UndoOutcome done;
        {
            const BusyCursor busy;
            done = undoIn(*m_context.api, definition, journalName, false);
        }
        std::string names;
        for (const std::string& name : done.leftAlone) {
            names += name + '\n';
        }
        const QString message = QString::fromStdString(core::formatText(core::text(core::TextKey::UndoDone, language()),
                                                                        {done.started, std::to_string(done.restored)}));
        const QString detail =
            names.empty() ? QString()
                          : uiText(core::TextKey::UndoLeftAlone, language()) + '\n' + QString::fromStdString(names);
        m_dialogs.show(this, {QMessageBox::Information, windowTitle(), message, detail});
    } catch (const core::Error& error) {
        reportError(error);
    }
}

} // namespace korvex::ui
