#pragma once

class QAction;
class QMainWindow;
class QMenu;

namespace korvex::ui {

// The menu tree of the main window and the SQL pop-up menu; each menu and item carries its name as
// its object name. Captions are set by applyCaptions, except those that never change.
struct WindowMenu {
    explicit WindowMenu(QMainWindow& window);

    QMenu* mnudatei;
    QAction* mnudefnew;
    QAction* mnudefload;
    QAction* mnudefsave;
    QAction* mbuschl;
    QAction* mnuende;
    QMenu* mnuoptions;
    QAction* mnucategories;
    QAction* mnuodbc;
    QAction* mnuprotokoll; // a check item: the definition's log flag
    QAction* mnulanguage;
    QAction* mnuprobelauf;    // a test run: everything but writing
    QAction* mnubericht;      // the report of the last run
    QAction* mnupasswort;     // a check item: saving writes the password into the file
    QAction* mnuschluessel;   // the key column and the removal
    QAction* mnurueckgaengig; // undo the definition's last run
    QMenu* mnuinfo;
    QAction* mnusysteminfo;
    QMenu* mnusql; // not in the menu bar: opened over the statement box
    QAction* mnudbname;
    QAction* mnuselect;
    QAction* mnuselectext;
    QAction* mnuwhere;
};

} // namespace korvex::ui
