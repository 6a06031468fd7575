/*
 * Edits the category rules, one row per category name, on top of a windowrules model in m_rows
 * that holds each row's values and decides which of its widgets are shown. Each widget signal
 * passes the user's change to the model and then redraws that row from it through showRow().
 * Redrawing blocks signals or sets text only when it differs, so it does not feed back into the
 * model. "All" and "None" change every row and redraw them all. OK hands the model's rules to
 * m_store.
 */
#include "ui/CategoryRulesDialog.h"

#include "core/Error.h"
#include "core/Texts.h"
#include "ui/Captions.h"
#include "ui/Layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace korvex::ui {

namespace {

// Rows stand 300 twips apart.
constexpr int kRowHeight = toPixels(300);

// NoInsert keeps typed text out of the item list; index -1 starts the box empty; the height is one
// pixel under the row height.
QComboBox* editableCombo(const char* name, const QStringList& entries, int width, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(entries);
    combo->setCurrentIndex(-1);
    combo->setFixedSize(width, kRowHeight - 1);
    return combo;
}

// Only a changed text is set: setting it again would move the caret of a box being typed in.
void setText(QComboBox* combo, const std::string& text) {
    const QString shown = fromUtf8(text);
    // Comparing first avoids resetting the text, and the caret, in the box the user is typing in.
    if (combo->currentText() != shown) {
        // The blocker stops editTextChanged, which for Combo3 would feed the redrawn text back
        // into setTruth.
        const QSignalBlocker blocker(combo);
        combo->setEditText(shown);
    }
}

} // namespace

CategoryRulesDialog::CategoryRulesDialog(const std::vector<std::string>& names, const std::vector<std::string>& columns,
                                         const definition::CategoryRules& rules, const std::string& language,
                                         Store store, const ReportError& report, QWidget* parent)
    : QDialog(parent), m_rows(static_cast<int>(names.size())), m_store(std::move(store)) {
    setObjectName(QStringLiteral("CategoryRulesDialog"));
    setWindowTitle(uiText(core::TextKey::CategoryRulesTitle, language));
    setAttribute(Qt::WA_DeleteOnClose);

    QStringList columnEntries;
    for (const std::string& column : columns) {
        columnEntries.append(fromUtf8(column));
    }
    // rowsArea has no parent here; the scroll area takes ownership through setWidget.
    auto* rowsArea = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rowsArea);
    rowsLayout->setSpacing(0);
    rowsLayout->setContentsMargins(4, 4, 4, 4);
    for (std::size_t k = 0; k < names.size(); ++k) {
        // The row's widgets are stored before connectRow, which reads them back from m_widgets by
        // index.
        m_widgets.push_back(makeRow(static_cast<int>(k), fromUtf8(names[k]), columnEntries, rowsArea));
        rowsLayout->addWidget(m_widgets.back().row);
        connectRow(static_cast<int>(k));
    }
    rowsLayout->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("rows"));
    scroll->setWidget(rowsArea);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    auto* buttons = new QHBoxLayout;
    const struct {
        const char* name;
        QString caption;
    } captions[] = {
        {"Command1", QStringLiteral("OK")},
        {"Command2", uiText(core::TextKey::CancelButton, language)},
        {"Command3", uiText(core::TextKey::CategoryRulesAll, language)},
        {"Command4", uiText(core::TextKey::CategoryRulesNone, language)},
    };
    std::vector<QPushButton*> pushButtons;
    for (const auto& caption : captions) {
        auto* button = new QPushButton(caption.caption, this);
        button->setObjectName(QString::fromLatin1(caption.name));
        buttons->addWidget(button);
        pushButtons.push_back(button);
    }
    // The indexes follow the captions array: OK, Cancel, All, None.
    connect(pushButtons[0], &QPushButton::clicked, this, &CategoryRulesDialog::accept);
    connect(pushButtons[1], &QPushButton::clicked, this, &CategoryRulesDialog::reject);
    connect(pushButtons[2], &QPushButton::clicked, this, [this] {
        m_rows.all();
        showRows();
    });
    connect(pushButtons[3], &QPushButton::clicked, this, [this] {
        m_rows.none();
        showRows();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addLayout(buttons);
    // As tall as the rows need, but never taller than the screen: then the rows scroll.
    const int wanted = kRowHeight * static_cast<int>(names.size()) + 80;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen no limit applies and the wanted height is used.
    const int available = screen != nullptr ? screen->availableGeometry().height() - 80 : wanted;
    resize(rowsArea->sizeHint().width() + 24, std::min(wanted, available));

    try {
        // If restoring the saved rules throws, the rows are drawn from whatever the model holds
        // before the error is reported, so the dialog behind the report is already filled.
        m_rows.restore(rules);
    } catch (const core::Error& error) {
        showRows();
        report(error);
    }
    showRows();
}

CategoryRulesDialog::RowWidgets CategoryRulesDialog::makeRow(int k, const QString& name, const QStringList& columns,
                                                             QWidget* parent) {
    RowWidgets w{};
    w.row = new QWidget(parent);
    w.row->setObjectName(QStringLiteral("row%1").arg(k));
    w.row->setFixedHeight(kRowHeight);
    auto* layout = new QHBoxLayout(w.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    w.check1 = new QCheckBox(name, w.row);
    w.check1->setObjectName(QStringLiteral("Check1"));
    w.check1->setFixedWidth(180);
    // Combo1 lists the given columns, while Combo2 and Combo3 offer fixed entries; all three also
    // accept typed text.
    w.combo1 = editableCombo("Combo1", columns, 160, w.row);
    w.combo2 = editableCombo("Combo2", {QStringLiteral("String"), QStringLiteral("Integer"), QStringLiteral("Boolean")},
                             90, w.row);
    w.text1 = new QLineEdit(w.row);
    w.text1->setObjectName(QStringLiteral("Text1"));
    w.text1->setFixedSize(160, kRowHeight - 1);
    w.combo3 = editableCombo(
        "Combo3", {QStringLiteral("True"), QStringLiteral("False"), QStringLiteral("Wahr"), QStringLiteral("Falsch")},
        160, w.row);
    w.check2 = new QCheckBox(QStringLiteral("Teilstringsuche"), w.row);
    w.check2->setObjectName(QStringLiteral("Check2"));
    layout->addWidget(w.check1);
    layout->addWidget(w.combo1);
    layout->addWidget(w.combo2);
    // The value box and the truth-value box take the same place; one of them at most is shown.
    auto* valuePlace = new QWidget(w.row);
    valuePlace->setFixedSize(160, kRowHeight - 1);
    auto* valueLayout = new QHBoxLayout(valuePlace);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    w.text1->setParent(valuePlace);
    w.combo3->setParent(valuePlace);
    valueLayout->addWidget(w.text1);
    valueLayout->addWidget(w.combo3);
    layout->addWidget(valuePlace);
    layout->addWidget(w.check2);
    layout->addStretch();
    return w;
}

void CategoryRulesDialog::connectRow(int k) {
    const RowWidgets& w = m_widgets[static_cast<std::size_t>(k)];
    // Wraps a model change so that row k is redrawn after every change, forwarding the signal's
    // arguments unchanged.
    const auto then = [this, k](auto change) {
        return [this, k, change](auto&&... arguments) {
            change(arguments...);
            showRow(k);
        };
    };
    connect(w.check1, &QCheckBox::toggled, this, then([this, k](bool on) { m_rows.setActive(k, on); }));
    // textEdited fires only on the user's typing, not on setEditText, so typing goes to typeColumn
    // and a picked entry to chooseColumn.
    connect(w.combo1->lineEdit(), &QLineEdit::textEdited, this,
            then([this, k](const QString& text) { m_rows.typeColumn(k, text.toStdString()); }));
    connect(w.combo1, &QComboBox::textActivated, this,
            then([this, k](const QString& text) { m_rows.chooseColumn(k, text.toStdString()); }));
    connect(w.combo2->lineEdit(), &QLineEdit::textEdited, this,
            then([this, k](const QString& text) { m_rows.typeType(k, text.toStdString()); }));
    connect(w.combo2, &QComboBox::textActivated, this,
            then([this, k](const QString& text) { m_rows.chooseType(k, text.toStdString()); }));
    connect(w.text1, &QLineEdit::textEdited, this,
            then([this, k](const QString& text) { m_rows.setValue(k, text.toStdString()); }));
    // Unlike the other boxes, Combo3 uses editTextChanged, which fires for typing, picking and
    // programmatic changes alike, which is why setText blocks its signals.
    connect(w.combo3, &QComboBox::editTextChanged, this,
            then([this, k](const QString& text) { m_rows.setTruth(k, text.toStdString()); }));
    connect(w.check2, &QCheckBox::toggled, this, then([this, k](bool on) { m_rows.setPartString(k, on); }));
}

void CategoryRulesDialog::showRow(int k) {
    const windowrules::CategoryRuleRow& row = m_rows.row(k);
    const RowWidgets& w = m_widgets[static_cast<std::size_t>(k)];
    {
        // The blocker keeps the redraw from emitting toggled and calling setActive again.
        const QSignalBlocker blocker(w.check1);
        w.check1->setChecked(row.active);
    }
    setText(w.combo1, row.column);
    setText(w.combo2, row.type);
    setText(w.combo3, row.truth);
    // Text1 is compared as UTF-8 bytes; an unchanged value is left alone so the caret does not
    // move.
    if (w.text1->text().toStdString() != row.value) {
        w.text1->setText(fromUtf8(row.value));
    }
    {
        const QSignalBlocker blocker(w.check2);
        w.check2->setChecked(row.partString);
    }
    // Which widgets appear is decided by the model for each row, for example hiding the value box
    // when the truth box is shown.
    w.combo1->setVisible(row.columnShown);
    w.combo2->setVisible(row.typeShown);
    w.text1->setVisible(row.valueShown);
    w.combo3->setVisible(row.truthShown);
    w.check2->setVisible(row.partStringShown);
}

void CategoryRulesDialog::showRows() {
    for (int k = 0; k < m_rows.count(); ++k) {
        showRow(k);
    }
}

void CategoryRulesDialog::accept() {
    // The rules are handed over before the dialog closes and, with WA_DeleteOnClose, is deleted.
    m_store(m_rows.rules());
    QDialog::accept();
}

} // namespace korvex::ui
