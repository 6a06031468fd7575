#include "ui/WindowMenu.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace korvex::ui {

namespace {

QMenu* addMenu(QMenuBar* bar, const char* name, const QString& title = {}) {
    auto* menu = bar->addMenu(title);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

QAction* addItem(QMenu* menu, const char* name, const QString& text = {}) {
    auto* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

WindowMenu::WindowMenu(QMainWindow& window) {
    QMenuBar* bar = window.menuBar();
    fileMenu = addMenu(bar, "mnudatei");
    newDefinition = addItem(fileMenu, "mnudefnew");
    loadDefinition = addItem(fileMenu, "mnudefload");
    saveDefinition = addItem(fileMenu, "mnudefsave");
    closeDefinition = addItem(fileMenu, "mbuschl");
    fileMenu->addSeparator();
    quit = addItem(fileMenu, "mnuende");

    optionsMenu = addMenu(bar, "mnuoptions");
    categories = addItem(optionsMenu, "mnucategories");
    odbcAdministration = addItem(optionsMenu, "mnuodbc");
    writeLog = addItem(optionsMenu, "mnuprotokoll");
    writeLog->setCheckable(true);
    language = addItem(optionsMenu, "mnulanguage");
    // Beyond the designed menu, after a separator: a run that writes nothing, and what the last run did.
    optionsMenu->addSeparator();
    testRun = addItem(optionsMenu, "mnuprobelauf");
    lastReport = addItem(optionsMenu, "mnubericht");
    lastReport->setEnabled(false);
    // Off unless the definition loaded held a password: a password is kept out of files by default.
    savePassword = addItem(optionsMenu, "mnupasswort");
    savePassword->setCheckable(true);
    keyOptions = addItem(optionsMenu, "mnuschluessel");
    undoLastRun = addItem(optionsMenu, "mnurueckgaengig");

    // "?" and its item read the same in both languages.
    infoMenu = addMenu(bar, "mnuinfo", QStringLiteral("?"));
    systemInfo = addItem(infoMenu, "mnusysteminfo", QStringLiteral("Systeminformation"));

    sqlMenu = new QMenu(&window);
    sqlMenu->setObjectName(QStringLiteral("mnusql"));
    sqlMenu->setTitle(QStringLiteral("SQL"));
    insertDatabaseName = addItem(sqlMenu, "mnudbname", QStringLiteral("Datenbankname"));
    insertSelect = addItem(sqlMenu, "mnuselect", QStringLiteral("select"));
    insertSelectFrom = addItem(sqlMenu, "mnuselectext", QStringLiteral("select * from"));
    insertWhere = addItem(sqlMenu, "mnuwhere", QStringLiteral("where"));
}

} // namespace korvex::ui
