/*
 * Lets the user type a server address, ask the server through the Server callbacks which address
 * books it offers, and pick one for the archive box. search() calls browse, turns the places into
 * rows and lists them. showRows() keeps m_rows and the list widget index for index, so a list row
 * maps straight to its URL. enableButtons() allows searching only with a non-blank address and OK
 * only with a selection. accept() passes the chosen URL to take and then closes.
 */
#include "ui/AddressBookDialog.h"

#include "core/Texts.h"
#include "ui/BusyCursor.h"
#include "ui/Captions.h"
#include "ui/WidgetText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace korvex::ui {

AddressBookDialog::AddressBookDialog(const std::string& language, Server server, QWidget* parent)
    : QDialog(parent), m_server(std::move(server)), m_language(language), m_address(new QLineEdit(this)),
      m_search(new QPushButton(uiText(core::TextKey::AddressBookSearch, language), this)),
      m_books(new QListWidget(this)), m_status(new QLabel(this)), m_ok(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("AddressBookDialog"));
    setWindowTitle(uiText(core::TextKey::AddressBookTitle, language));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 360);

    m_address->setObjectName(QStringLiteral("ServerAddress"));
    m_address->setPlaceholderText(QStringLiteral("https://dav.example.org/"));
    // The starting address comes from the archive box's current content together with the browses
    // test.
    m_address->setText(
        QString::fromStdString(windowrules::startAddress(toStd(m_server.archiveBox()), m_server.browses)));
    m_search->setObjectName(QStringLiteral("SearchButton"));
    // Enter in the address searches; OK takes a book only when clicked or double-clicked.
    m_search->setDefault(true);
    m_ok->setObjectName(QStringLiteral("OkButton"));
    m_ok->setAutoDefault(false);
    auto* cancel = new QPushButton(uiText(core::TextKey::CancelButton, language), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setAutoDefault(false);
    m_books->setObjectName(QStringLiteral("AddressBookList"));
    m_status->setObjectName(QStringLiteral("SearchStatus"));

    connect(m_address, &QLineEdit::textChanged, this, &AddressBookDialog::enableButtons);
    connect(m_search, &QPushButton::clicked, this, &AddressBookDialog::search);
    connect(m_books, &QListWidget::itemSelectionChanged, this, &AddressBookDialog::enableButtons);
    connect(m_books, &QListWidget::itemDoubleClicked, this, &AddressBookDialog::accept);
    connect(m_ok, &QPushButton::clicked, this, &AddressBookDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &AddressBookDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(uiText(core::TextKey::AddressBookServerLabel, language), this), 0, 0, 1, 4);
    layout->addWidget(m_address, 1, 0, 1, 3);
    layout->addWidget(m_search, 1, 3);
    layout->addWidget(new QLabel(uiText(core::TextKey::AddressBookListLabel, language), this), 2, 0, 1, 4);
    layout->addWidget(m_books, 3, 0, 1, 4);
    layout->addWidget(m_status, 4, 0, 1, 4);
    layout->addWidget(m_ok, 5, 2);
    layout->addWidget(cancel, 5, 3);
    layout->setColumnStretch(0, 1);
    enableButtons();
}

void AddressBookDialog::search() {
    // Empties the list and m_rows before asking, so a failed search leaves no stale book that OK
    // could still take.
    showRows({});
    try {
        std::vector<archive::Place> books;
        {
            // The braces close the busy cursor's scope before showRows and before the catch
            // handler, so the error box appears with the ordinary cursor.
            const BusyCursor busy;
            books = m_server.browse(toStd(m_address->text()));
        }
        showRows(windowrules::addressBookRows(books));
        // The "none found" text is set after showRows, because showRows clears the status label.
        if (books.empty()) {
            m_status->setText(uiText(core::TextKey::AddressBookNoneFound, m_language));
        }
    } catch (const core::Error& error) {
        m_server.reportError(error);
    }
}

void AddressBookDialog::showRows(const std::vector<windowrules::AddressBookRow>& rows) {
    m_rows = rows;
    m_books->clear();
    for (const windowrules::AddressBookRow& row : m_rows) {
        m_books->addItem(fromUtf8(row.text));
    }
    // A negative index means no row matches the archive box's current content, and the list then
    // stays unselected.
    const int selected = windowrules::preselectedRow(m_rows, toStd(m_server.archiveBox()));
    if (selected >= 0) {
        m_books->setCurrentRow(selected);
    }
    m_status->clear();
    enableButtons();
}

void AddressBookDialog::enableButtons() {
    m_search->setEnabled(!m_address->text().trimmed().isEmpty());
    m_ok->setEnabled(!m_books->selectedItems().isEmpty());
}

void AddressBookDialog::accept() {
    const int row = m_books->currentRow();
    // The current row can exist without a selection, and it may fall outside m_rows, so both are
    // checked before indexing; a double-click with nothing valid is ignored.
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size() || m_books->selectedItems().isEmpty()) {
        return;
    }
    // The URL goes to the archive box before the dialog closes; with WA_DeleteOnClose the dialog
    // is deleted after it closes.
    m_server.take(fromUtf8(m_rows[static_cast<std::size_t>(row)].url));
    QDialog::accept();
}

} // namespace korvex::ui
