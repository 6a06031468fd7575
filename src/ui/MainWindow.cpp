#include "ui/MainWindow.h"

#include "runs/RunReport.h"

#include "core/AddressField.h"
#include "core/Error.h"
#include "core/ReportError.h"
#include "core/Texts.h"
#include "core/Version.h"
#include "linking/LinkEntry.h"
#include "source/ColumnCatalogue.h"
#include "source/DataSources.h"
#include "source/RecordSet.h"
#include "ui/ArchiveChooser.h"
#include "ui/Captions.h"
#include "ui/CategoryEditor.h"
#include "ui/LanguageDialog.h"
#include "ui/Layout.h"
#include "ui/OdbcAdministration.h"
#include "ui/PictureBox.h"
#include "ui/PreviewDialog.h"
#include "ui/TableScanProgress.h"
#include "ui/WidgetText.h"
#include "ui/WindowControls.h"
#include "ui/WindowMenu.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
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

QStringList preferredAddresses() {
    QStringList entries;
    for (const definition::PreferredAddress& address : definition::kPreferredAddresses) {
        entries.append(fromUtf8(address.text));
    }
    return entries;
}

} // namespace

MainWindow::MainWindow(WindowContext context, QWidget* parent) : QMainWindow(parent), m_context(std::move(context)) {
    setWindowTitle(QStringLiteral("Korvex ") + fromUtf8(core::kVersion));
    setFont(captionFont());
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    m_controls = std::make_unique<WindowControls>(*client);
    m_menu = std::make_unique<WindowMenu>(*this);

    applyCaptions(*this, m_context.language, CaptionForms::AtStart);
    showStatus(false);
    fillPreferredAddresses();
    m_controls->preferredAddressBox->setEditText(QStringLiteral("Fax"));
    m_controls->updateKeepOption->setChecked(true);
    connectFileMenu();
    connectOptionsMenu();
    connectSqlMenu();
    connectButtons();
    connectLists();
    setUpTabOrder();
    applyState();
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow() {
    // Closing moves the focus, and a data-source box left with a typed text reports it as chosen:
    // not to a window half destroyed.
    m_controls->dataSourceBox->disconnect(this);
    // The preview's records use the connection, which goes before the dialogs (children) do.
    if (m_preview) {
        m_preview->release();
    }
}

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
    for (QFrame* line : {m_controls->toolbarTopLine, m_controls->toolbarBottomLine}) {
        line->resize(right - line->x(), line->height());
    }
}

void MainWindow::connectFileMenu() {
    connect(m_menu->newDefinition, &QAction::triggered, this, &MainWindow::definitionNew);
    connect(m_menu->loadDefinition, &QAction::triggered, this, &MainWindow::definitionLoad);
    connect(m_menu->saveDefinition, &QAction::triggered, this, &MainWindow::definitionSave);
    connect(m_menu->closeDefinition, &QAction::triggered, this, &MainWindow::disconnectSource);
    connect(m_menu->quit, &QAction::triggered, this, &QWidget::close);
    connect(m_controls->newIcon, &PictureBox::clicked, m_menu->newDefinition, &QAction::trigger);
    connect(m_controls->loadIcon, &PictureBox::clicked, m_menu->loadDefinition, &QAction::trigger);
    connect(m_controls->saveIcon, &PictureBox::clicked, m_menu->saveDefinition, &QAction::trigger);
}

void MainWindow::connectOptionsMenu() {
    connect(m_menu->language, &QAction::triggered, this, &MainWindow::openLanguageDialog);
    connect(m_menu->keyOptions, &QAction::triggered, this, &MainWindow::openKeyOptions);
    connect(m_menu->undoLastRun, &QAction::triggered, this, &MainWindow::undoLastRun);
    // The archive box may name another archive since the last look.
    connect(m_menu->optionsMenu, &QMenu::aboutToShow, this, [this] {
        refreshUndo();
        applyState();
    });
    connect(m_menu->testRun, &QAction::triggered, this, &MainWindow::testRun);
    connect(m_menu->lastReport, &QAction::triggered, this, &MainWindow::showLastReport);
    connect(m_menu->categories, &QAction::triggered, this, &MainWindow::openCategoryEditor);
    connect(m_menu->systemInfo, &QAction::triggered, this, &MainWindow::openSystemInfo);
    connect(m_menu->odbcAdministration, &QAction::triggered, this,
            [this] { openOdbcAdministration(this, m_dialogs, language(), [this] { listDataSourcesAnew(); }); });
    for (PictureBox* logo : {m_controls->logo, m_controls->panelLogo}) {
        connect(logo, &PictureBox::clicked, this, &MainWindow::openHomePage);
    }
    showLogoTip();
}

void MainWindow::showLogoTip() {
    for (PictureBox* logo : {m_controls->logo, m_controls->panelLogo}) {
        logo->setToolTip(m_context.homePage.empty() ? aboutTitle(language())
                                                    : QString::fromStdString(m_context.homePage));
    }
}

void MainWindow::connectSqlMenu() {
    QLineEdit* statementBox = m_controls->statementBox;
    statementBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(statementBox, &QWidget::customContextMenuRequested, this, &MainWindow::showSqlMenu);
    connect(m_menu->sqlMenu, &QMenu::aboutToHide, this, [statementBox] {
        statementBox->setEnabled(true);
        statementBox->setFocus();
    });
    connect(m_menu->insertDatabaseName, &QAction::triggered, this,
            [this] { appendToStatement(selectedText(m_controls->tableList) + QLatin1Char(' ')); });
    connect(m_menu->insertSelect, &QAction::triggered, this, [this] { appendToStatement(QStringLiteral("select ")); });
    connect(m_menu->insertSelectFrom, &QAction::triggered, this,
            [this] { appendToStatement(QStringLiteral("select * from ")); });
    connect(m_menu->insertWhere, &QAction::triggered, this, [this] { appendToStatement(QStringLiteral("where ")); });
}

void MainWindow::connectButtons() {
    const WindowControls& c = *m_controls;
    connect(c.connectButton, &QPushButton::clicked, this, &MainWindow::connectSource);
    connect(c.disconnectButton, &QPushButton::clicked, this, &MainWindow::disconnectSource);
    connect(c.linkButton, &QPushButton::clicked, this, &MainWindow::link);
    connect(c.unlinkButton, &QPushButton::clicked, this, &MainWindow::unlink);
    connect(c.combineButton, &QPushButton::clicked, this, &MainWindow::combine);
    connect(c.runButton, &QPushButton::clicked, this, &MainWindow::runTransfer);
    connect(c.archiveChooserButton, &QPushButton::clicked, this, &MainWindow::openArchiveChooser);
    connect(c.categoryRulesButton, &QPushButton::clicked, this, &MainWindow::openCategoryRules);
    connect(c.previewButton, &QPushButton::clicked, this, &MainWindow::openPreview);
}

void MainWindow::connectLists() {
    const WindowControls& c = *m_controls;
    connect(c.dataSourceBox, &QComboBox::activated, this, &MainWindow::chooseDataSource);
    connect(c.tableList, &QListWidget::itemDoubleClicked, this, &MainWindow::chooseTable);
    connect(c.columnList, &QListWidget::itemSelectionChanged, this, [this] {
        m_state.columnClicked(selection());
        applyState();
    });
    connect(c.addressFieldList, &QListWidget::itemSelectionChanged, this, [this] {
        m_state.fieldClicked(selection());
        applyState();
    });
    connect(c.linkList, &QListWidget::itemSelectionChanged, this, [this] {
        m_state.linkClicked(selection());
        applyState();
    });
    connect(c.linkList, &QListWidget::itemDoubleClicked, this, &MainWindow::editLink);
}

void MainWindow::setUpTabOrder() {
    const QList<QWidget*> order = m_controls->tabOrder();
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void MainWindow::definitionNew() {
    listDataSourcesAnew();
    m_state.hideStartPanel();
    applyState();
}

// The data sources as they are now, each once, whenever the list is filled; the text shown stays,
// and Connect follows it as if it had been chosen.
void MainWindow::listDataSourcesAnew() {
    QComboBox* dataSourceBox = m_controls->dataSourceBox;
    const QString text = dataSourceBox->currentText();
    dataSourceBox->clear();
    dataSourceBox->addItems(toQStringList(source::listDataSources()));
    // The item of the text, if listed: a text that matches no item would be taken as newly chosen
    // when the box loses the focus.
    dataSourceBox->setCurrentIndex(dataSourceBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    dataSourceBox->setEditText(text);
    if (!m_state.connectionOpen()) {
        m_state.chooseDataSource(toStd(text));
    }
    applyState();
}

void MainWindow::chooseDataSource() {
    m_state.chooseDataSource(toStd(m_controls->dataSourceBox->currentText()));
    applyState();
}

bool MainWindow::connectSource() {
    try {
        definition::Definition source;
        source.password = toStd(m_controls->passwordBox->text());
        source.passwordFile = m_passwordFile;
        const std::string password = definition::connectPassword(
            source, std::filesystem::path(m_definitionPath).parent_path(), m_batch.password, m_context.environment);
        m_connection.connect(toStd(m_controls->dataSourceBox->currentText()), toStd(m_controls->userNameBox->text()),
                             password);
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
    m_catalogue = source::listTables(m_connection, [this](const std::string& name, std::int64_t count) {
        m_controls->tableList->addItem(QString::fromStdString(name));
        if (m_tableScan) {
            m_tableScan->showTable(QString::fromStdString(name), count);
        }
    });
    m_controls->tableCountLabel->setText(QString::number(m_catalogue.count));
}

void MainWindow::fillAddressFields() {
    if (m_context.language != core::kGerman && m_context.language != core::kEnglish) {
        return;
    }
    for (const core::AddressField& field : core::kAddressFields) {
        m_controls->addressFieldList->addItem(fromUtf8(field.label(m_context.language)));
    }
}

// Emptied first, so that connecting again after a disconnect lists each entry once; the text that a
// loaded definition set stays.
void MainWindow::fillPreferredAddresses() {
    QComboBox* combo = m_controls->preferredAddressBox;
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
        c.tableCountLabel->setText(QStringLiteral("0"));
        m_connection.disconnect();
    }
    showStatus(false);
    for (QListWidget* list : {c.tableList, c.columnList, c.addressFieldList, c.linkList}) {
        list->clear();
    }
    c.statementBox->clear();
    c.archiveBox->clear();
    c.updateKeepOption->setChecked(true);
    c.preferredAddressBox->clear();
    appendKeepingText(c.preferredAddressBox, preferredAddresses());
    c.preferredAddressBox->setEditText(QStringLiteral("Fax"));
    m_state.disconnected();
    c.dataSourceBox->clear();
    // A typed name matches no entry and would outlive the entries, shown beside a disabled Connect.
    c.dataSourceBox->clearEditText();
    c.userNameBox->clear();
    c.passwordBox->clear();
    m_passwordFile.clear();
    m_keyOptions = KeyOptions{};
    m_menu->savePassword->setChecked(false);
    applyState();
}

bool MainWindow::chooseTable() {
    m_controls->columnList->clear();
    const std::string table = toStd(selectedText(m_controls->tableList));
    try {
        const auto columns = source::listColumns(m_connection, m_catalogue, table);
        requireTableOpens(table);
        for (const std::string& column : columns) {
            m_controls->columnList->addItem(QString::fromStdString(column));
        }
        return true;
    } catch (const core::Error& error) {
        reportError(error);
    }
    return false;
}

// A driver may describe a table from the schema it read when it connected (SQLite does): a table
// dropped since would still list its columns. Opening it for no rows asks the database itself.
void MainWindow::requireTableOpens(const std::string& table) {
    const source::RuleRow& row =
        source::identifyDbms(m_connection.dbmsName(), m_connection.dbmsVersion(), m_connection.dsn());
    if (table.empty() || row.columnRule == source::ColumnRule::DedazudCatalogue) {
        return; // nothing to open, or the columns came from the catalogue by the table's id
    }
    // Read, not only prepared: a driver may prepare from its old schema until a statement runs.
    const source::RecordSet none =
        m_connection.execute(source::columnStatement(row, table, m_connection.identifiers()) + " where 1=0");
}

void MainWindow::link() {
    const std::string entry = linking::makeLinkEntry(toStd(selectedText(m_controls->columnList)),
                                                     toStd(selectedText(m_controls->addressFieldList)));
    m_controls->linkList->addItem(QString::fromStdString(entry));
    m_state.linked();
    applyState();
}

void MainWindow::unlink() {
    QListWidget* linkList = m_controls->linkList;
    const auto selected = linkList->selectedItems();
    if (!selected.isEmpty()) {
        removeLink(selected.first());
    }
    m_state.unlinked(static_cast<std::size_t>(linkList->count()));
    applyState();
}

void MainWindow::combine() {
    QListWidget* linkList = m_controls->linkList;
    const auto selected = linkList->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const auto combined =
        linking::combineLinkEntry(toStd(selected.first()->text()), toStd(selectedText(m_controls->columnList)));
    if (!combined) {
        m_dialogs.show(this, {QMessageBox::Information,
                              windowTitle(),
                              uiText(core::TextKey::LinkTooManyColumns, m_context.language),
                              {}});
        return;
    }
    removeLink(selected.first());
    linkList->addItem(QString::fromStdString(*combined));
    m_state.combined();
    applyState();
}

// Qt would select the next line by itself, and the next Unlink would remove a link nobody chose.
void MainWindow::removeLink(QListWidgetItem* item) {
    QListWidget* linkList = m_controls->linkList;
    delete linkList->takeItem(linkList->row(item));
    linkList->clearSelection();
    linkList->setCurrentItem(nullptr);
}

void MainWindow::showSqlMenu(const QPoint& position) {
    // While the menu is open the box is disabled, so its own context menu cannot open.
    m_controls->statementBox->setEnabled(false);
    m_menu->sqlMenu->popup(m_controls->statementBox->mapToGlobal(position));
}

void MainWindow::appendToStatement(const QString& text) {
    m_controls->statementBox->setText(m_controls->statementBox->text() + text);
}

windowrules::ListSelection MainWindow::selection() const {
    return {!selectedText(m_controls->columnList).isEmpty(), !selectedText(m_controls->addressFieldList).isEmpty(),
            !selectedText(m_controls->linkList).isEmpty()};
}

void MainWindow::showStatus(bool connected) {
    QLabel* label = m_controls->connectionStatusLabel;
    const QString text = connected ? connectedText(m_context.language) : notConnectedText(m_context.language);
    if (!text.isEmpty()) {
        label->setText(text);
    }
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, connected ? kStatusGreen : kStatusRed);
    label->setPalette(palette);
}

void MainWindow::applyState() {
    for (std::size_t i = 0; i < windowrules::kControlCount; ++i) {
        const auto control = static_cast<windowrules::Control>(i);
        const std::string_view name = windowrules::controlName(control);
        if (auto* widget =
                centralWidget()->findChild<QWidget*>(QString::fromLatin1(name.data(), qsizetype(name.size())))) {
            widget->setEnabled(m_state.isEnabled(control));
        }
    }
    // A test run can start whenever a run can.
    m_menu->testRun->setEnabled(m_state.isEnabled(windowrules::Control::Command5));
    // The key dialog and the undo change the definition or its archive: never during a run, and only
    // for a definition being worked on.
    const bool editing = !m_state.startPanelShown() && !m_state.running();
    m_menu->keyOptions->setEnabled(editing);
    m_menu->undoLastRun->setEnabled(editing && m_canUndo);
    m_controls->startPanel->setVisible(m_state.startPanelShown());
    m_controls->startPanel->raise();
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
        refreshUndo();
    }
    const WindowMenu& m = *m_menu;
    for (QAction* action : {m.newDefinition, m.loadDefinition, m.saveDefinition, m.closeDefinition, m.writeLog,
                            m.language, m.categories}) {
        action->setEnabled(!running);
    }
    for (PictureBox* picture : {m_controls->newIcon, m_controls->loadIcon, m_controls->saveIcon}) {
        picture->setEnabled(!running);
    }
    applyState();
}

void MainWindow::reportError(const core::Error& error) {
    m_lastError = error;
    const core::ErrorMessage message = core::ReportError(error.number(), m_context.language);
    const QString detail = fromUtf8(core::detailText(error.detail(), m_context.language));
    QString text = QString::fromStdString(message.text);
    // "Unknown error" says nothing: the cause goes into the box itself, not only behind "Details".
    if (message.text == core::text(core::TextKey::ErrorUnknown, m_context.language) && !detail.isEmpty()) {
        text += QStringLiteral("\n\n") + detail;
    }
    m_dialogs.show(this, {QMessageBox::Critical, QString::fromStdString(message.caption), text, detail});
}

} // namespace korvex::ui
