#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QWidget;

namespace korvex::ui {

class DataSourceDialog;
class Dialogs;

// The graphical ODBC administrators of a desktop, in the order they are preferred: unixODBC's Qt
// administrators, then iODBC's.
const QStringList& knownOdbcAdministrators();

// The path of the first known administrator in `searchPath` (folders separated by ':', as PATH);
// empty when there is none.
QString findOdbcAdministrator(const QString& searchPath);

// "ODBC-Verwaltung": starts a known administrator found in `searchPath` on its own (it outlives the
// program; `closed` is never called for it) and returns nullptr. Otherwise opens the program's own
// DataSourceDialog without blocking `parent`, deleted when closed, and calls `closed` then, so that
// the caller can list the data sources anew; a dialog already open is raised instead. Returns that
// dialog.
DataSourceDialog* openOdbcAdministration(QWidget* parent, Dialogs& dialogs, const std::string& language,
                                         std::function<void()> closed,
                                         const QString& searchPath = qEnvironmentVariable("PATH"));

} // namespace korvex::ui
