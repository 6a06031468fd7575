#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QTableView;

namespace korvex::core {
class Error;
}

namespace korvex::source {
class Connection;
}

namespace korvex::ui {

class RecordTableModel;

// "Vorschau selektierte Daten": runs the statement a transfer would run and shows its rows in a grid
// that reads as the user scrolls; the statement can be changed and run again ("SQL"), OK takes it
// over into the main window. It does not block the main window.
class PreviewDialog : public QDialog {
    Q_OBJECT

public:
    // What the dialog asks of the main window, at the moment it needs it.
    struct Window {
        std::function<source::Connection*()> connection; // nullptr when not connected
        std::function<std::string()> selectedTable;
        std::function<bool()> quoteTableName;
        std::function<void(const std::vector<std::string>&)> showColumns; // List2
        std::function<void(const QString&)> takeStatement;                // Text4
        std::function<void(const core::Error&)> reportError;
    };

    PreviewDialog(const QString& statement, const std::string& language, Window window, QWidget* parent);

    // Runs the effective statement of the statement box; a failure is reported and the dialog stays
    // open with its statement and an empty grid.
    void load();
    // The connection is needed elsewhere (a run, a disconnect): the grid stops reading.
    void release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rerun();
    void run(const std::string& statement);

    Window m_window;
    QLineEdit* m_text;
    QTableView* m_grid;
    RecordTableModel* m_model;
};

} // namespace korvex::ui
