/*
 * Edits one data source in a dialog with a name field, a driver combo, a two-column key table, and
 * an editable key combo with add and remove buttons. For an existing source the fields start from
 * its definition as read, and the name is locked. OK does not close the dialog by itself: accept
 * hands definition() to the Apply callback and closes only when that returns true, so a refused
 * entry stays open for correction. The dialog deletes itself when it closes.
 */
#include "ui/DataSourceEditor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace korvex::ui {

namespace {

// A cell that never got an item reads as empty. Blanks around the text are dropped, so a key typed
// as " Port " matches "Port".
QString cellText(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* created = new QPushButton(text, parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setAutoDefault(false);
    return created;
}

} // namespace

// Built once, on the first call, and shared by every editor.
const QStringList& DataSourceEditor::commonKeys() {
    static const QStringList keys = {
        QStringLiteral("Database"), QStringLiteral("Servername"),      QStringLiteral("Port"),
        QStringLiteral("StepAPI"),  QStringLiteral("UseDeclareFetch"), QStringLiteral("Fetch")};
    return keys;
}

DataSourceEditor::DataSourceEditor(const DataSourceTexts& texts, const std::vector<std::string>& drivers,
                                   const std::optional<source::SourceDefinition>& existing, Apply apply,
                                   QWidget* parent)
    : QDialog(parent), m_apply(std::move(apply)), m_name(new QLineEdit(this)), m_driver(new QComboBox(this)),
      m_keys(new QTableWidget(0, 2, this)), m_keyChoice(new QComboBox(this)) {
    setObjectName(QStringLiteral("DataSourceEditor"));
    // The editor is opened without exec and owned by its parent dialog. Deleting it on close keeps
    // repeated edits from piling up hidden editors.
    setAttribute(Qt::WA_DeleteOnClose);

    m_name->setObjectName(QStringLiteral("NameEdit"));
    m_driver->setObjectName(QStringLiteral("DriverCombo"));
    for (const std::string& driver : drivers) {
        m_driver->addItem(QString::fromStdString(driver));
    }
    m_keys->setObjectName(QStringLiteral("KeyTable"));
    m_keys->setHorizontalHeaderLabels({texts.keyColumn, texts.valueColumn});
    m_keys->horizontalHeader()->setStretchLastSection(true);
    // Keys such as UseDeclareFetch are longer than a default column.
    m_keys->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_keys->verticalHeader()->hide();
    m_keys->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_keys->setSelectionMode(QAbstractItemView::SingleSelection);
    m_keyChoice->setObjectName(QStringLiteral("KeyCombo"));
    m_keyChoice->setEditable(true); // any other key of the driver may be typed
    m_keyChoice->addItems(commonKeys());

    if (existing) {
        setWindowTitle(texts.editTitle.arg(QString::fromStdString(existing->name)));
        m_name->setText(QString::fromStdString(existing->name));
        m_name->setReadOnly(true); // a new name is a new data source
        const QString driver = QString::fromStdString(existing->driver);
        // findText returns -1 when the driver is not among the installed ones.
        if (m_driver->findText(driver) < 0) {
            m_driver->addItem(driver); // not installed (any more): kept, so that OK does not swap it
        }
        m_driver->setCurrentText(driver);
        for (const auto& [key, value] : existing->keys) {
            appendRow(QString::fromStdString(key), QString::fromStdString(value));
        }
    } else {
        setWindowTitle(texts.addTitle);
    }

    auto* addKeyButton = button(texts.addKey, "AddKeyButton", this);
    auto* removeKeyButton = button(texts.removeKey, "RemoveKeyButton", this);
    auto* ok = button(texts.ok, "OkButton", this);
    auto* cancel = button(texts.cancel, "CancelButton", this);
    connect(addKeyButton, &QPushButton::clicked, this, &DataSourceEditor::addKey);
    // With no current row, currentRow is -1 and nothing is removed.
    connect(removeKeyButton, &QPushButton::clicked, this, [this] {
        if (m_keys->currentRow() >= 0) {
            m_keys->removeRow(m_keys->currentRow());
        }
    });
    connect(ok, &QPushButton::clicked, this, &DataSourceEditor::accept);
    connect(cancel, &QPushButton::clicked, this, &DataSourceEditor::reject);

    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(m_keyChoice, 1);
    keyRow->addWidget(addKeyButton);
    keyRow->addWidget(removeKeyButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(texts.nameLabel, this), 0, 0);
    layout->addWidget(m_name, 0, 1);
    layout->addWidget(new QLabel(texts.driverLabel, this), 1, 0);
    layout->addWidget(m_driver, 1, 1);
    layout->addWidget(new QLabel(texts.keysLabel, this), 2, 0, Qt::AlignTop);
    layout->addWidget(m_keys, 2, 1);
    layout->addLayout(keyRow, 3, 1);
    layout->addLayout(buttons, 4, 0, 1, 2);
    resize(520, 400);
}

source::SourceDefinition DataSourceEditor::definition() const {
    // Rows are read top to bottom. A row whose key is empty after trimming is skipped, while an
    // empty value is kept. For example, " Port " / " 5432 " gives ("Port", "5432"), and "" / "x"
    // gives nothing.
    source::SourceDefinition held{m_name->text().trimmed().toStdString(), m_driver->currentText().toStdString(), {}};
    for (int row = 0; row < m_keys->rowCount(); ++row) {
        const QString key = cellText(m_keys, row, 0);
        if (!key.isEmpty()) {
            held.keys.emplace_back(key.toStdString(), cellText(m_keys, row, 1).toStdString());
        }
    }
    return held;
}

void DataSourceEditor::accept() {
    // On failure the callback has already shown why, so the dialog stays open with what the user
    // typed.
    if (m_apply(definition())) {
        QDialog::accept();
    }
}

void DataSourceEditor::addKey() {
    const QString key = m_keyChoice->currentText().trimmed();
    if (key.isEmpty()) {
        return;
    }
    // Keys are compared without regard to case, so typing "port" while "Port" exists moves to the
    // existing row instead of adding a second one.
    int row = rowOfKey(key);
    if (row < 0) {
        appendRow(key, {});
        row = m_keys->rowCount() - 1;
    }
    // Straight on to the value, which is what the user wants to type next.
    m_keys->setCurrentCell(row, 1);
    m_keys->setFocus();
    m_keys->editItem(m_keys->item(row, 1));
}

// Both cells get an item, so cellText reads them and editItem in addKey has an item to edit.
void DataSourceEditor::appendRow(const QString& key, const QString& value) {
    const int row = m_keys->rowCount();
    m_keys->insertRow(row);
    m_keys->setItem(row, 0, new QTableWidgetItem(key));
    m_keys->setItem(row, 1, new QTableWidgetItem(value));
}

// Returns the first row whose key matches without regard to case, or -1 when there is none.
int DataSourceEditor::rowOfKey(const QString& key) const {
    for (int row = 0; row < m_keys->rowCount(); ++row) {
        if (cellText(m_keys, row, 0).compare(key, Qt::CaseInsensitive) == 0) {
            return row;
        }
    }
    return -1;
}

} // namespace korvex::ui
