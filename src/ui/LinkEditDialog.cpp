/*
 * Builds the modeless dialog that edits one link entry: a line edit preset with the entry, plus an
 * OK and a cancel button, with texts in the given language. OK runs accept, which hands the text
 * to the Replace callback and closes only when that returns true. The dialog deletes itself once
 * closed.
 */
#include "ui/LinkEditDialog.h"

#include "core/Texts.h"
#include "ui/Captions.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvex::ui {

LinkEditDialog::LinkEditDialog(const QString& entry, std::string_view language, Replace replace, QWidget* parent)
    : QDialog(parent), m_replace(std::move(replace)), m_text(new QLineEdit(entry, this)) {
    setObjectName(QStringLiteral("LinkEditDialog"));
    setWindowTitle(uiText(core::TextKey::LinkEditTitle, language));
    setAttribute(Qt::WA_DeleteOnClose);
    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setMinimumWidth(360);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(uiText(core::TextKey::CancelButton, language), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    connect(ok, &QPushButton::clicked, this, &LinkEditDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &LinkEditDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(uiText(core::TextKey::LinkEditLabel, language), this), 0, 0, 1, 2);
    layout->addWidget(m_text, 1, 0, 1, 2);
    layout->addWidget(ok, 2, 0);
    layout->addWidget(cancel, 2, 1);
}

void LinkEditDialog::accept() {
    // An empty text is refused silently: Replace is not called and the dialog stays open.
    if (m_text->text().isEmpty()) {
        return;
    }
    if (m_replace(m_text->text())) {
        QDialog::accept();
    }
}

} // namespace korvex::ui
