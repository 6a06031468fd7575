#include "ui/MainWindow.h"

#include "core/AddressField.h"
#include "core/Definition.h"
#include "core/Error.h"
#include "core/ReportError.h"
#include "core/Texts.h"
#include "linking/LinkEntry.h"
#include "source/ColumnCatalogue.h"
#include "source/DataSources.h"
#include "ui/Captions.h"
#include "ui/Dialogs.h"
#include "ui/Layout.h"
#include "ui/PictureBox.h"
#include "ui/WindowControls.h"
#include "ui/WindowMenu.h"

#include <QAction>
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

MainWindow::MainWindow(std::string language, QWidget* parent)
    : QMainWindow(parent), m_language(std::move(language)) {
    setWindowTitle(QStringLiteral("Korvex 1.07"));
    setFont(captionFont());
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    m_controls = std::make_unique<WindowControls>(*client);
    m_menu = std::make_unique<WindowMenu>(*this);

    applyCaptions(*this, m_language, CaptionForms::AtStart);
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
    connect(m_menu->mnudefload, &QAction::triggered, this, &MainWindow::showLaterVersion);
    connect(m_menu->mnudefsave, &QAction::triggered, this, &MainWindow::showLaterVersion);
    connect(m_menu->mbuschl, &QAction::triggered, this, &MainWindow::disconnectSource);
    connect(m_menu->mnuende, &QAction::triggered, this, &QWidget::close);
    connect(m_controls->picture5, &PictureBox::clicked, m_menu->mnudefnew, &QAction::trigger);
    connect(m_controls->picture3, &PictureBox::clicked, m_menu->mnudefload, &QAction::trigger);
    connect(m_controls->picture4, &PictureBox::clicked, m_menu->mnudefsave, &QAction::trigger);
}

void MainWindow::connectOptionsMenu() {
    for (QAction* later : {m_menu->mnucategories, m_menu->mnuodbc, m_menu->mnulanguage, m_menu->mnusysteminfo}) {
        connect(later, &QAction::triggered, this, &MainWindow::showLaterVersion);
    }
    for (PictureBox* logo : {m_controls->picture1, m_controls->picture2}) {
        connect(logo, &PictureBox::clicked, this, &MainWindow::showLaterVersion);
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
    for (QPushButton* later : {c.command5, c.command10, c.command11, c.command13}) {
        connect(later, &QPushButton::clicked, this, &MainWindow::showLaterVersion);
    }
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

void MainWindow::chooseDataSource() {
    m_state.chooseDataSource(toStd(m_controls->combo2->currentText()));
    applyState();
}

void MainWindow::connectSource() {
    try {
        m_connection.Connect(toStd(m_controls->combo2->currentText()), toStd(m_controls->text2->text()),
                             toStd(m_controls->text3->text()));
        showStatus(true);
        m_state.connectionOpened();
        applyState();
        listTables();
        fillAddressFields();
        fillPreferredAddresses();
        m_state.connectCompleted();
    } catch (const core::Error& error) {
        reportError(error);
    }
    applyState();
}

void MainWindow::listTables() {
    m_catalogue = source::ListTables(m_connection, [this](const std::string& name, std::int64_t) {
        m_controls->list1->addItem(QString::fromStdString(name));
    });
    m_controls->label21->setText(QString::number(m_catalogue.count));
}

void MainWindow::fillAddressFields() {
    if (m_language != core::kGerman && m_language != core::kEnglish) {
        return;
    }
    for (const core::AddressField& field : core::kAddressFields) {
        m_controls->list3->addItem(fromUtf8(m_language == core::kEnglish ? field.english : field.german));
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
        const bool english = m_language == core::kEnglish;
        Dialogs::show(this, {QMessageBox::Information, windowTitle(),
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
    const QString text = connected ? connectedText(m_language) : notConnectedText(m_language);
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

void MainWindow::showLaterVersion() {
    Dialogs::show(this, {QMessageBox::Information, windowTitle(), laterVersionText(m_language), {}});
}

void MainWindow::reportError(const core::Error& error) {
    const core::ErrorMessage message = core::ReportError(error.number(), m_language);
    Dialogs::show(this, {QMessageBox::Critical, QString::fromStdString(message.caption),
                         QString::fromStdString(message.text), QString::fromStdString(error.detail())});
}

} // namespace korvex::ui
