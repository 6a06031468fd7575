#pragma once

#include "core/Error.h"
#include "definition/Definition.h"
#include "definition/DefinitionFile.h"
#include "definition/PasswordSource.h"
#include "os/Environment.h"
#include "os/ProgramSettings.h"
#include "runs/RunOptions.h"
#include "source/Connection.h"
#include "source/TableCatalogue.h"
#include "ui/Dialogs.h"
#include "ui/KeyOptionsDialog.h"
#include "ui/QtOwnTexts.h"
#include "windowrules/WindowState.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QListWidgetItem;

namespace korvex::archive {
class Server;
}

namespace korvex::runs {
struct RunReport;
}

namespace korvex::ui {

struct WindowControls;
struct WindowMenu;
class PreviewDialog;
class TableScanProgress;

// The web page the logos open, as the build was configured with KORVEX_HOMEPAGE; empty when the
// project has none, and the logos then open the About box.
std::string configuredHomePage();

// The title of the About box, which also names the logos when there is no web page.
QString aboutTitle(const std::string& language);

// What the window works with besides its controls.
struct WindowContext {
    std::string language;                        // the value of the settings file
    archive::Server* api = nullptr;              // the David server the runs write to
    os::Settings settings;                       // where the language dialog stores the language
    std::function<int()> stopSignal = {};        // a signal that asked the program to stop, or 0
    std::string homePage = configuredHomePage(); // what the logos open; empty: the About box
    std::ostream* out = &std::cout;              // the program's output, for --verbose
    // Where a search for address books on a server finds the netrc file and a trusted CA.
    os::EnvironmentLookup environment = os::processEnvironment;
};

// The program's one main window: it shows the definition in its controls and forwards each user
// event to the headless code, then shows the results and the enabled states of WindowState.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `language` is the value of the settings file ("DEUTSCH", "ENGLISH" or anything a hand may have
    // written there).
    explicit MainWindow(WindowContext context, QWidget* parent = nullptr);
    ~MainWindow() override;

    const std::string& language() const { return m_context.language; }
    const windowrules::WindowState& state() const { return m_state; }
    Dialogs& dialogs() { return m_dialogs; }

    // BatchMode with the display switch: loads the definition file, connects, selects its table,
    // runs the transfer and closes the window when the run completes. An error is shown and leaves
    // the window open for interactive use. The report and the end message go where `batch` says,
    // as they do without the window.
    void runBatch(const runs::RunOptions& batch);
    // The program's exit status: 0 unless BatchMode ended without a completed run.
    int exitStatus() const { return m_exitStatus; }
    // A signal asked the program to stop: a run stops between records, then the window closes.
    void stopBySignal(int signal);

    // The font every caption of both languages is measured to fit in.
    static QFont captionFont();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectFileMenu();
    void connectOptionsMenu();
    void connectSqlMenu();
    void connectButtons();
    void connectLists();
    void setUpTabOrder();

    void definitionNew();
    void definitionLoad();
    void definitionSave();
    void definitionLoaded(const definition::Definition& definition);
    void reportNotADefinition(const QString& fileName);
    definition::Definition definitionFromWindow() const;
    void showDefinition(const definition::Definition& definition);
    bool connectAndSelect(const std::string& table);
    void selectStoredTable(const std::string& table);
    void listStatementColumns();
    void runTransfer();
    void testRun();
    void startRun(bool dryRun);
    runs::RunReport reportFor(const definition::Definition& definition, bool dryRun) const;
    void showLastReport();
    void setRunning(bool running);
    void openLanguageDialog();
    void openKeyOptions();
    void undoLastRun();
    // Whether the definition's file has a run kept in its archive that an undo could take back.
    void refreshUndo();
    void showLogoTip();
    std::vector<std::string> categoryNamesForReport() const;
    bool applyLanguage(const std::string& language);
    void editLink();
    void openPreview();
    void openCategoryEditor();
    void openCategoryRules();
    void openArchiveChooser();
    void openSystemInfo();
    void openHomePage();
    void showAbout();
    // The root folder the David server reports when a session opens; nullopt when that failed (reported).
    std::optional<std::string> davidRoot();
    bool replaceSelectedLink(const QString& entry);
    void chooseDataSource();
    void listDataSourcesAnew();
    bool connectSource(); // true when the window is connected with its lists filled
    void listTables();
    void fillAddressFields();
    void fillPreferredAddresses();
    void disconnectSource();
    bool chooseTable(); // false when the columns cannot be listed (reported)
    void requireTableOpens(const std::string& table);
    void link();
    void unlink();
    void combine();
    void removeLink(QListWidgetItem* item);
    void showSqlMenu(const QPoint& position);
    void appendToStatement(const QString& text);

    windowrules::ListSelection selection() const;
    void showStatus(bool connected);
    void applyState();
    void reportError(const core::Error& error);
    void reportWarnings(const std::vector<definition::DefinitionWarning>& warnings);
    bool prepareBatch(); // loaded, connected, table chosen; false after an error (reported)
    void finishBatchRun(runs::RunReport report, std::optional<std::int64_t> transferred);

    WindowContext m_context;
    QtOwnTexts m_qtTexts{m_context.language};
    Dialogs m_dialogs;
    windowrules::WindowState m_state;
    source::Connection m_connection;
    source::TableCatalogue m_catalogue;
    std::unique_ptr<WindowControls> m_controls;
    std::unique_ptr<WindowMenu> m_menu;
    QPointer<TableScanProgress> m_tableScan;
    QPointer<PreviewDialog> m_preview;
    std::unique_ptr<runs::RunReport> m_lastReport;
    definition::CategoryRules m_categoryRules{};
    std::string m_definitionPath; // the file last chosen in a definition dialog: named in the log, offered again
    std::string m_passwordFile;   // the password file the loaded definition names (PASSWORTDATEI)
    KeyOptions m_keyOptions;      // SCHLUESSEL, ENTFERNEN, ENTFERNENGRENZE
    bool m_batchMode = false;
    runs::RunOptions m_batch;
    std::optional<core::Error> m_lastError; // the last one reported, for the report of a BatchMode run
    bool m_cancelRequested = false;
    bool m_canUndo = false; // as refreshUndo found
    bool m_toldPasswordLeftOut = false;
    bool m_closeAfterRun = false;
    int m_exitStatus = 0;
};

} // namespace korvex::ui
