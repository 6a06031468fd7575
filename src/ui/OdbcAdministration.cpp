/*
 * Opens a way to edit ODBC data sources: a desktop administrator found on a colon-separated search
 * path is started on its own, and only when none is found or it fails to start does the program's
 * own non-blocking DataSourceDialog open, reused if one is already a child of the parent.
 */
#include "ui/OdbcAdministration.h"

#include "ui/DataSourceDialog.h"

#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

namespace korvex::ui {

const QStringList& knownOdbcAdministrators() {
    static const QStringList names = {QStringLiteral("ODBCManageDataSourcesQ5"),
                                      QStringLiteral("ODBCManageDataSourcesQ4"), QStringLiteral("iodbcadm-gtk")};
    return names;
}

QString findOdbcAdministrator(const QString& searchPath) {
    // Empty entries are dropped, so "/a::/b" gives two folders and ":" gives none.
    const QStringList folders = searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (folders.isEmpty()) {
        return {}; // an empty list would make Qt search the system's PATH instead
    }
    // The first name in the preference order that is found wins, even if a later one is also
    // present.
    for (const QString& name : knownOdbcAdministrators()) {
        const QString found = QStandardPaths::findExecutable(name, folders);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

DataSourceDialog* openOdbcAdministration(QWidget* parent, Dialogs& dialogs, const std::string& language,
                                         std::function<void()> closed, const QString& searchPath) {
    const QString administrator = findOdbcAdministrator(searchPath);
    // An administrator that is found but fails to start falls through to the own dialog.
    if (!administrator.isEmpty() && QProcess::startDetached(administrator, {})) {
        return nullptr;
    }
    if (parent) {
        // Only direct children are searched, so a second call with the same parent raises the open
        // dialog instead of making another.
        if (auto* open = parent->findChild<DataSourceDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* dialog = new DataSourceDialog(dialogs, language, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (closed) {
        QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)] { closed(); });
    }
    dialog->show();
    return dialog;
}

} // namespace korvex::ui
