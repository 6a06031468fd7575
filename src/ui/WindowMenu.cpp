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
    mnudatei = addMenu(bar, "mnudatei");
    mnudefnew = addItem(mnudatei, "mnudefnew");
    mnudefload = addItem(mnudatei, "mnudefload");
    mnudefsave = addItem(mnudatei, "mnudefsave");
    mbuschl = addItem(mnudatei, "mbuschl");
    mnudatei->addSeparator();
    mnuende = addItem(mnudatei, "mnuende");

    mnuoptions = addMenu(bar, "mnuoptions");
    mnucategories = addItem(mnuoptions, "mnucategories");
    mnuodbc = addItem(mnuoptions, "mnuodbc");
    mnuprotokoll = addItem(mnuoptions, "mnuprotokoll");
    mnuprotokoll->setCheckable(true);
    mnulanguage = addItem(mnuoptions, "mnulanguage");
    // Beyond the designed menu, after a separator: a run that writes nothing, and what the last run did.
    mnuoptions->addSeparator();
    mnuprobelauf = addItem(mnuoptions, "mnuprobelauf");
    mnubericht = addItem(mnuoptions, "mnubericht");
    mnubericht->setEnabled(false);
    // Off unless the definition loaded held a password: a password is kept out of files by default.
    mnupasswort = addItem(mnuoptions, "mnupasswort");
    mnupasswort->setCheckable(true);
    mnuschluessel = addItem(mnuoptions, "mnuschluessel");
    mnurueckgaengig = addItem(mnuoptions, "mnurueckgaengig");

    // "?" and its item read the same in both languages.
    mnuinfo = addMenu(bar, "mnuinfo", QStringLiteral("?"));
    mnusysteminfo = addItem(mnuinfo, "mnusysteminfo", QStringLiteral("Systeminformation"));

    mnusql = new QMenu(&window);
    mnusql->setObjectName(QStringLiteral("mnusql"));
    mnusql->setTitle(QStringLiteral("SQL"));
    mnudbname = addItem(mnusql, "mnudbname", QStringLiteral("Datenbankname"));
    mnuselect = addItem(mnusql, "mnuselect", QStringLiteral("select"));
    mnuselectext = addItem(mnusql, "mnuselectext", QStringLiteral("select * from"));
    mnuwhere = addItem(mnusql, "mnuwhere", QStringLiteral("where"));
}

} // namespace korvex::ui
