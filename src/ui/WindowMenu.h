#pragma once

class QAction;
class QMainWindow;
class QMenu;

namespace korvex::ui {

// The menu tree of the main window and the SQL pop-up menu. Members are named by their role; each
// menu and item carries the designed name (mnudatei, mnuprobelauf, ...) as its object name. Captions are set by
// applyCaptions, except those that never change.
struct WindowMenu {
    explicit WindowMenu(QMainWindow& window);

    QMenu* fileMenu;
    QAction* newDefinition;
    QAction* loadDefinition;
    QAction* saveDefinition;
    QAction* closeDefinition;
    QAction* quit;
    QMenu* optionsMenu;
    QAction* categories;
    QAction* odbcAdministration;
    QAction* writeLog; // a check item: the definition's log flag
    QAction* language;
    QAction* testRun;      // a test run: everything but writing
    QAction* lastReport;   // the report of the last run
    QAction* savePassword; // a check item: saving writes the password into the file
    QAction* keyOptions;   // the key column and the removal
    QAction* undoLastRun;  // undo the definition's last run
    QMenu* infoMenu;
    QAction* systemInfo;
    QMenu* sqlMenu; // not in the menu bar: opened over the statement box
    QAction* insertDatabaseName;
    QAction* insertSelect;
    QAction* insertSelectFrom;
    QAction* insertWhere;
};

} // namespace korvex::ui
