/*
 * Shows the ODBC data sources and their drivers in a three-column list, and lets the user add,
 * edit, remove and test them. refresh reloads m_sources from the source module and rebuilds the
 * rows in the same order, so a row's index is its index in m_sources; selected and select rely on
 * that. Adding and editing open a DataSourceEditor that does not block, and its callback apply
 * writes the change, refreshes the list and reselects the source. Removing first asks through
 * Dialogs. The handlers catch the core::Error thrown by the source calls and show it through
 * reportError.
 */
#include "ui/DataSourceDialog.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/ReportError.h"
#include "core/Texts.h"
#include "encoding/CaseFold.h"
#include "source/Connection.h"
#include "ui/Captions.h"
#include "ui/DataSourceEditor.h"
#include "ui/Dialogs.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korvex::ui {

namespace {

// Indexes of the list's columns, in the order of the header labels set in the constructor.
enum Column { NameColumn, DriverColumn, ScopeColumn };

// Turns off auto-default, which a QPushButton in a QDialog otherwise has, so that Enter in the
// user or password field does not press whichever command button last had focus.
QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* created = new QPushButton(text, parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setAutoDefault(false);
    return created;
}

QLineEdit* lineEdit(const char* name, QWidget* parent) {
    auto* created = new QLineEdit(parent);
    created->setObjectName(QString::fromLatin1(name));
    return created;
}

// unixODBC connects every data-source name it does not know to the source called "Default": with
// one, a mistyped name would reach the wrong database instead of failing as unknown.
void refuseDefaultName(const std::string& name) {
    // The name is case-folded before the comparison, so "DEFAULT" and "Default" are refused as
    // well as "default". Only apply's add path calls this.
    if (encoding::foldCase(name) == "default") {
        throw core::Error(core::errors::InvalidProcedureCall,
                          "data source name \"" + name +
                              "\": the driver manager sends every unknown data-source name to the source of "
                              "this name, so a mistyped name would connect to it instead of being reported");
    }
}

} // namespace

// The buttons take their captions from m_texts. That works because m_texts is declared before them
// in the class and so is built first.
DataSourceDialog::DataSourceDialog(Dialogs& dialogs, const std::string& language, QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs), m_language(language), m_texts(dataSourceTexts(language)),
      m_list(new QTreeWidget(this)), m_userName(lineEdit("UserEdit", this)), m_password(lineEdit("PasswordEdit", this)),
      m_add(button(m_texts.add, "AddButton", this)), m_edit(button(m_texts.edit, "EditButton", this)),
      m_remove(button(m_texts.remove, "RemoveButton", this)), m_test(button(m_texts.test, "TestButton", this)) {
    setObjectName(QStringLiteral("DataSourceDialog"));
    setWindowTitle(m_texts.title);

    m_list->setObjectName(QStringLiteral("SourceList"));
    m_list->setHeaderLabels({m_texts.nameColumn, m_texts.driverColumn, m_texts.scopeColumn});
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    // Columns follow their widest entry, which is why refresh has to force a new layout after
    // refilling the list.
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_password->setEchoMode(QLineEdit::Password);
    auto* close = button(m_texts.close, "CloseButton", this);

    // A selection change enables or disables the commands. A double-click reaches editSource like
    // the Edit button does, so editSource makes its own check for read-only rows.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &DataSourceDialog::updateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &DataSourceDialog::editSource);
    connect(m_add, &QPushButton::clicked, this, &DataSourceDialog::addSource);
    connect(m_edit, &QPushButton::clicked, this, &DataSourceDialog::editSource);
    connect(m_remove, &QPushButton::clicked, this, &DataSourceDialog::removeSource);
    connect(m_test, &QPushButton::clicked, this, &DataSourceDialog::testSource);
    connect(close, &QPushButton::clicked, this, &DataSourceDialog::close);

    auto* commands = new QVBoxLayout;
    for (QPushButton* command : {m_add, m_edit, m_remove, m_test}) {
        commands->addWidget(command);
    }
    commands->addStretch(1);
    auto* layout = new QGridLayout(this);
    // The list spans columns 0 and 1 of the first row, with the commands beside it. The user and
    // password rows follow, and Close sits under the commands. Column 1 stretches so that the
    // fields grow with the window.
    layout->addWidget(m_list, 0, 0, 1, 2);
    layout->addLayout(commands, 0, 2);
    layout->addWidget(new QLabel(m_texts.userName, this), 1, 0);
    layout->addWidget(m_userName, 1, 1);
    layout->addWidget(new QLabel(m_texts.password, this), 2, 0);
    layout->addWidget(m_password, 2, 1);
    layout->addWidget(close, 3, 2);
    layout->setColumnStretch(1, 1);
    resize(640, 360);

    // The first fill runs last, once updateButtons has all the buttons it enables.
    refresh();
}

void DataSourceDialog::refresh() {
    // Taken before clear, which drops the selection along with the rows.
    const std::optional<source::ListedSource> before = selected();
    m_list->clear();
    try {
        m_sources = source::listSourcesWithDrivers();
    } catch (const core::Error& error) {
        // When listing fails the list stays empty rather than showing the rows of an earlier
        // listing.
        m_sources.clear();
        reportError(error);
    }
    for (const source::ListedSource& listed : m_sources) {
        // A user source always shows userScope. Any other source shows systemScope when it is
        // writable and readOnly when it is not.
        const QString scope = listed.scope == source::SourceScope::User ? m_texts.userScope
                              : listed.writable                         ? m_texts.systemScope
                                                                        : m_texts.readOnly;
        auto* item = new QTreeWidgetItem(
            m_list, {QString::fromStdString(listed.name), QString::fromStdString(listed.driver), scope});
        if (!listed.writable) {
            // Read-only rows get the disabled text colour in the name column, which matches the
            // Edit and Remove buttons they leave disabled.
            item->setForeground(NameColumn, palette().brush(QPalette::Disabled, QPalette::Text));
        }
    }
    if (before) {
        // Both name and scope are matched, as a user and a system source may share a name. If the
        // source is gone, nothing is selected.
        select(before->name, before->scope);
    }
    // With columns sized to their contents the view may keep painting the rows of before the refill
    // until something else makes it lay them out again.
    m_list->doItemsLayout();
    m_list->viewport()->update();
    updateButtons();
}

std::optional<source::ListedSource> DataSourceDialog::selected() const {
    const QList<QTreeWidgetItem*> items = m_list->selectedItems();
    if (items.isEmpty()) {
        return std::nullopt;
    }
    const int row = m_list->indexOfTopLevelItem(items.first());
    // A selected item whose row has no entry in m_sources counts as no selection.
    if (row < 0 || static_cast<std::size_t>(row) >= m_sources.size()) {
        return std::nullopt;
    }
    return m_sources[static_cast<std::size_t>(row)];
}

void DataSourceDialog::select(const std::string& name, source::SourceScope scope) {
    // Takes the first row that matches. In the default single-selection mode setCurrentItem also
    // selects the row, which fires itemSelectionChanged and so updateButtons.
    for (std::size_t row = 0; row < m_sources.size(); ++row) {
        if (m_sources[row].name == name && m_sources[row].scope == scope) {
            m_list->setCurrentItem(m_list->topLevelItem(static_cast<int>(row)));
            return;
        }
    }
}

void DataSourceDialog::updateButtons() {
    const std::optional<source::ListedSource> source = selected();
    // Edit and Remove need a writable file. Test only connects, so it works on read-only sources
    // too.
    const bool writable = source && source->writable;
    m_edit->setEnabled(writable);
    m_remove->setEnabled(writable);
    m_test->setEnabled(source.has_value());
}

void DataSourceDialog::addSource() {
    // New sources go to the user's file.
    openEditor(std::nullopt, source::SourceScope::User);
}

void DataSourceDialog::editSource() {
    const std::optional<source::ListedSource> source = selected();
    if (!source || !source->writable) {
        return;
    }
    try {
        // Reads the source anew from its file, so the editor starts from all its keys. The same
        // read becomes `existing`, against which apply computes the changes.
        openEditor(source::readDataSource(source->name, source->scope), source->scope);
    } catch (const core::Error& error) {
        reportError(error);
    }
}

void DataSourceDialog::openEditor(const std::optional<source::SourceDefinition>& existing, source::SourceScope scope) {
    std::vector<std::string> drivers;
    try {
        // Without the driver list the editor could offer no driver, so a failure shows the error
        // and opens nothing.
        drivers = source::installedDrivers();
    } catch (const core::Error& error) {
        reportError(error);
        return;
    }
    // The lambda keeps copies of `existing` and `scope`, which outlive this call while the
    // non-blocking editor stays open. The editor is a child of this dialog.
    auto* editor = new DataSourceEditor(
        m_texts, drivers, existing,
        [this, existing, scope](const source::SourceDefinition& edited) { return apply(existing, scope, edited); },
        this);
    // Not exec(): the window's event loop goes on, and nothing waits on a modal loop of its own.
    editor->open();
}

bool DataSourceDialog::apply(const std::optional<source::SourceDefinition>& existing, source::SourceScope scope,
                             const source::SourceDefinition& edited) {
    try {
        if (existing) {
            // The editor keeps the name of an existing source read-only, so existing->name still
            // names the source being changed. Only the differences are written.
            source::editDataSource(existing->name, scope, source::changesBetween(*existing, edited));
        } else {
            // The name check applies only to new sources, as an existing source's name cannot
            // change in the editor. New sources always go to the user's file.
            refuseDefaultName(edited.name);
            source::addUserDataSource(edited);
        }
    } catch (const core::Error& error) {
        reportError(error);
        // Returning false keeps the editor open with what the user typed.
        return false;
    }
    // refresh restores the old selection; select then moves it to the source just written, in the
    // scope it was written to.
    refresh();
    select(edited.name, scope);
    return true;
}

void DataSourceDialog::removeSource() {
    const std::optional<source::ListedSource> source = selected();
    if (!source || !source->writable) {
        return;
    }
    const QMessageBox::StandardButton answer = m_dialogs.show(
        this,
        {QMessageBox::Question, m_texts.title, m_texts.confirmRemove.arg(QString::fromStdString(source->name)), {}},
        QMessageBox::Yes | QMessageBox::No);
    // Any answer other than Yes keeps the source. That includes the NoButton that Dialogs returns
    // in answer-only mode.
    if (answer != QMessageBox::Yes) {
        return;
    }
    try {
        source::removeDataSource(source->name, source->scope);
    } catch (const core::Error& error) {
        reportError(error);
    }
    // The list is refreshed even after a failed removal, so it shows what the files now hold.
    refresh();
}

void DataSourceDialog::testSource() {
    const std::optional<source::ListedSource> source = selected();
    if (!source) {
        return;
    }
    try {
        source::Connection connection;
        // The user and password come from the dialog's fields and are used only for this
        // connection. They are not written into the data source.
        connection.connect(source->name, m_userName->text().toStdString(), m_password->text().toStdString());
        m_dialogs.show(this, {QMessageBox::Information,
                              m_texts.title,
                              m_texts.testSucceeded.arg(QString::fromStdString(source->name),
                                                        QString::fromStdString(connection.dbmsName()),
                                                        QString::fromStdString(connection.dbmsVersion())),
                              {}});
    } catch (const core::Error& error) {
        reportError(error);
    }
}

void DataSourceDialog::reportError(const core::Error& error) {
    // Both the caption and the main text come from the error table for the error's number, in the
    // dialog's language.
    const core::ErrorMessage message = core::ReportError(error.number(), m_language);
    const QString detail = fromUtf8(core::detailText(error.detail(), m_language));
    // The error table's text alone says little here: the words of the driver or the check say what.
    m_dialogs.show(this, {QMessageBox::Critical, QString::fromStdString(message.caption),
                          QString::fromStdString(message.text) + QStringLiteral("\n\n") + detail, detail});
}

} // namespace korvex::ui
