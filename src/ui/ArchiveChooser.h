#pragma once

#include "ui/AddressBookDialog.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>

class QComboBox;
class QFileSystemModel;
class QTreeView;

namespace korvex::ui {

// "Zielarchiv": picks the destination archive's folder in the file system: a list of the mounted file
// systems and their folder tree; or, through the AddressBookDialog, an address book on a CardDAV server.
// It does not block the main window.
class ArchiveChooser : public QDialog {
    Q_OBJECT

public:
    // Called with the picked folder; true when the archive box took it (the server's root could be
    // found), and the chooser closes.
    using Take = std::function<bool(const QString& folder)>;

    // Opens at `startFolder` (the David root's ARCHIVE folder, or the current folder). An address book
    // taken through `server` closes the chooser as well.
    ArchiveChooser(const QString& startFolder, const std::string& language, Take take, AddressBookDialog::Server server,
                   QWidget* parent);

    // The folder open in the tree.
    QString pickedFolder() const;
    void openFolder(const QString& folder);

private:
    void chooseDrive(int index);
    void showFolder(const QString& folder);
    void openAddressBooks();
    void accept() override;

    Take m_take;
    AddressBookDialog::Server m_server;
    std::string m_language;
    QPointer<AddressBookDialog> m_search;
    QComboBox* m_drives;
    QTreeView* m_folders;
    QFileSystemModel* m_model;
};

} // namespace korvex::ui
