/*
 * Builds the modeless language dialog: a combo holding the two fixed languages, plus the stored
 * value when it is neither, with an OK and a cancel button. OK runs accept, which hands the
 * combo's text to the Apply callback and closes only when that returns true; cancel closes at
 * once.
 */
#include "ui/LanguageDialog.h"

#include "core/Texts.h"
#include "ui/Captions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace korvex::ui {

LanguageDialog::LanguageDialog(const std::string& storedLanguage, Apply apply, QWidget* parent)
    : QDialog(parent), m_apply(std::move(apply)), m_combo(new QComboBox(this)) {
    setObjectName(QStringLiteral("LanguageDialog"));
    setWindowTitle(QStringLiteral("Sprache"));
    // The dialog deletes itself once closed, so a pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    m_combo->setObjectName(QStringLiteral("Combo1"));
    m_combo->addItems({QStringLiteral("DEUTSCH"), QStringLiteral("ENGLISH")});
    // A hand-written value is shown as it stands, so that OK keeps it unless the user picks another.
    const QString stored = QString::fromStdString(storedLanguage);
    if (m_combo->findText(stored) < 0) {
        m_combo->addItem(stored);
    }
    m_combo->setCurrentText(stored);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setDefault(true);
    // Always German, whatever the language.
    auto* cancel = new QPushButton(uiText(core::TextKey::CancelButton, core::kGerman), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    connect(ok, &QPushButton::clicked, this, &LanguageDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &LanguageDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Sprache:"), this), 0, 0);
    layout->addWidget(m_combo, 0, 1);
    layout->addWidget(ok, 1, 0);
    layout->addWidget(cancel, 1, 1);
}

void LanguageDialog::accept() {
    // A false result leaves the dialog open with the same selection, ready for another choice.
    if (m_apply(m_combo->currentText().toStdString())) {
        QDialog::accept();
    }
}

} // namespace korvex::ui
