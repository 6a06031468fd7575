#include "ui/MainWindow.h"

#include "core/AddressField.h"
#include "core/Definition.h"
#include "core/DefinitionFile.h"
#include "core/ErrorNumbers.h"
#include "core/Error.h"
#include "core/ReportError.h"
#include "core/Texts.h"
#include "linking/IsInListe.h"
#include "linking/LinkEntry.h"
#include "source/ColumnCatalogue.h"
#include "source/DataSources.h"
#include "transfer/run/TransferRun.h"
#include "ui/Captions.h"
#include "ui/Dialogs.h"
#include "app/ArchiveChoice.h"
#include "categories/CategoryCatalogue.h"
#include "ui/ArchiveChooser.h"
#include "ui/CategoryEditor.h"
#include "ui/CategoryRulesDialog.h"
#include "ui/LanguageDialog.h"
#include "ui/Layout.h"
#include "ui/LinkEditDialog.h"
#include "ui/OdbcAdministration.h"
#include "ui/PictureBox.h"
#include "ui/PreviewDialog.h"
#include "ui/SystemInfoDialog.h"
#include "ui/RunProgress.h"
#include "ui/TableScanProgress.h"
#include "ui/WindowControls.h"
#include "ui/WindowMenu.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QUrl>
#include <QProgressBar>
#include <QTimer>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>

#include <filesystem>

namespace korvex::ui {

namespace {

QString selectedText(const QListWidget* list) {
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

std::string toStd(const QString& text) {
    return text.toStdString();
}

// Adds entries to an editable combo box the way a list box's AddItem does: the text shown stays.
void appendKeepingText(QComboBox* combo, const QStringList& entries) {
    const QString text = combo->currentText();
    combo->addItems(entries);
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    combo->setEditText(text);
}

QStringList preferredAddresses() {
    QStringList entries;
    for (const core::PreferredAddress& address : core::kPreferredAddresses) {
        entries.append(fromUtf8(address.text));
    }
    return entries;
}

} // namespace

MainWindow::MainWindow(WindowContext context, QWidget* parent)
    : QMainWindow(parent), m_context(std::move(context)) {
    setWindowTitle(QStringLiteral("Korvex 1.07"));
    setFont(captionFont());
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    m_controls = std::make_unique<WindowControls>(*client);
    m_menu = std::make_unique<WindowMenu>(*this);

    applyCaptions(*this, m_context.language, CaptionForms::AtStart);
    showStatus(false);
    fillPreferredAddresses();
    m_controls->combo1->setEditText(QStringLiteral("Fax"));
    m_controls->option2->setChecked(true);
    connectFileMenu();
    connectOptionsMenu();
    connectSqlMenu();
    connectButtons();
    connectLists();
    setUpTabOrder();
    applyState();
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow() = default;

QFont MainWindow::captionFont() {
    // A narrow face at the pixel size of the layout's design font: every caption of both languages
    // fits its control, and the size follows the layout's logical pixels under high-DPI scaling.
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPixelSize(10);
    return font;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const int right = centralWidget()->width() - kLineRightMargin;
    for (QFrame* line : {m_controls->line1, m_controls->line2}) {
        line->resize(right - line->x(), line->height());
    }
}

void MainWindow::connectFileMenu() {
    connect(m_menu->mnudefnew, &QAction::triggered, this, &MainWindow::definitionNew);
    connect(m_menu->mnudefload, &QAction::triggered, this, &MainWindow::definitionLoad);
    connect(m_menu->mnudefsave, &QAction::triggered, this, &MainWindow::definitionSave);
    connect(m_menu->mbuschl, &QAction::triggered, this, &MainWindow::disconnectSource);
    connect(m_menu->mnuende, &QAction::triggered, this, &QWidget::close);
    connect(m_controls->picture5, &PictureBox::clicked, m_menu->mnudefnew, &QAction::trigger);
    connect(m_controls->picture3, &PictureBox::clicked, m_menu->mnudefload, &QAction::trigger);
    connect(m_controls->picture4, &PictureBox::clicked, m_menu->mnudefsave, &QAction::trigger);
}

void MainWindow::connectOptionsMenu() {
    connect(m_menu->mnulanguage, &QAction::triggered, this, &MainWindow::openLanguageDialog);
    connect(m_menu->mnucategories, &QAction::triggered, this, &MainWindow::openCategoryEditor);
    connect(m_menu->mnusysteminfo, &QAction::triggered, this, &MainWindow::openSystemInfo);
    connect(m_menu->mnuodbc, &QAction::triggered, this, [this] {
        openOdbcAdministration(this, m_dialogs, language(), [this] { listDataSourcesAnew(); });
    });
    for (PictureBox* logo : {m_controls->picture1, m_controls->picture2}) {
        logo->setToolTip(QString::fromStdString(m_context.homePage));
        connect(logo, &PictureBox::clicked, this, &MainWindow::openHomePage);
    }
}

void MainWindow::connectSqlMenu() {
    QLineEdit* text4 = m_controls->text4;
    text4->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(text4, &QWidget::customContextMenuRequested, this, &MainWindow::showSqlMenu);
    connect(m_menu->mnusql, &QMenu::aboutToHide, this, [text4] {
        text4->setEnabled(true);
        text4->setFocus();
    });
    connect(m_menu->mnudbname, &QAction::triggered, this,
            [this] { appendToStatement(selectedText(m_controls->list1) + QLatin1Char(' ')); });
    connect(m_menu->mnuselect, &QAction::triggered, this, [this] { appendToStatement(QStringLiteral("select ")); });
    connect(m_menu->mnuselectext, &QAction::triggered, this,
            [this] { appendToStatement(QStringLiteral("select * from ")); });
    connect(m_menu->mnuwhere, &QAction::triggered, this, [this] { appendToStatement(QStringLiteral("where ")); });
}

void MainWindow::connectButtons() {
    const WindowControls& c = *m_controls;
    connect(c.command1, &QPushButton::clicked, this, &MainWindow::connectSource);
    connect(c.command2, &QPushButton::clicked, this, &MainWindow::disconnectSource);
    connect(c.command3, &QPushButton::clicked, this, &MainWindow::link);
    connect(c.command4, &QPushButton::clicked, this, &MainWindow::unlink);
    connect(c.command14, &QPushButton::clicked, this, &MainWindow::combine);
    connect(c.command5, &QPushButton::clicked, this, &MainWindow::runTransfer);
    connect(c.command10, &QPushButton::clicked, this, &MainWindow::openArchiveChooser);
    connect(c.command11, &QPushButton::clicked, this, &MainWindow::openCategoryRules);
    connect(c.command13, &QPushButton::clicked, this, &MainWindow::openPreview);
}

void MainWindow::connectLists() {
    const WindowControls& c = *m_controls;
    connect(c.combo2, &QComboBox::activated, this, &MainWindow::chooseDataSource);
    connect(c.list1, &QListWidget::itemDoubleClicked, this, &MainWindow::chooseTable);
    connect(c.list2, &QListWidget::itemSelectionChanged, this, [this] {
        m_state.columnClicked(selection());
        applyState();
    });
    connect(c.list3, &QListWidget::itemSelectionChanged, this, [this] {
        m_state.fieldClicked(selection());
        applyState();
    });
    connect(c.list4, &QListWidget::itemSelectionChanged, this, [this] {
        m_state.linkClicked(selection());
        applyState();
    });
    connect(c.list4, &QListWidget::itemDoubleClicked, this, &MainWindow::editLink);
}

void MainWindow::setUpTabOrder() {
    const QList<QWidget*> order = m_controls->tabOrder();
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void MainWindow::definitionNew() {
    QStringList names;
    for (const std::string& name : source::ListDataSources()) {
        names.append(QString::fromStdString(name));
    }
    appendKeepingText(m_controls->combo2, names);
    m_state.hideStartPanel();
    applyState();
}

// After the data sources were administered: the list shows them as they are now.
void MainWindow::listDataSourcesAnew() {
    QComboBox* combo2 = m_controls->combo2;
    const QString text = combo2->currentText();
    combo2->clear();
    QStringList names;
    for (const std::string& name : source::ListDataSources()) {
        names.append(QString::fromStdString(name));
    }
    appendKeepingText(combo2, names);
    combo2->setEditText(text);
}

void MainWindow::chooseDataSource() {
    m_state.chooseDataSource(toStd(m_controls->combo2->currentText()));
    applyState();
}

bool MainWindow::connectSource() {
    try {
        m_connection.Connect(toStd(m_controls->combo2->currentText()), toStd(m_controls->text2->text()),
                             toStd(m_controls->text3->text()));
        showStatus(true);
        m_state.connectionOpened();
        applyState();
        m_tableScan = new TableScanProgress(this);
        m_tableScan->setAttribute(Qt::WA_DeleteOnClose);
        m_tableScan->show();
        QCoreApplication::processEvents();
        listTables();
        // Closed on errors too: a progress window left on screen would claim work that ended.
        m_tableScan->close();
        fillAddressFields();
        fillPreferredAddresses();
        m_state.connectCompleted();
        applyState();
        return true;
    } catch (const core::Error& error) {
        if (m_tableScan) {
            m_tableScan->close();
        }
        reportError(error);
    }
    applyState();
    return false;
}

void MainWindow::listTables() {
    m_catalogue = source::ListTables(m_connection, [this](const std::string& name, std::int64_t count) {
        m_controls->list1->addItem(QString::fromStdString(name));
        if (m_tableScan) {
            m_tableScan->showTable(QString::fromStdString(name), count);
        }
    });
    m_controls->label21->setText(QString::number(m_catalogue.count));
}

void MainWindow::fillAddressFields() {
    if (m_context.language != core::kGerman && m_context.language != core::kEnglish) {
        return;
    }
    for (const core::AddressField& field : core::kAddressFields) {
        m_controls->list3->addItem(fromUtf8(m_context.language == core::kEnglish ? field.english : field.german));
    }
}

// Emptied first, so that connecting again after a disconnect lists each entry once; the text that a
// loaded definition set stays.
void MainWindow::fillPreferredAddresses() {
    QComboBox* combo = m_controls->combo1;
    const QString text = combo->currentText();
    combo->clear();
    appendKeepingText(combo, preferredAddresses());
    combo->setEditText(text);
}

void MainWindow::disconnectSource() {
    WindowControls& c = *m_controls;
    if (m_preview) {
        m_preview->release();
    }
    if (m_connection.isOpen()) {
        c.label21->setText(QStringLiteral("0"));
        m_connection.Disconnect();
    }
    showStatus(false);
    for (QListWidget* list : {c.list1, c.list2, c.list3, c.list4}) {
        list->clear();
    }
    c.text4->clear();
    c.text5->clear();
    c.option2->setChecked(true);
    c.combo1->clear();
    appendKeepingText(c.combo1, preferredAddresses());
    c.combo1->setEditText(QStringLiteral("Fax"));
    m_state.disconnected();
    c.combo2->clear();
    c.text2->clear();
    c.text3->clear();
    applyState();
}

void MainWindow::chooseTable() {
    m_controls->list2->clear();
    try {
        const auto columns = source::ListColumns(m_connection, m_catalogue, toStd(selectedText(m_controls->list1)));
        for (const std::string& column : columns) {
            m_controls->list2->addItem(QString::fromStdString(column));
        }
    } catch (const core::Error& error) {
        reportError(error);
    }
}

void MainWindow::link() {
    const std::string entry =
        linking::makeLinkEntry(toStd(selectedText(m_controls->list2)), toStd(selectedText(m_controls->list3)));
    m_controls->list4->addItem(QString::fromStdString(entry));
    m_state.linked();
    applyState();
}

void MainWindow::unlink() {
    QListWidget* list4 = m_controls->list4;
    const auto selected = list4->selectedItems();
    if (!selected.isEmpty()) {
        delete list4->takeItem(list4->row(selected.first()));
    }
    m_state.unlinked(static_cast<std::size_t>(list4->count()));
    applyState();
}

void MainWindow::combine() {
    QListWidget* list4 = m_controls->list4;
    const auto selected = list4->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const auto combined =
        linking::combineLinkEntry(toStd(selected.first()->text()), toStd(selectedText(m_controls->list2)));
    if (!combined) {
        const bool english = m_context.language == core::kEnglish;
        m_dialogs.show(this, {QMessageBox::Information, windowTitle(),
                             english ? QStringLiteral("A link joins at most five columns.")
                                     : QStringLiteral("Eine Verknüpfung fasst höchstens fünf Felder zusammen."),
                             {}});
        return;
    }
    delete list4->takeItem(list4->row(selected.first()));
    list4->addItem(QString::fromStdString(*combined));
    m_state.combined();
    applyState();
}

void MainWindow::showSqlMenu(const QPoint& position) {
    // While the menu is open the box is disabled, so its own context menu cannot open.
    m_controls->text4->setEnabled(false);
    m_menu->mnusql->popup(m_controls->text4->mapToGlobal(position));
}

void MainWindow::appendToStatement(const QString& text) {
    m_controls->text4->setText(m_controls->text4->text() + text);
}

app::ListSelection MainWindow::selection() const {
    return {!selectedText(m_controls->list2).isEmpty(), !selectedText(m_controls->list3).isEmpty(),
            !selectedText(m_controls->list4).isEmpty()};
}

void MainWindow::showStatus(bool connected) {
    QLabel* label = m_controls->label7;
    const QString text = connected ? connectedText(m_context.language) : notConnectedText(m_context.language);
    if (!text.isEmpty()) {
        label->setText(text);
    }
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, connected ? kStatusGreen : kStatusRed);
    label->setPalette(palette);
}

void MainWindow::applyState() {
    for (std::size_t i = 0; i < app::kControlCount; ++i) {
        const auto control = static_cast<app::Control>(i);
        const std::string_view name = app::controlName(control);
        if (auto* widget = centralWidget()->findChild<QWidget*>(QString::fromLatin1(name.data(), qsizetype(name.size())))) {
            widget->setEnabled(m_state.isEnabled(control));
        }
    }
    m_controls->frame2->setVisible(m_state.startPanelShown());
    m_controls->frame2->raise();
}

void MainWindow::setRunning(bool running) {
    if (running) {
        // The run reads the connection; the preview's grid must not read it at the same time.
        if (m_preview) {
            m_preview->release();
        }
        m_state.runStarted();
    } else {
        m_state.runEnded();
    }
    const WindowMenu& m = *m_menu;
    for (QAction* action : {m.mnudefnew, m.mnudefload, m.mnudefsave, m.mbuschl, m.mnuprotokoll, m.mnulanguage,
                            m.mnucategories}) {
        action->setEnabled(!running);
    }
    for (PictureBox* picture : {m_controls->picture5, m_controls->picture3, m_controls->picture4}) {
        picture->setEnabled(!running);
    }
    applyState();
}

void MainWindow::reportError(const core::Error& error) {
    const core::ErrorMessage message = core::ReportError(error.number(), m_context.language);
    m_dialogs.show(this, {QMessageBox::Critical, QString::fromStdString(message.caption),
                         QString::fromStdString(message.text), QString::fromStdString(error.detail())});
}

// Definition files ------------------------------------------------------------------------------

namespace {

QString definitionFilter(bool english) {
    return english ? QStringLiteral("*.def (Korvex-Definitionsfiles)|*.def")
                   : QStringLiteral("*.def (Korvex-Definitionsdateien)|*.def");
}

std::filesystem::path toPath(const QString& fileName) {
    return std::filesystem::path(fileName.toStdString());
}

} // namespace

std::string MainWindow::definitionFolder() const {
    // The dialogs offer the file last chosen again.
    return m_definitionPath;
}

core::Definition MainWindow::definitionFromWindow() const {
    const WindowControls& c = *m_controls;
    core::Definition definition;
    definition.dsn = toStd(c.combo2->currentText());
    definition.user = toStd(c.text2->text());
    definition.password = toStd(c.text3->text());
    definition.table = toStd(selectedText(c.list1));
    for (int i = 0; i < c.list4->count(); ++i) {
        definition.links.push_back(toStd(c.list4->item(i)->text()));
    }
    definition.sql = toStd(c.text4->text());
    definition.archive = toStd(c.text5->text());
    definition.preferredAddress = toStd(c.combo1->currentText());
    if (c.option1->isChecked()) {
        definition.transferMode = core::TransferMode::DeleteExisting;
    } else if (c.option2->isChecked()) {
        definition.transferMode = core::TransferMode::UpdateKeep;
    } else if (c.option3->isChecked()) {
        definition.transferMode = core::TransferMode::UpdateClear;
    } else {
        definition.transferMode = std::nullopt;
    }
    definition.categoryRules = m_categoryRules;
    definition.writeLog = m_menu->mnuprotokoll->isChecked();
    return definition;
}

void MainWindow::showDefinition(const core::Definition& definition) {
    WindowControls& c = *m_controls;
    c.combo2->setEditText(QString::fromStdString(definition.dsn));
    c.text2->setText(QString::fromStdString(definition.user));
    c.text3->setText(QString::fromStdString(definition.password));
    c.list4->clear();
    for (const std::string& link : definition.links) {
        c.list4->addItem(QString::fromStdString(link));
    }
    c.text4->setText(QString::fromStdString(definition.sql));
    c.text5->setText(QString::fromStdString(definition.archive));
    c.combo1->setEditText(QString::fromStdString(definition.preferredAddress));
    if (definition.transferMode) {
        switch (*definition.transferMode) {
        case core::TransferMode::DeleteExisting:
            c.option1->setChecked(true);
            break;
        case core::TransferMode::UpdateKeep:
            c.option2->setChecked(true);
            break;
        case core::TransferMode::UpdateClear:
            c.option3->setChecked(true);
            break;
        }
    }
    m_categoryRules = definition.categoryRules;
    m_menu->mnuprotokoll->setChecked(definition.writeLog);
}

void MainWindow::definitionLoad() {
    const bool english = language() == core::kEnglish;
    const QString fileName =
        m_dialogs.openFileName(this, english ? QStringLiteral("Open ODBC-Definition") : QStringLiteral("Öffnen ODBC-Definition"),
                               definitionFilter(english), QString::fromStdString(definitionFolder()));
    if (fileName.isEmpty()) {
        return;
    }
    m_definitionPath = toStd(fileName);
    core::Definition definition = definitionFromWindow();
    core::clearForLoad(definition);
    std::vector<std::string> warnings;
    try {
        warnings = core::loadDefinitionFile(toPath(fileName), definition);
    } catch (const core::Error& error) {
        reportError(error);
        return;
    }
    // Only now that a file is read do the connection and the lists go: cancelling the dialog, or a
    // file that cannot be read, must not cost the user the links on screen.
    WindowControls& c = *m_controls;
    if (m_preview) {
        m_preview->release();
    }
    if (m_connection.isOpen()) {
        m_connection.Disconnect();
    }
    c.list1->clear();
    c.list4->clear();
    showStatus(false);
    m_state.disconnected();
    m_state.hideStartPanel();
    showDefinition(definition);
    applyState();
    reportWarnings(warnings);
    definitionLoaded(definition);
}

// Connects and selects as a user would by hand: the data sources, connect, the stored table, its
// columns, or those of the definition's own statement.
void MainWindow::definitionLoaded(const core::Definition& definition) {
    QStringList names;
    for (const std::string& name : source::ListDataSources()) {
        names.append(QString::fromStdString(name));
    }
    appendKeepingText(m_controls->combo2, names);
    m_state.chooseDataSource(definition.dsn);
    applyState();
    if (!connectSource()) {
        return;
    }
    m_state.transferArmed();
    applyState();
    selectStoredTable(definition.table);
    chooseTable();
    if (!m_controls->text4->text().isEmpty()) {
        listStatementColumns();
    }
}

void MainWindow::selectStoredTable(const std::string& table) {
    std::vector<std::string> listed;
    for (int i = 0; i < m_controls->list1->count(); ++i) {
        listed.push_back(toStd(m_controls->list1->item(i)->text()));
    }
    const int found = linking::IsInListe(listed, table);
    if (found >= 0) {
        m_controls->list1->setCurrentRow(found);
    }
}

void MainWindow::listStatementColumns() {
    m_controls->list2->clear();
    try {
        for (const std::string& column : m_connection.describeColumns(toStd(m_controls->text4->text()))) {
            m_controls->list2->addItem(QString::fromStdString(column));
        }
    } catch (const core::Error& error) {
        reportError(error);
    }
}

void MainWindow::definitionSave() {
    const bool english = language() == core::kEnglish;
    const QString fileName = m_dialogs.saveFileName(
        this, english ? QStringLiteral("Save ODBC-Definition") : QStringLiteral("Speichern ODBC-Definition"),
        definitionFilter(english), QString::fromStdString(definitionFolder()));
    if (fileName.isEmpty()) {
        return;
    }
    m_definitionPath = toStd(fileName);
    try {
        core::saveDefinitionFile(toPath(fileName), definitionFromWindow());
    } catch (const core::Error& error) {
        reportError(error);
    }
}

// The run ---------------------------------------------------------------------------------------

void MainWindow::runTransfer() {
    if (m_state.running() || m_context.api == nullptr) {
        return;
    }
    transfer::TransferRequest request;
    request.definition = definitionFromWindow();
    request.datenbank = m_catalogue.datenbank;
    request.language = language();
    request.definitionFilePath = m_definitionPath;
    request.batchMode = m_batchMode;

    WindowControls& c = *m_controls;
    RunProgress progress(
        {c.progressBar1, c.label23, c.label18},
        [this](const QString& message) {
            m_dialogs.show(this, {QMessageBox::Information, windowTitle(), message, {}});
        },
        [this] {
            if (const int signal = m_context.stopSignal ? m_context.stopSignal() : 0; signal != 0 && !m_cancelRequested) {
                m_cancelRequested = true;
                m_closeAfterRun = true;
                m_exitStatus = 128 + signal;
            }
            return m_cancelRequested;
        });
    m_cancelRequested = false;
    setRunning(true);
    bool completed = false;
    try {
        transfer::TransferRun run;
        run.run(m_connection, *m_context.api, request, progress);
        completed = true;
    } catch (const core::Error& error) {
        // A cancel the user asked for needs no error box: the window is closing.
        if (!(m_cancelRequested && error.number() == core::errors::Interrupted)) {
            reportError(error);
        }
    } catch (const std::exception& failure) {
        reportError(core::Error(core::errors::InternalError, failure.what()));
    }
    if (completed) {
        progress.ended();
    }
    setRunning(false);
    if (completed && m_batchMode) {
        m_exitStatus = 0;
        m_closeAfterRun = true;
    }
    if (m_closeAfterRun) {
        close();
    }
}

void MainWindow::runBatch(const std::string& definitionPath) {
    m_batchMode = true;
    m_exitStatus = 1;
    m_definitionPath = definitionPath;
    core::Definition definition = definitionFromWindow();
    try {
        reportWarnings(core::loadDefinitionFile(definitionPath, definition));
    } catch (const core::Error& error) {
        reportError(error);
        return;
    }
    showDefinition(definition);
    m_state.hideStartPanel();
    applyState();
    // Stops at the first error, as the run without the window does: one message, not a cascade.
    if (!connectSource()) {
        return;
    }
    m_state.transferArmed();
    applyState();
    selectStoredTable(definition.table);
    if (m_controls->list1->currentRow() < 0 && definition.sql.empty()) {
        reportError(core::Error(core::errors::SyntaxError, "the table \"" + definition.table +
                                                               "\" is not among the tables of the data source \"" +
                                                               definition.dsn + "\""));
        return;
    }
    chooseTable();
    runTransfer();
}

void MainWindow::stopBySignal(int signal) {
    if (m_state.running()) {
        return; // the run asks for the signal itself between records
    }
    m_exitStatus = 128 + signal;
    m_closeAfterRun = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_state.running()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The run ends between records, commits what it saved, and then the window closes.
    event->ignore();
    if (m_cancelRequested) {
        return;
    }
    const bool english = language() == core::kEnglish;
    const QString question = english ? QStringLiteral("A data transfer is running. Cancel it and exit?")
                                     : QStringLiteral("Eine Datenübertragung läuft. Abbrechen und beenden?");
    const auto answer = m_dialogs.show(this, {QMessageBox::Question, windowTitle(), question, {}},
                                       QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        m_cancelRequested = true;
        m_closeAfterRun = true;
    }
}

// Language and link editing ---------------------------------------------------------------------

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

bool MainWindow::applyLanguage(const std::string& chosen) {
    try {
        m_context.settings.setLanguage(chosen);
    } catch (const core::Error& error) {
        reportError(error);
        return false;
    }
    m_context.language = chosen;
    if (chosen == core::kGerman || chosen == core::kEnglish) {
        applyCaptions(*this, chosen, CaptionForms::FromLanguageDialog);
    }
    showStatus(m_state.connectionOpen());
    return true;
}

void MainWindow::editLink() {
    const QString entry = selectedText(m_controls->list4);
    if (entry.isEmpty()) {
        return;
    }
    auto* dialog = new LinkEditDialog(
        entry, language(), [this](const QString& edited) { return replaceSelectedLink(edited); }, this);
    dialog->show();
}

bool MainWindow::replaceSelectedLink(const QString& entry) {
    if (m_state.running()) {
        return false;
    }
    QListWidget* list4 = m_controls->list4;
    const auto selected = list4->selectedItems();
    // Without a selected line the edited entry is appended.
    if (!selected.isEmpty()) {
        delete list4->takeItem(list4->row(selected.first()));
    }
    list4->addItem(entry);
    m_state.combined();
    applyState();
    return true;
}

void MainWindow::reportWarnings(const std::vector<std::string>& warnings) {
    if (warnings.empty()) {
        return;
    }
    QString text;
    for (const std::string& warning : warnings) {
        text += QString::fromStdString(warning) + QLatin1Char('\n');
    }
    m_dialogs.show(this, {QMessageBox::Warning, windowTitle(), text.trimmed(), {}});
}

// The dialogs ------------------------------------------------------------------------------------

std::optional<std::string> MainWindow::davidRoot() {
    if (m_context.api == nullptr) {
        return std::nullopt;
    }
    try {
        const std::unique_ptr<transfer::ArchiveSession> session = transfer::logon(*m_context.api);
        std::string root = session->DavidRoot();
        session->Logoff();
        return root;
    } catch (const core::Error& error) {
        reportError(error);
        return std::nullopt;
    }
}

void MainWindow::openPreview() {
    if (m_preview) {
        m_preview->raise();
        m_preview->activateWindow();
        return;
    }
    PreviewDialog::Window window;
    window.connection = [this] { return m_connection.isOpen() ? &m_connection : nullptr; };
    window.selectedTable = [this] { return toStd(selectedText(m_controls->list1)); };
    window.datenbank = [this] { return m_catalogue.datenbank; };
    window.showColumns = [this](const std::vector<std::string>& columns) {
        m_controls->list2->clear();
        for (const std::string& column : columns) {
            m_controls->list2->addItem(QString::fromStdString(column));
        }
    };
    window.takeStatement = [this](const QString& statement) { m_controls->text4->setText(statement); };
    window.reportError = [this](const core::Error& error) { reportError(error); };
    m_preview = new PreviewDialog(m_controls->text4->text(), language(), std::move(window), this);
    m_preview->show();
    m_preview->load();
}

void MainWindow::openCategoryEditor() {
    const auto root = davidRoot();
    if (!root) {
        return;
    }
    auto* editor = new CategoryEditor(categories::catalogueFilePath(*root), language(),
                                      [this](const core::Error& error) { reportError(error); }, this);
    editor->show();
}

void MainWindow::openCategoryRules() {
    std::vector<std::string> names;
    if (const auto root = davidRoot()) {
        try {
            const categories::CategoryCatalogue catalogue =
                categories::readCategoryCatalogue(categories::catalogueFilePath(*root));
            names.assign(catalogue.names.begin(), catalogue.names.begin() + catalogue.count);
        } catch (const core::Error& error) {
            reportError(error);
        }
    }
    std::vector<std::string> columns;
    for (int i = 0; i < m_controls->list2->count(); ++i) {
        columns.push_back(toStd(m_controls->list2->item(i)->text()));
    }
    auto* dialog = new CategoryRulesDialog(
        names, columns, m_categoryRules, language(),
        [this](const core::CategoryRules& rules) { m_categoryRules = rules; },
        [this](const core::Error& error) { reportError(error); }, this);
    dialog->show();
}

void MainWindow::openArchiveChooser() {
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
            const auto root = davidRoot();
            if (!root) {
                return false;
            }
            m_controls->text5->setText(QString::fromStdString(app::archiveBoxText(*root, toStd(folder))));
            return true;
        },
        this);
    chooser->show();
}

void MainWindow::openSystemInfo() {
    if (m_context.api == nullptr) {
        return;
    }
    auto* dialog = new SystemInfoDialog(*m_context.api, [this](const core::Error& error) { reportError(error); }, this);
    dialog->show();
}

void MainWindow::openHomePage() {
    // A failure is not reported: the browser is the desktop's business.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QDesktopServices::openUrl(QUrl(QString::fromStdString(m_context.homePage)));
    QGuiApplication::restoreOverrideCursor();
}

} // namespace korvex::ui
