/*
 * Shows the folder tree of the mounted file systems so the user can pick a destination folder, or
 * opens an AddressBookDialog to pick a server address book instead. openFolder() loads a path into
 * the QFileSystemModel, selects it and expands the tree to it. Because the model fills in its rows
 * in the background, each directoryLoaded signal brings the selected folder back into view. OK
 * hands the folder to m_take and closes only if m_take accepts it. An address book taken through
 * the child dialog closes the chooser as well.
 */
#include "ui/ArchiveChooser.h"

#include "core/Texts.h"
#include "ui/Captions.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>

namespace korvex::ui {

ArchiveChooser::ArchiveChooser(const QString& startFolder, const std::string& language, Take take,
                               AddressBookDialog::Server server, QWidget* parent)
    : QDialog(parent), m_take(std::move(take)), m_server(std::move(server)), m_language(language),
      m_drives(new QComboBox(this)), m_folders(new QTreeView(this)), m_model(new QFileSystemModel(this)) {
    setObjectName(QStringLiteral("ArchiveChooser"));
    setWindowTitle(uiText(core::TextKey::ArchiveChooserTitle, language));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(420, 420);

    // Only folders are listed, without "." and ".."; files never show in the tree.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folders->setObjectName(QStringLiteral("Dir1"));
    m_folders->setModel(m_model);
    // Column 0 holds the name; the size, type and date columns of the model are hidden.
    for (int column = 1; column < m_model->columnCount(); ++column) {
        m_folders->hideColumn(column);
    }
    m_folders->setHeaderHidden(true);
    m_folders->setSortingEnabled(true);
    m_folders->sortByColumn(0, Qt::AscendingOrder);
    // Folders are read in the background: keep the open one in view as its parents fill in.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this] { showFolder(pickedFolder()); });

    m_drives->setObjectName(QStringLiteral("Drive1"));
    // Volumes that are invalid or not ready are left out of the drive list.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady()) {
            m_drives->addItem(volume.rootPath());
        }
    }
    connect(m_drives, &QComboBox::activated, this, &ArchiveChooser::chooseDrive);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    // Both buttons keep their German captions in English too.
    auto* cancel = new QPushButton(uiText(core::TextKey::CancelButton, core::kGerman), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    connect(ok, &QPushButton::clicked, this, &ArchiveChooser::accept);
    connect(cancel, &QPushButton::clicked, this, &ArchiveChooser::reject);
    auto* toServer = new QPushButton(uiText(core::TextKey::ArchiveChooserServerButton, language), this);
    toServer->setObjectName(QStringLiteral("AddressBookButton"));
    toServer->setAutoDefault(false);
    connect(toServer, &QPushButton::clicked, this, &ArchiveChooser::openAddressBooks);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_folders, 0, 0, 1, 2);
    layout->addWidget(m_drives, 1, 0, 1, 2);
    layout->addWidget(toServer, 2, 0, 1, 2);
    layout->addWidget(ok, 3, 0);
    layout->addWidget(cancel, 3, 1);
    // As the dialog reads from the top: the folders, the drives below them, OK and Cancel; the address
    // books, added later, come last.
    setTabOrder(m_folders, m_drives);
    setTabOrder(m_drives, ok);
    setTabOrder(ok, cancel);
    setTabOrder(cancel, toServer);
    openFolder(startFolder);
}

// With no current index the path is empty, which accept() refuses.
QString ArchiveChooser::pickedFolder() const {
    return m_model->filePath(m_folders->currentIndex());
}

void ArchiveChooser::showFolder(const QString& folder) {
    const QModelIndex index = m_model->index(folder);
    // Every ancestor is expanded so that a deep folder is visible, not only selected.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
        m_folders->expand(parent);
    }
    m_folders->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void ArchiveChooser::openFolder(const QString& folder) {
    // Reads the folder and the way to it first, so that it can be shown at once.
    m_model->setRootPath(folder);
    const QModelIndex index = m_model->index(folder);
    m_folders->setCurrentIndex(index);
    m_folders->expand(index);
    showFolder(folder);
    // The drive list shows the file system the folder is on.
    const int drive = m_drives->findText(QStorageInfo(folder).rootPath());
    if (drive >= 0) {
        m_drives->setCurrentIndex(drive);
    }
}

void ArchiveChooser::chooseDrive(int index) {
    openFolder(m_drives->itemText(index));
}

void ArchiveChooser::openAddressBooks() {
    // m_search is a QPointer and becomes null once the search dialog deletes itself on close, so
    // at most one search dialog exists; a second click brings it to the front.
    if (m_search) {
        m_search->raise();
        m_search->activateWindow();
        return;
    }
    // A copy of the callbacks whose take also closes the chooser after passing the URL on.
    AddressBookDialog::Server server = m_server;
    server.take = [this](const QString& url) {
        m_server.take(url);
        // The base accept is called directly, so the chooser's own accept(), which would hand a
        // folder to m_take, is skipped.
        QDialog::accept();
    };
    m_search = new AddressBookDialog(m_language, std::move(server), this);
    m_search->show();
}

void ArchiveChooser::accept() {
    const QString folder = pickedFolder();
    // If m_take refuses the folder, the chooser stays open and the user can pick another.
    if (!folder.isEmpty() && m_take(folder)) {
        QDialog::accept();
    }
}

} // namespace korvex::ui
