// The main window's definition files: saving, and loading as a user would connect and choose by hand.
#include "ui/MainWindow.h"

#include "core/Error.h"
#include "core/Texts.h"
#include "definition/Definition.h"
#include "definition/DefinitionFile.h"
#include "linking/CaseInsensitiveFind.h"
#include "linking/LinkEntry.h"
#include "os/ReadFile.h"
#include "ui/Captions.h"
#include "ui/DefinitionFileCheck.h"
#include "ui/PreviewDialog.h"
#include "ui/WidgetText.h"
#include "ui/WindowControls.h"
#include "ui/WindowMenu.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <filesystem>

namespace korvex::ui {

namespace {

// Converts the name through toStdString, so the path carries it as UTF-8 bytes; loading and saving
// both reach the file system only through this.
std::filesystem::path toPath(const QString& fileName) {
    return std::filesystem::path(fileName.toStdString());
}

} // namespace

// Collects the controls and the values the window keeps outside its controls (category rules,
// password file, key options) into one Definition; saving writes it as it stands, and loading uses
// it as the base the file's keys are applied over.
definition::Definition MainWindow::definitionFromWindow() const {
    const WindowControls& c = *m_controls;
    definition::Definition definition;
    definition.dsn = toStd(c.dataSourceBox->currentText());
    definition.user = toStd(c.userNameBox->text());
    definition.password = toStd(c.passwordBox->text());
    definition.table = toStd(selectedText(c.tableList));
    for (int i = 0; i < c.linkList->count(); ++i) {
        definition.links.push_back(toStd(c.linkList->item(i)->text()));
    }
    definition.sql = toStd(c.statementBox->text());
    definition.archive = toStd(c.archiveBox->text());
    definition.preferredAddress = toStd(c.preferredAddressBox->currentText());
    // The options are checked in this order and the first checked one wins; with none checked the
    // mode stays unset rather than falling back to a default.
    if (c.deleteExistingOption->isChecked()) {
        definition.transferMode = definition::TransferMode::DeleteExisting;
    } else if (c.updateKeepOption->isChecked()) {
        definition.transferMode = definition::TransferMode::UpdateKeep;
    } else if (c.updateClearOption->isChecked()) {
        definition.transferMode = definition::TransferMode::UpdateClear;
    } else {
        definition.transferMode = std::nullopt;
    }
    definition.categoryRules = m_categoryRules;
    definition.writeLog = m_menu->writeLog->isChecked();
    definition.passwordFile = m_passwordFile;
    definition.keyColumn = m_keyOptions.keyColumn;
    definition.removeMissing = m_keyOptions.removeMissing;
    definition.removalLimitPercent = m_keyOptions.removalLimitPercent;
    return definition;
}

// Fills the controls from a definition but leaves the table list alone: the stored table can only
// be selected once a connection has listed the tables, which selectStoredTable does later.
void MainWindow::showDefinition(const definition::Definition& definition) {
    WindowControls& c = *m_controls;
    c.dataSourceBox->setEditText(QString::fromStdString(definition.dsn));
    c.userNameBox->setText(QString::fromStdString(definition.user));
    c.passwordBox->setText(QString::fromStdString(definition.password));
    c.linkList->clear();
    for (const std::string& link : definition.links) {
        c.linkList->addItem(QString::fromStdString(link));
    }
    c.statementBox->setText(QString::fromStdString(definition.sql));
    c.archiveBox->setText(QString::fromStdString(definition.archive));
    c.preferredAddressBox->setEditText(QString::fromStdString(definition.preferredAddress));
    // An unset mode checks no option, so the options keep whatever was checked before the load.
    if (definition.transferMode) {
        switch (*definition.transferMode) {
        case definition::TransferMode::DeleteExisting:
            c.deleteExistingOption->setChecked(true);
            break;
        case definition::TransferMode::UpdateKeep:
            c.updateKeepOption->setChecked(true);
            break;
        case definition::TransferMode::UpdateClear:
            c.updateClearOption->setChecked(true);
            break;
        }
    }
    m_categoryRules = definition.categoryRules;
    m_menu->writeLog->setChecked(definition.writeLog);
    m_passwordFile = definition.passwordFile;
    m_keyOptions = {definition.keyColumn, definition.removeMissing, definition.removalLimitPercent};
    // A file that held a password keeps it when saved again.
    m_menu->savePassword->setChecked(!definition.password.empty());
}

void MainWindow::definitionLoad() {
    const QString fileName = m_dialogs.openFileName(this, uiText(core::TextKey::OpenDefinitionTitle, language()),
                                                    uiText(core::TextKey::DefinitionFilter, language()),
                                                    QString::fromStdString(m_definitionPath));
    if (fileName.isEmpty()) {
        return;
    }
    m_definitionPath = toStd(fileName);
    // The file's keys are applied over the window's current definition once clearForLoad has
    // prepared it, so what a file leaves unnamed depends on what clearForLoad keeps.
    definition::Definition definition = definitionFromWindow();
    definition::clearForLoad(definition);
    std::vector<definition::DefinitionWarning> warnings;
    try {
        const std::string bytes = os::readWholeFile(toPath(fileName));
        // A file without any definition key is rejected before it is applied, and the window stays
        // exactly as it was.
        if (!namesADefinitionKey(bytes)) {
            reportNotADefinition(fileName);
            return;
        }
        // Links are checked with linksAKnownField; the warnings are only collected here and shown
        // once the window shows the loaded definition.
        warnings = definition::applyDefinition(bytes, definition, linking::linksAKnownField);
    } catch (const core::Error& error) {
        reportError(error);
        return;
    }
    // Only now that a file is read do the connection and the lists go: cancelling the dialog, or a
    // file that cannot be read, must not cost the user the links on screen.
    WindowControls& c = *m_controls;
    // The preview reaches the connection through its callback, so it is released before the
    // connection is closed.
    if (m_preview) {
        m_preview->release();
    }
    if (m_connection.isOpen()) {
        m_connection.disconnect();
    }
    c.tableList->clear();
    c.linkList->clear();
    showStatus(false);
    m_state.disconnected();
    m_state.hideStartPanel();
    showDefinition(definition);
    // The state is applied before the warnings appear, so the non-modal warning box sits over a
    // window that already shows the loaded file.
    applyState();
    reportWarnings(warnings);
    definitionLoaded(definition);
    // m_definitionPath already names the loaded file, so the undo check looks at that file's
    // archive; applyState runs again because the check may change whether undo is enabled.
    refreshUndo();
    applyState();
}

void MainWindow::reportNotADefinition(const QString& fileName) {
    const QString text = uiText(core::TextKey::NotADefinitionFile, language()).arg(fileName);
    m_dialogs.show(this, {QMessageBox::Warning, windowTitle(), text, {}});
}

// Connects and selects as a user would by hand: the data sources, connect, the stored table, its
// columns, or those of the definition's own statement.
void MainWindow::definitionLoaded(const definition::Definition& definition) {
    // Lists the data sources anew and lets the state know the stored one before connecting, as a
    // user would choose it by hand.
    listDataSourcesAnew();
    m_state.chooseDataSource(definition.dsn);
    applyState();
    if (!connectAndSelect(definition.table)) {
        return;
    }
    // A failure here is reported by chooseTable itself; the definition's statement, when it has
    // one, then replaces the table's columns with its own.
    chooseTable();
    if (!m_controls->statementBox->text().isEmpty()) {
        listStatementColumns();
    }
}

// Connects, arms the run and selects the stored table; false when the connect failed (reported).
bool MainWindow::connectAndSelect(const std::string& table) {
    if (!connectSource()) {
        return false;
    }
    // The run is armed only after a connect that succeeded and filled the lists.
    m_state.transferArmed();
    applyState();
    selectStoredTable(table);
    return true;
}

// Matches the stored name against the listed tables ignoring case, so a stored "kunden" selects a
// listed "KUNDEN"; with no match the selection stays as it was.
void MainWindow::selectStoredTable(const std::string& table) {
    std::vector<std::string> listed;
    for (int i = 0; i < m_controls->tableList->count(); ++i) {
        listed.push_back(toStd(m_controls->tableList->item(i)->text()));
    }
    if (const auto found = linking::findIgnoringCase(listed, table)) {
        m_controls->tableList->setCurrentRow(static_cast<int>(*found));
    }
}

void MainWindow::listStatementColumns() {
    // Cleared first, so a statement that cannot be described leaves an empty list instead of the
    // previous columns.
    m_controls->columnList->clear();
    try {
        for (const std::string& column : m_connection.describeColumns(toStd(m_controls->statementBox->text()))) {
            m_controls->columnList->addItem(QString::fromStdString(column));
        }
    } catch (const core::Error& error) {
        reportError(error);
    }
}

void MainWindow::definitionSave() {
    const QString fileName = m_dialogs.saveFileName(this, uiText(core::TextKey::SaveDefinitionTitle, language()),
                                                    uiText(core::TextKey::DefinitionFilter, language()),
                                                    QString::fromStdString(m_definitionPath), QStringLiteral("def"));
    if (fileName.isEmpty()) {
        return;
    }
    m_definitionPath = toStd(fileName);
    definition::Definition definition = definitionFromWindow();
    // Counts as left out only when a password was typed and the save option is off; an empty
    // password never triggers the notice.
    const bool passwordLeftOut = !m_menu->savePassword->isChecked() && !definition.password.empty();
    if (passwordLeftOut) {
        // Only the saved copy loses the password; the password box keeps it for the connection.
        definition.password.clear();
    }
    try {
        // A true result means the save restricted the file's access, which the user is told about.
        const bool madePrivate = definition::saveDefinitionFile(toPath(fileName), definition);
        if (madePrivate) {
            m_dialogs.show(this, {QMessageBox::Information,
                                  windowTitle(),
                                  uiText(core::TextKey::DefinitionMadePrivate, language()),
                                  {}});
        }
    } catch (const core::Error& error) {
        reportError(error);
        return;
    }
    // Said once: the next saves know it.
    if (passwordLeftOut && !m_toldPasswordLeftOut) {
        m_toldPasswordLeftOut = true;
        m_dialogs.show(
            this, {QMessageBox::Information, windowTitle(), uiText(core::TextKey::PasswordNotSaved, language()), {}});
    }
    // Saving under a new name changes m_definitionPath, so whether an undo is possible is checked
    // anew for that file.
    refreshUndo();
    applyState();
}

} // namespace korvex::ui
