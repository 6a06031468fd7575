// The dialogs the main window opens.
#include "ui/MainWindow.h"

#include "archive/Server.h"
#include "categories/CategoryCatalogue.h"
#include "core/Error.h"
#include "core/Texts.h"
#include "core/Version.h"
#include "ui/ArchiveChooser.h"
#include "ui/Captions.h"
#include "ui/CategoryEditor.h"
#include "ui/CategoryRulesDialog.h"
#include "ui/KeyOptionsDialog.h"
#include "ui/LanguageDialog.h"
#include "ui/LinkEditDialog.h"
#include "ui/PreviewDialog.h"
#include "ui/SystemInfoDialog.h"
#include "ui/WidgetText.h"
#include "ui/WindowControls.h"
#include "windowrules/ArchiveChoice.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QUrl>

#include <chrono>

namespace korvex::ui {

// Rereads the stored language so the dialog starts from the settings file; if that read fails it
// is reported and the dialog starts from the language the window already had. The dialog applies
// each choice through applyLanguage and learns from its result whether it was stored.
void MainWindow::openLanguageDialog() {
    try {
        m_context.language = m_context.settings.language();
    } catch (const core::Error& error) {
        reportError(error);
    }
    auto* dialog = new LanguageDialog(
        m_context.language, [this](const std::string& chosen) { return applyLanguage(chosen); }, this);
    dialog->show();
}

void MainWindow::openKeyOptions() {
    // Offers the columns listed at the moment of opening, which are the table's or the
    // statement's, whichever were listed last.
    QStringList columns;
    for (int i = 0; i < m_controls->columnList->count(); ++i) {
        columns << m_controls->columnList->item(i)->text();
    }
    auto* dialog = new KeyOptionsDialog(m_keyOptions, columns, language(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Only an accepted dialog replaces the key options; a cancelled one leaves them as they were.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { m_keyOptions = dialog->chosen(); });
    dialog->show();
}

bool MainWindow::applyLanguage(const std::string& chosen) {
    try {
        // The setting is stored first: if that fails the window keeps its language and false goes
        // back to the dialog.
        m_context.settings.setLanguage(chosen);
    } catch (const core::Error& error) {
        reportError(error);
        return false;
    }
    m_context.language = chosen;
    // Any other value is stored and kept in the context, but only the two known languages change
    // the captions, Qt's own texts and the logo tip.
    if (chosen == core::kGerman || chosen == core::kEnglish) {
        applyCaptions(*this, chosen, CaptionForms::FromLanguageDialog);
        m_qtTexts.follow(chosen);
        showLogoTip();
    }
    // The status line is redrawn for the new language value with the connection state as it is.
    showStatus(m_state.connectionOpen());
    return true;
}

void MainWindow::editLink() {
    const QString entry = selectedText(m_controls->linkList);
    // Without a selected link there is nothing to edit, and no dialog opens.
    if (entry.isEmpty()) {
        return;
    }
    auto* dialog = new LinkEditDialog(
        entry, language(), [this](const QString& edited) { return replaceSelectedLink(edited); }, this);
    dialog->show();
}

bool MainWindow::replaceSelectedLink(const QString& entry) {
    // A running transfer refuses the edit; false tells the dialog the entry was not taken.
    if (m_state.running()) {
        return false;
    }
    QListWidget* linkList = m_controls->linkList;
    const auto selected = linkList->selectedItems();
    // Without a selected line the edited entry is appended.
    if (!selected.isEmpty()) {
        // The old line is removed and the edited one appended, so an edited link moves to the end
        // of the list.
        removeLink(selected.first());
    }
    linkList->addItem(entry);
    // The link list changed, so the state is told as it is after a combine.
    m_state.combined();
    applyState();
    return true;
}

void MainWindow::reportWarnings(const std::vector<definition::DefinitionWarning>& warnings) {
    if (warnings.empty()) {
        return;
    }
    QString text = uiText(core::TextKey::DefinitionWarningsLead, language());
    for (const definition::DefinitionWarning& warning : warnings) {
        // Each warning goes on its own line below the lead text, in the window's language.
        text += QLatin1Char('\n') + fromUtf8(definition::warningText(warning, language()));
    }
    // Not modal: BatchMode goes on with its run, and a loaded definition stays usable meanwhile.
    m_dialogs.notify(this, {QMessageBox::Warning, windowTitle(), text, {}});
}

std::optional<std::string> MainWindow::davidRoot() {
    // Without a server there is no root, and nothing is reported.
    if (m_context.api == nullptr) {
        return std::nullopt;
    }
    try {
        // A write session is opened only to ask for the root and is closed before returning; an
        // error from opening, asking or closing is reported and yields nullopt.
        const std::unique_ptr<archive::Session> session = m_context.api->open(archive::Access::Write);
        std::string root = session->davidRoot();
        session->close();
        return root;
    } catch (const core::Error& error) {
        reportError(error);
        return std::nullopt;
    }
}

// The catalogue's names, for naming categories in a report. Where it cannot be read the report shows
// the categories' numbers instead; the category dialogs say why when they are opened.
std::vector<std::string> MainWindow::categoryNamesForReport() const {
    if (m_context.api == nullptr) {
        return {};
    }
    try {
        const std::unique_ptr<archive::Session> session = m_context.api->open(archive::Access::Write);
        const std::string root = session->davidRoot();
        session->close();
        const categories::CategoryCatalogue catalogue =
            categories::readCategoryCatalogue(categories::catalogueFilePath(root));
        // Only the first count entries of the catalogue are names in use.
        return {catalogue.names.begin(), catalogue.names.begin() + catalogue.count};
    } catch (const core::Error&) {
        return {};
    }
}

void MainWindow::openPreview() {
    // One preview at a time: a second request brings the open one to the front. m_preview becomes
    // null when the dialog is destroyed, and the next request then builds a new one.
    if (m_preview) {
        m_preview->raise();
        m_preview->activateWindow();
        return;
    }
    PreviewDialog::Window window;
    // The callbacks read the window when called, not now, so a preview that outlives a disconnect
    // gets a null connection.
    window.connection = [this] { return m_connection.isOpen() ? &m_connection : nullptr; };
    window.selectedTable = [this] { return toStd(selectedText(m_controls->tableList)); };
    window.quoteTableName = [this] { return m_catalogue.quoteTableName; };
    window.showColumns = [this](const std::vector<std::string>& columns) {
        m_controls->columnList->clear();
        for (const std::string& column : columns) {
            m_controls->columnList->addItem(QString::fromStdString(column));
        }
    };
    window.takeStatement = [this](const QString& statement) { m_controls->statementBox->setText(statement); };
    window.reportError = [this](const core::Error& error) { reportError(error); };
    m_preview = new PreviewDialog(m_controls->statementBox->text(), language(), std::move(window), this);
    m_preview->show();
    m_preview->load();
}

void MainWindow::openCategoryEditor() {
    // Without a root the editor does not open; davidRoot has reported any error.
    const auto root = davidRoot();
    if (!root) {
        return;
    }
    auto* editor = new CategoryEditor(
        categories::catalogueFilePath(*root), language(), [this](const core::Error& error) { reportError(error); },
        this);
    editor->show();
}

// A catalogue that cannot be read is reported once and opens no dialog: rows that are missing for
// that reason only would make every stored rule report a category that does not exist.
void MainWindow::openCategoryRules() {
    const auto root = davidRoot();
    if (!root) {
        return;
    }
    std::vector<std::string> names;
    try {
        const categories::CategoryCatalogue catalogue =
            categories::readCategoryCatalogue(categories::catalogueFilePath(*root));
        // Like categoryNamesForReport, only the first count entries are taken.
        names.assign(catalogue.names.begin(), catalogue.names.begin() + catalogue.count);
    } catch (const core::Error& error) {
        reportError(error);
        return;
    }
    std::vector<std::string> columns;
    for (int i = 0; i < m_controls->columnList->count(); ++i) {
        columns.push_back(toStd(m_controls->columnList->item(i)->text()));
    }
    auto* dialog = new CategoryRulesDialog(
        names, columns, m_categoryRules, language(),
        [this](const definition::CategoryRules& rules) { m_categoryRules = rules; },
        [this](const core::Error& error) { reportError(error); }, this);
    dialog->show();
}

void MainWindow::openArchiveChooser() {
    // Starts in the working folder unless the server's root has an ARCHIVE folder.
    QString start = QDir::currentPath();
    if (const auto root = davidRoot()) {
        const QString archives = QDir(QString::fromStdString(*root)).filePath(QStringLiteral("ARCHIVE"));
        if (QDir(archives).exists()) {
            start = archives;
        }
    }
    auto* chooser = new ArchiveChooser(
        start, language(),
        [this](const QString& folder) {
            // The root is asked for again when a folder is chosen, and the archive box text is
            // built from it; false when the server cannot give it.
            const auto root = davidRoot();
            if (!root) {
                return false;
            }
            m_controls->archiveBox->setText(QString::fromStdString(windowrules::archiveBoxText(*root, toStd(folder))));
            return true;
        },
        AddressBookDialog::Server{
            [this](std::string_view typed) { return m_context.api != nullptr && m_context.api->browses(typed); },
            [this](const std::string& typed) {
                // Without a server no typed text is browsable and a browse finds no places.
                return m_context.api ? m_context.api->browse(typed) : std::vector<archive::Place>{};
            },
            [this](const core::Error& error) { reportError(error); }, [this] { return m_controls->archiveBox->text(); },
            [this](const QString& url) { m_controls->archiveBox->setText(url); }},
        this);
    chooser->show();
}

void MainWindow::openSystemInfo() {
    // Without a server the dialog does not open, and nothing is reported.
    if (m_context.api == nullptr) {
        return;
    }
    auto* dialog = new SystemInfoDialog(
        *m_context.api, toStd(m_controls->archiveBox->text()), [this](const core::Error& error) { reportError(error); },
        this);
    dialog->show();
}

std::string configuredHomePage() {
    // The value is fixed when the program is built and may be empty.
    return KORVEX_HOMEPAGE;
}

void MainWindow::openHomePage() {
    if (m_context.homePage.empty()) {
        showAbout();
        return;
    }
    // A failure is not reported: the browser is the desktop's business.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QDesktopServices::openUrl(QUrl(QString::fromStdString(m_context.homePage)));
    QGuiApplication::restoreOverrideCursor();
}

QString aboutTitle(const std::string& language) {
    return uiText(core::TextKey::AboutTitle, language);
}

void MainWindow::showAbout() {
    // The version comes first, then the About text in the window's language, then the licence
    // lines.
    const QString text = QStringLiteral("Korvex ") + fromUtf8(core::kVersion) + QStringLiteral("\n\n") +
                         uiText(core::TextKey::AboutText, language()) +
                         QStringLiteral("\n\nMIT License\nCopyright (c) 2026 the Korvex authors");
    m_dialogs.show(this, {QMessageBox::Information, aboutTitle(language()), text, {}});
}

} // namespace korvex::ui
