#pragma once

#include "archive/Place.h"
#include "core/Error.h"
#include "windowrules/AddressBookChoice.h"

#include <QDialog>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvex::ui {

// "Adressbuch auf einem Server": asks a server (CardDAV) which address books it offers and puts the one
// picked into the archive box. It does not block the main window.
class AddressBookDialog : public QDialog {
    Q_OBJECT

public:
    // What the dialog works with: the search itself, the window's error box and the archive box.
    struct Server {
        std::function<bool(std::string_view typed)> browses;
        std::function<std::vector<archive::Place>(const std::string& typed)> browse;
        std::function<void(const core::Error&)> reportError;
        std::function<QString()> archiveBox;
        std::function<void(const QString& url)> take;
    };

    AddressBookDialog(const std::string& language, Server server, QWidget* parent);

    // Asks the server at the typed address; the list shows what it offers, an error goes to the error box.
    void search();

private:
    void showRows(const std::vector<windowrules::AddressBookRow>& rows);
    void enableButtons();
    void accept() override;

    Server m_server;
    std::string m_language;
    std::vector<windowrules::AddressBookRow> m_rows;
    QLineEdit* m_address;
    QPushButton* m_search;
    QListWidget* m_books;
    QLabel* m_status;
    QPushButton* m_ok;
};

} // namespace korvex::ui
