// "Letzten Lauf rückgängig machen": what the undo would do is asked first, then done.
#include "ui/MainWindow.h"

#include "archive/Server.h"
#include "core/Error.h"
#include "core/Texts.h"
#include "definition/DefinitionFile.h"
#include "runs/Undo.h"
#include "ui/BusyCursor.h"
#include "ui/Captions.h"

#include <QDateTime>

namespace korvex::ui {

namespace {

// A run's start as the journal keeps it (ISO 8601, UTC) in the user's own time.
std::string localTime(const std::string& utc) {
    const QDateTime time = QDateTime::fromString(QString::fromStdString(utc), Qt::ISODate);
    if (!time.isValid()) {
        return utc;
    }
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

} // namespace

void MainWindow::refreshUndo() {
    m_canUndo = false;
    if (m_context.api == nullptr || m_definitionPath.empty()) {
        return;
    }
    try {
        m_canUndo = runs::hasRunToUndo(*m_context.api, definitionFromWindow().archive,
                                       definition::journalName(m_definitionPath));
    } catch (const core::Error&) {
        // An archive that cannot be read offers nothing to undo; a run or an undo into it says why.
        m_canUndo = false;
    }
}

void MainWindow::undoLastRun() {
    if (m_state.running() || m_context.api == nullptr) {
        return;
    }
    const definition::Definition definition = definitionFromWindow();
    const std::string journalName = definition::journalName(m_definitionPath);
    try {
        archive::UndoOutcome predicted;
        {
            const BusyCursor busy;
            predicted = runs::undoLastRun(*m_context.api, definition.archive, journalName, true, {});
        }
        const QString question =
            QString::fromStdString(core::formatText(core::text(core::TextKey::UndoQuestion, language()),
                                                    {localTime(predicted.started), std::to_string(predicted.restored),
                                                     std::to_string(predicted.leftAlone.size())}));
        if (m_dialogs.show(this, {QMessageBox::Question, windowTitle(), question, {}},
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        archive::UndoOutcome done;
        {
            const BusyCursor busy;
            // Another run into the archive is waited for, as a run would.
            done = runs::undoLastRun(*m_context.api, definition.archive, journalName, false, [] { return true; });
        }
        std::string names;
        for (const std::string& name : done.leftAlone) {
            names += name + '\n';
        }
        const QString message = QString::fromStdString(core::formatText(
            core::text(core::TextKey::UndoDone, language()), {localTime(done.started), std::to_string(done.restored)}));
        const QString detail =
            names.empty() ? QString()
                          : uiText(core::TextKey::UndoLeftAlone, language()) + '\n' + QString::fromStdString(names);
        m_dialogs.show(this, {QMessageBox::Information, windowTitle(), message, detail});
    } catch (const core::Error& error) {
        reportError(error);
    }
    refreshUndo();
    applyState();
}

} // namespace korvex::ui
