/*
 * Builds the dialog that edits a KeyOptions: an editable combo with a no-key entry followed by the
 * listed columns, the removal check box, and its percent limit. The constructor fills the widgets
 * from the given options, and chosen reads them back into a new KeyOptions. followKeyColumn runs
 * once at construction and again on each change of the combo text or the check box. It enables the
 * removal only when chosen yields a key column, and the limit only when removal is also checked.
 */
#include "ui/KeyOptionsDialog.h"

#include "core/Texts.h"
#include "ui/Captions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace korvex::ui {

KeyOptionsDialog::KeyOptionsDialog(const KeyOptions& current, const QStringList& columns, const std::string& language,
                                   QWidget* parent)
    : QDialog(parent), m_keyColumn(new QComboBox(this)), m_removeMissing(new QCheckBox(this)),
      m_removalLimit(new QSpinBox(this)) {
    setObjectName(QStringLiteral("KeyOptionsDialog"));
    setWindowTitle(uiText(core::TextKey::KeyOptionsTitle, language));

    m_keyColumn->setObjectName(QStringLiteral("KeyColumn"));
    m_keyColumn->setEditable(true);
    // The first entry's data is empty, so picking it gives no key column even though its caption
    // is not empty.
    m_keyColumn->addItem(uiText(core::TextKey::KeyColumnNone, language), QString());
    for (const QString& column : columns) {
        m_keyColumn->addItem(column, column);
    }
    const QString key = QString::fromStdString(current.keyColumn);
    // An empty key selects that first entry; otherwise findData searches the entries' data and
    // gives -1 for a column that is not listed.
    const int listed = key.isEmpty() ? 0 : m_keyColumn->findData(key);
    if (listed >= 0) {
        m_keyColumn->setCurrentIndex(listed);
    } else {
        m_keyColumn->setEditText(key); // a column of the statement the window does not list
    }

    m_removeMissing->setObjectName(QStringLiteral("RemoveMissing"));
    m_removeMissing->setText(uiText(core::TextKey::RemoveMissingOption, language));
    m_removeMissing->setChecked(current.removeMissing);

    m_removalLimit->setObjectName(QStringLiteral("RemovalLimit"));
    // The spin box clamps a stored value outside 0 to 100, so 150 is shown and returned as 100.
    m_removalLimit->setRange(0, 100);
    m_removalLimit->setSuffix(QStringLiteral(" %"));
    m_removalLimit->setValue(current.removalLimitPercent);

    auto* form = new QFormLayout;
    form->addRow(uiText(core::TextKey::KeyColumnLabel, language), m_keyColumn);
    form->addRow(m_removeMissing);
    form->addRow(uiText(core::TextKey::RemovalLimitLabel, language), m_removalLimit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(uiText(core::TextKey::CancelButton, language));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // currentTextChanged fires for each typed character too, so the enabling follows typing.
    connect(m_keyColumn, &QComboBox::currentTextChanged, this, &KeyOptionsDialog::followKeyColumn);
    connect(m_removeMissing, &QCheckBox::toggled, this, &KeyOptionsDialog::followKeyColumn);
    // Sets the first enabling here, since the signals only report later changes.
    followKeyColumn();
}

KeyOptions KeyOptionsDialog::chosen() const {
    KeyOptions options;
    const int index = m_keyColumn->currentIndex();
    // The entry's data when the text is still the entry's; else what was typed.
    if (index >= 0 && m_keyColumn->currentText() == m_keyColumn->itemText(index)) {
        options.keyColumn = m_keyColumn->itemData(index).toString().toStdString();
    } else {
        // Typed text is trimmed: " id " gives "id", and blanks alone give no key.
        options.keyColumn = m_keyColumn->currentText().trimmed().toStdString();
    }
    // Without a key column, removal is off even when the disabled box still shows a check.
    options.removeMissing = !options.keyColumn.empty() && m_removeMissing->isChecked();
    options.removalLimitPercent = m_removalLimit->value();
    return options;
}

void KeyOptionsDialog::followKeyColumn() {
    // Uses chosen's rule, so the no-key entry and blank typed text both disable the removal.
    const bool keyed = !chosen().keyColumn.empty();
    m_removeMissing->setEnabled(keyed);
    m_removalLimit->setEnabled(keyed && m_removeMissing->isChecked());
}

} // namespace korvex::ui
