/*
 * Previews what a transfer would read, asking the main window through the Window callbacks at the
 * moment of need instead of holding a connection. load runs the effective statement and the SQL
 * button runs rerunStatement; both go through run, which hands a fresh RecordSet to the
 * RecordTableModel that the grid reads block by block. OK passes the edited text back to the
 * window. Errors from the dialog and from the model go to the window's reportError.
 */
#include "ui/PreviewDialog.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/Texts.h"
#include "source/Connection.h"
#include "source/RecordSet.h"
#include "source/Statement.h"
#include "ui/Captions.h"
#include "ui/RecordTableModel.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace korvex::ui {

// Members are built in declaration order, so m_window exists before the model, and the model's
// lambda reads it only when an error happens.
PreviewDialog::PreviewDialog(const QString& statement, const std::string& language, Window window, QWidget* parent)
    : QDialog(parent), m_window(std::move(window)), m_text(new QLineEdit(statement, this)),
      m_grid(new QTableView(this)),
      m_model(new RecordTableModel([this](const core::Error& error) { m_window.reportError(error); }, this)) {
    setObjectName(QStringLiteral("PreviewDialog"));
    setWindowTitle(uiText(core::TextKey::PreviewTitle, language));
    // The dialog deletes itself with its model and record set when closed.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(720, 420);

    auto* label = new QLabel(QStringLiteral("SQL Statement"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_text->setObjectName(QStringLiteral("Text1"));
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    m_grid->setModel(m_model);
    // Row height is the font's line height plus 4 pixels, so a 16-pixel font gives 20-pixel rows.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Key presses on the grid pass through eventFilter first, which lets Ctrl+End read the
    // remaining rows before the view moves.
    m_grid->installEventFilter(this);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    auto* cancel = new QPushButton(uiText(core::TextKey::PreviewCancelButton, language), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    auto* sql = new QPushButton(QStringLiteral("SQL"), this);
    sql->setObjectName(QStringLiteral("Command3"));
    connect(ok, &QPushButton::clicked, this, [this] {
        // The text as typed goes back to the window, not the effective statement that was run.
        m_window.takeStatement(m_text->text());
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &PreviewDialog::reject);
    connect(sql, &QPushButton::clicked, this, &PreviewDialog::rerun);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0, 1, 3);
    layout->addWidget(m_text, 1, 0, 1, 3);
    layout->addWidget(m_grid, 2, 0, 1, 3);
    layout->addWidget(ok, 3, 0);
    layout->addWidget(cancel, 3, 1);
    layout->addWidget(sql, 3, 2);
}

// Without a connection nothing happens here, whereas rerun reports the lost connection.
void PreviewDialog::load() {
    source::Connection* connection = m_window.connection();
    if (connection == nullptr) {
        return;
    }
    try {
        // Only this path passes quoteTableName; rerun builds its statement from the text, the
        // table and the identifiers alone.
        run(source::effectiveStatement(m_text->text().toStdString(), m_window.selectedTable(),
                                       m_window.quoteTableName(), connection->identifiers()));
    } catch (const core::Error& error) {
        m_window.reportError(error);
    }
}

void PreviewDialog::rerun() {
    source::Connection* connection = m_window.connection();
    if (connection == nullptr) {
        m_window.reportError(core::Error(core::errors::ConnectionLost, "the data source is not connected"));
        return;
    }
    try {
        run(source::rerunStatement(m_text->text().toStdString(), m_window.selectedTable(), connection->identifiers()));
    } catch (const core::Error& error) {
        m_window.reportError(error);
    }
}

void PreviewDialog::run(const std::string& statement) {
    // Emptying the model first drops the previous record set before the new statement executes, so
    // a failing execute leaves an empty grid rather than old rows.
    m_model->show(nullptr);
    // Callers check the connection for null just before calling run.
    auto records = std::make_unique<source::RecordSet>(m_window.connection()->execute(statement));
    // The main window's column list is updated before the rows appear.
    m_window.showColumns(records->columnNames());
    m_model->show(std::move(records));
}

// Ctrl+End goes to the last row of the result, not of the rows read so far: the rest is read first,
// under the busy cursor, as Qt's own views do for their models.
bool PreviewDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_End && key->modifiers().testFlag(Qt::ControlModifier) && m_model->canFetchMore({})) {
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
            // Each fetchMore reads up to kBlockRows rows; a read error marks the end, so the loop
            // stops.
            while (m_model->canFetchMore({})) {
                m_model->fetchMore({});
            }
            QGuiApplication::restoreOverrideCursor();
        }
    }
    // The event is passed on, so the view still handles Ctrl+End, now over all rows.
    return QDialog::eventFilter(watched, event);
}

void PreviewDialog::release() {
    m_model->release();
}

} // namespace korvex::ui
