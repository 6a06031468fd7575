/*
 * Edits the 32 category names of a catalogue file in a dialog with two columns of 16 boxes. The
 * constructor reads the catalogue into the boxes. If reading fails, the error is reported and the
 * boxes stay empty. A shared validator lets only names fit for the catalogue be typed. OK writes
 * every box back and closes only if writing succeeds.
 */
#include "ui/CategoryEditor.h"

#include "categories/CategoryCatalogue.h"
#include "core/Error.h"
#include "core/Texts.h"
#include "encoding/Windows1252.h"
#include "ui/Captions.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace korvex::ui {

namespace {

// Lets a box take only what the catalogue can hold: characters of Windows-1252, at most 126 bytes.
// The user sees at once why a character does not appear, instead of a refusal at OK.
class CatalogueNameValidator : public QValidator {
public:
    using QValidator::QValidator;

    // Each edit is converted in full: a character outside Windows-1252 throws and is refused, and
    // a name longer than kNameWidth bytes after conversion is refused, so the box keeps its
    // previous text.
    State validate(QString& input, int& /*position*/) const override {
        try {
            const std::string bytes = encoding::utf8ToCp1252(input.toStdString());
            return bytes.size() <= categories::kNameWidth ? Acceptable : Invalid;
        } catch (const core::Error&) {
            return Invalid;
        }
    }
};

} // namespace

CategoryEditor::CategoryEditor(std::filesystem::path catalogue, const std::string& language, ReportError report,
                               QWidget* parent)
    : QDialog(parent), m_catalogue(std::move(catalogue)), m_report(std::move(report)) {
    setObjectName(QStringLiteral("CategoryEditor"));
    setWindowTitle(uiText(core::TextKey::CategoryEditorTitle, language));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QGridLayout(this);
    // One validator object serves all 32 boxes; it is parented to the dialog, which deletes it.
    auto* validator = new CatalogueNameValidator(this);
    for (std::size_t k = 0; k < m_boxes.size(); ++k) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Text%1").arg(k + 1));
        box->setValidator(validator);
        box->setMinimumWidth(220);
        // Boxes 0 to 15 fill column 0 and boxes 16 to 31 column 1; box 20, for example, lands at
        // row 4, column 1.
        const int column = k < 16 ? 0 : 1;
        layout->addWidget(box, static_cast<int>(k % 16), column);
        m_boxes[k] = box;
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    auto* cancel = new QPushButton(uiText(core::TextKey::CancelButton, language), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    connect(ok, &QPushButton::clicked, this, &CategoryEditor::accept);
    connect(cancel, &QPushButton::clicked, this, &CategoryEditor::reject);
    layout->addWidget(ok, 16, 0);
    layout->addWidget(cancel, 16, 1);

    // If reading fails, the dialog still opens with empty boxes after the report, so OK would
    // write empty names.
    try {
        const categories::CategoryCatalogue read = categories::readCategoryCatalogue(m_catalogue);
        for (std::size_t k = 0; k < m_boxes.size(); ++k) {
            m_boxes[k]->setText(fromUtf8(read.names[k]));
        }
    } catch (const core::Error& error) {
        m_report(error);
    }
}

void CategoryEditor::accept() {
    categories::CategoryNames names;
    for (std::size_t k = 0; k < m_boxes.size(); ++k) {
        // The names are passed on as UTF-8; conversion for the catalogue is left to
        // writeCategoryCatalogue.
        names[k] = m_boxes[k]->text().toStdString();
    }
    try {
        categories::writeCategoryCatalogue(m_catalogue, names);
    } catch (const core::Error& error) {
        m_report(error);
        return;
    }
    QDialog::accept();
}

} // namespace korvex::ui
