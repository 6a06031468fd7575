// The window's longer flows, driven as a user drives them against SQLite data sources and a real
// local archive store: the language dialog, definition files, link editing and the transfer run.
#include "OdbcFixture.h"
#include "WindowDriver.h"

#include "archive/Server.h"
#include "core/TempFolder.h"
#include "os/ProgramSettings.h"
#include "runs/RunReport.h"
#include "source/Connection.h"
#include "transfer/e2e/TransferFixture.h"
#include "ui/MainWindow.h"
#include "ui/RunProgress.h"
#include "ui/RunReportDialog.h"
#include "ui/WindowProgram.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <functional>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

using korvex::ui::MainWindow;
using namespace korvex::uitest;
namespace fs = std::filesystem;

#include <sys/stat.h>

namespace {

// A definition file run as BatchMode with the window, with what the command line asks of the run.
korvex::runs::RunOptions batchRun(std::string file, std::string report = {}, bool details = false,
                                  bool verbose = false) {
    // Only these four fields are set; every other field of RunOptions keeps its default. With the
    // default arguments no report path is given and neither details nor verbose output is asked
    // for.
    korvex::runs::RunOptions options;
    options.definitionPath = std::move(file);
    options.reportPath = std::move(report);
    options.details = details;
    options.verbose = verbose;
    return options;
}

// Row count of the VIELE table that initTestCase fills with "Firma 1" to "Firma 20000". A run over
// it lasts long enough to process events midway. The end message must then read 20000, and a run
// closed midway must leave strictly between 0 and 20000 items.
constexpr int kManyRecords = 20000;

// Reads the whole file byte for byte. Binary mode keeps "\r\n" as written, which the exact
// comparisons against "LANGUAGE=ENGLISH\r\n" rely on. A file that cannot be opened yields an empty
// string, because both iterators are at end from the start.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the first selected item's text, or an empty QString when nothing is selected. A missing
// selection then fails a comparison instead of dereferencing a null item.
QString selected(const QListWidget* list) {
    const auto items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// `action` runs at the first moment the run lets the window process its events.
template <typename Action>
void duringNextRun(QPushButton* command5, Action action) {
    // pressed is emitted at mouse press, ahead of clicked, so the action is queued before the
    // button's click handler starts the run. The zero-delay timer runs the action only when the
    // event loop next turns, which happens inside the run. SingleShotConnection drops the
    // connection after the first press, so later clicks schedule nothing. References captured by
    // `action` must outlive the run.
    QObject::connect(
        command5, &QPushButton::pressed, command5, [command5, action] { QTimer::singleShot(0, command5, action); },
        Qt::SingleShotConnection);
}

// Runs `action` at the first moment of event processing at which `ready` holds; asked again at each
// later moment until then.
void onceReady(QObject* context, std::function<bool()> ready, std::function<void()> action) {
    // Each failed check posts itself again with zero delay, so `ready` is asked once per pass of
    // the event loop. It goes on only while events are processed, such as during a run. If `ready`
    // never holds, it keeps re-posting. The timer's context object cancels a pending call once
    // `context` is destroyed.
    QTimer::singleShot(0, context, [context, ready, action] {
        if (ready()) {
            action();
        } else {
            onceReady(context, ready, action);
        }
    });
}

// The process umask can only be read by setting it. The function sets it to 0, then puts the old
// mask straight back and returns it. With a mask of 022, a test expecting 0666 & ~mask expects
// 0644.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

// QtTest calls each private slot as one test. It runs initTestCase once before all of them, and
// init and cleanup around each one. The ODBC sandbox lives for the whole test case. The archive,
// the temp folder and the window are made anew for each test.
class WindowFlowsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once: sets the locale and style and creates the SQLite data sources shared by every
    // test.
    void initTestCase();
    // Runs before each test: a fresh archive store and a fresh temp folder.
    void init();
    // Runs after each test: checks that every prepared dialog answer was used, then tears the
    // fixtures down.
    void cleanup();

    void languageDialogSwitchesCaptionsAndStoresTheChoice();
    void languageDialogCancelLeavesTheFileAndAWriteFailureKeepsItOpen();
    void definitionSavedAndLoadedBackGivesTheSameWindow();
    void savingLeavesThePasswordOutUnlessAsked();
    void keyOptionsChosenInTheirDialogAreSavedAndLoadedBack();
    void aPasswordFileOthersMayReadIsRefusedOnConnect();
    void loadingADefinitionWithAStatementListsTheStatementsColumns();
    void cancellingTheOpenDialogKeepsTheConnectionAndTheLinks();
    void aFileThatIsNoDefinitionIsReportedAndTheWindowStays_data();
    void aFileThatIsNoDefinitionIsReportedAndTheWindowStays();
    void linkEditDialogReplacesTheSelectedEntry();
    void removingALinkLeavesNoEntrySelected();
    void runShowsItsProgressAndEndMessageAndLocksTheWindowMeanwhile();
    void runErrorShowsTheBoxWithTheSystemsWords_data();
    void runErrorShowsTheBoxWithTheSystemsWords();
    void theProgressBarStandsFullWhenTheRunCompletes();
    void theRecordCountShowsEveryDigit();
    void closingDuringARunAsksAndCancelsBetweenRecords();
    void aRunWaitsForAnotherRunIntoItsArchiveAndSaysSo();
    void testRunShowsWhatARunWouldDoAndWritesNothing();
    void undoingTheLastRunAsksWithItsPredictionThenPutsTheArchiveBack();
    void aRemovalBeyondTheLimitIsAskedForAtTheWindow();
    void reportSummaryCountsInSingularAndPlural_data();
    void reportSummaryCountsInSingularAndPlural();
    void batchModeWithTheWindowRunsAndCloses();
    void batchModeErrorLeavesTheWindowOpenAndFailsTheExit();
    void batchModeStopsAtAColumnListError();
    void batchModeWritesTheReportAndTheEndMessageAsAsked_data();
    void batchModeWritesTheReportAndTheEndMessageAsAsked();
    void batchModeShowsTheReadersWarningsWithoutWaiting_data();
    void batchModeShowsTheReadersWarningsWithoutWaiting();
    void aTableDroppedAfterConnectingIsReportedAtTheFirstChoice();

private:
    // Opens a new window in place of the current one. Without `settingsFolder`, its settings file
    // lies in the test's temp folder.
    MainWindow& openWindow(const char* language, std::optional<fs::path> settingsFolder = std::nullopt);
    // Connected to "Kunden" with ADRESSEN chosen and FIRMA linked to the display name.
    void prepareLinkedDefinition();
    // Relies on ADRESSEN being chosen, so that List2 row 1 is ORT. "Ort" is the German label, so
    // this helper suits only a DEUTSCH window; an English window lists "City".
    void linkTheCity(); // ORT to "Ort", beside the display name
    // Files made here lie in the per-test temp folder, so cleanup removes them with it.
    fs::path definitionFile(const std::string& name) const { return m_folder->path() / name; }
    // Writes a definition file with fixed keys and two links. Only the table, the archive and the
    // OPTION value vary.
    void writeDefinition(const fs::path& file, const std::string& table, const std::string& archive,
                         const std::string& option = "2");

    // Holds the "Kunden" and "Leer" data sources for the whole test case; tests that change tables
    // restore them or drop what they added.
    std::unique_ptr<korvex::odbctest::OdbcSandbox> m_sandbox;
    // The local archive store that runs write into. Recreated before each test, so item counts
    // start from what a test adds.
    std::unique_ptr<korvex::transfer::testing::ArchiveFixture> m_archive;
    // Per-test folder for the settings file KORVEX.INI and for definition, password and report
    // files.
    std::unique_ptr<korvex::testing::TempFolder> m_folder;
    // Kept as a member so cleanup can check the window's dialog answers, and so the window is
    // destroyed before the archive it points to.
    std::unique_ptr<MainWindow> m_window;
};

// The UTF-8 locale and the application style are prepared before any window exists.
void WindowFlowsTest::initTestCase() {
    korvex::odbctest::useUtf8Locale();
    korvex::ui::prepareApplicationStyle();
    m_sandbox = std::make_unique<korvex::odbctest::OdbcSandbox>();
    // ADRESSEN holds four rows, one with an empty FIRMA, which runs skip. WEG exists to be dropped
    // by one test. KAPUTT is a view over a dropped table, so its columns cannot be read. VIELE
    // receives kManyRecords rows from a recursive select counting 1 to 20000.
    m_sandbox->addSqliteSource(
        "Kunden", {"create table ADRESSEN(FIRMA text, ORT text)",
                   "insert into ADRESSEN values ('Alpha GmbH', 'Berlin'), ('Beta AG', 'Bonn'), ('', 'Leer'), ('Gamma "
                   "KG', 'Gera')",
                   "create table KONTAKTE(NAME text)", "create table VIELE(NAME text)", "create table WEG(NAME text)",
                   // A view whose table is gone: listed, but its columns cannot be read.
                   "create table ALT(NAME text)", "create view KAPUTT as select NAME from ALT", "drop table ALT",
                   "insert into VIELE with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                       std::to_string(kManyRecords) + ") select 'Firma ' || i from n"});
    // A second source, so that choosing from the list by keyboard always moves.
    m_sandbox->addSqliteSource("Leer", {"create table NICHTS(A text)"});
}

// A new archive and folder per test keep settings files, definitions and archive items from
// carrying over between tests.
void WindowFlowsTest::init() {
    m_archive = std::make_unique<korvex::transfer::testing::ArchiveFixture>();
    m_folder = std::make_unique<korvex::testing::TempFolder>();
}

// The window is checked while it still exists. It is reset before the archive because
// openTestWindow hands the window a pointer to the archive's api.
void WindowFlowsTest::cleanup() {
    // Tests that never opened a window have no dialogs to check.
    if (m_window) {
        QCOMPARE(m_window->dialogs().unanswered(), 0);
    }
    m_window.reset();
    m_archive.reset();
    m_folder.reset();
}

// The previous window is destroyed first, so references to it taken earlier in a test must not be
// used afterwards.
MainWindow& WindowFlowsTest::openWindow(const char* language, std::optional<fs::path> settingsFolder) {
    m_window.reset();
    // The settings folder falls back to the test's temp folder when none is given.
    m_window = openTestWindow(language, m_archive->api(), settingsFolder.value_or(m_folder->path()));
    return *m_window;
}

void WindowFlowsTest::linkTheCity() {
    MainWindow& window = *m_window;
    auto* list2 = child<QListWidget>(window, "List2");
    auto* list3 = child<QListWidget>(window, "List3");
    // Row 1 of List2 is ORT once ADRESSEN is chosen.
    clickItem(list2, 1);
    clickItem(list3, rowOf(list3, QStringLiteral("Ort")));
    // Command3 adds the link formed from the two selections to List4.
    QTest::mouseClick(child<QPushButton>(window, "Command3"), Qt::LeftButton);
}

// Every step goes through the widgets as a user would: connect, double-click the table, select
// column and field, link, then type the archive.
void WindowFlowsTest::prepareLinkedDefinition() {
    MainWindow& window = *m_window;
    connectTo(window, QStringLiteral("Kunden"));
    auto* list1 = child<QListWidget>(window, "List1");
    auto* list2 = child<QListWidget>(window, "List2");
    auto* list3 = child<QListWidget>(window, "List3");
    // The double click chooses the table and fills List2 with its columns in table order.
    doubleClickItem(list1, rowOf(list1, QStringLiteral("ADRESSEN")));
    QCOMPARE(entries(list2), QStringList({"FIRMA", "ORT"}));
    clickItem(list2, 0);
    // The display-name field is listed under the window's language, so the label to click differs
    // between ENGLISH and DEUTSCH.
    const bool english = window.language() == "ENGLISH";
    clickItem(list3, rowOf(list3, english ? QStringLiteral("Display_Name") : QStringLiteral("Angezeigter_Name")));
    QTest::mouseClick(child<QPushButton>(window, "Command3"), Qt::LeftButton);
    // keyClicks appends to what Text5 already holds, which is empty in a fresh definition.
    QTest::keyClicks(child<QLineEdit>(window, "Text5"),
                     QString::fromLatin1(korvex::transfer::testing::ArchiveFixture::kArchive));
}

void WindowFlowsTest::writeDefinition(const fs::path& file, const std::string& table, const std::string& archive,
                                      const std::string& option) {
    std::ofstream out(file, std::ios::binary);
    out << "DSN=Kunden\r\nUSER=\r\nPASSWORT=\r\nTABELLE=" << table << "\r\nTABVERKN=(FIRMA)>(Angezeigter_Name)\r\n"
        << "TABVERKN=(ORT)>(Ort)\r\nSQL=\r\nTAS=" << archive << "\r\nOPTION=" << option << "\r\nPROTOKOLL=1\r\n";
}

void WindowFlowsTest::languageDialogSwitchesCaptionsAndStoresTheChoice() {
    // The text is Qt's own translation, so it shows whether switching the language also switches
    // Qt's built-in strings.
    const auto qtOwnText = [] { return QMessageBox::tr("Show Details..."); };
    MainWindow& window = openWindow("ENGLISH");
    auto* newDefinition = window.findChild<QAction*>("mnudefnew");
    QCOMPARE(newDefinition->text(), QStringLiteral("Defination new"));
    QCOMPARE(qtOwnText(), QStringLiteral("Show Details..."));
    connectTo(window, QStringLiteral("Kunden"));
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Database connected"));

    window.findChild<QAction*>("mnulanguage")->trigger();
    auto* dialog = window.findChild<QDialog*>("LanguageDialog");
    QVERIFY(dialog);
    // The dialog must not be modal, so the main window can still be used while it is open.
    QVERIFY2(!dialog->isModal(), "the main window stays usable");
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Sprache"));
    auto* combo = dialog->findChild<QComboBox*>("Combo1");
    // No settings file exists yet, so the dialog shows DEUTSCH even though the window was opened
    // in ENGLISH.
    QCOMPARE(combo->currentText(), QStringLiteral("DEUTSCH")); // no settings file yet
    combo->setCurrentText(QStringLiteral("ENGLISH"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    // QTRY_VERIFY lets the event loop run until the dialog is gone, since it may be removed after
    // the click returns.
    QTRY_VERIFY(!window.findChild<QDialog*>("LanguageDialog"));

    // Choosing OK writes the settings file with exactly one line, ending in "\r\n".
    QCOMPARE(readAll(m_folder->path() / "KORVEX.INI"), std::string("LANGUAGE=ENGLISH\r\n"));
    QCOMPARE(newDefinition->text(), QStringLiteral("Definition new"));
    // The connection label keeps its state across the switch; only its wording follows the
    // language.
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Database connected"));

    window.findChild<QAction*>("mnulanguage")->trigger();
    dialog = window.findChild<QDialog*>("LanguageDialog");
    QCOMPARE(dialog->findChild<QComboBox*>("Combo1")->currentText(), QStringLiteral("ENGLISH"));
    dialog->findChild<QComboBox*>("Combo1")->setCurrentText(QStringLiteral("DEUTSCH"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    // Compared right after the click without waiting, so the captions must change before
    // mouseClick returns.
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Datenbank verbunden"));
    QCOMPARE(window.findChild<QAction*>("mnuodbc")->text(), QStringLiteral("ODBC-Administration"));
    QCOMPARE(child<QPushButton>(window, "Command5")->text(), QStringLiteral("Datentransfer"));
    QCOMPARE(qtOwnText(), QStringLiteral("Details einblenden..."));
}

void WindowFlowsTest::languageDialogCancelLeavesTheFileAndAWriteFailureKeepsItOpen() {
    // The setting is surrounded by spaces, so a rewrite on Cancel would show up as a byte
    // difference.
    const fs::path settings = m_folder->path() / "KORVEX.INI";
    { std::ofstream(settings, std::ios::binary) << "  LANGUAGE=ENGLISH  "; }
    MainWindow& window = openWindow("ENGLISH");
    window.findChild<QAction*>("mnulanguage")->trigger();
    auto* dialog = window.findChild<QDialog*>("LanguageDialog");
    dialog->findChild<QComboBox*>("Combo1")->setCurrentText(QStringLiteral("DEUTSCH"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command2"), Qt::LeftButton);
    QTRY_VERIFY(!window.findChild<QDialog*>("LanguageDialog"));
    // Cancel leaves the file byte for byte, spaces included.
    QCOMPARE(readAll(settings), std::string("  LANGUAGE=ENGLISH  "));
    QCOMPARE(window.language(), std::string("ENGLISH"));

    // A program folder that is a file: the settings cannot be written there.
    const fs::path blocked = m_folder->path() / "blocked";
    // A file stands where the settings folder should be, so writing KORVEX.INI beneath it fails.
    std::ofstream(blocked) << "x";
    // This destroys the window opened above, so only m_window is used from here on.
    openWindow("ENGLISH", blocked);
    m_window->findChild<QAction*>("mnulanguage")->trigger();
    dialog = m_window->findChild<QDialog*>("LanguageDialog");
    // The answer is prepared for the error box that the failed write raises.
    m_window->dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(m_window->dialogs().messages().size(), std::size_t{1});
    QCOMPARE(m_window->dialogs().messages().front().icon, QMessageBox::Critical);
    // After a failed write the dialog stays open for another choice.
    QVERIFY(dialog->isVisible());
    // Closed by hand, since no successful OK ever closes it.
    dialog->close();
}

void WindowFlowsTest::definitionSavedAndLoadedBackGivesTheSameWindow() {
    MainWindow& window = openWindow("DEUTSCH");
    prepareLinkedDefinition();
    auto* list4 = child<QListWidget>(window, "List4");
    // Option3 must come back from the file as OPTION=3.
    child<QRadioButton>(window, "Option3")->click();
    // Turns the PROTOKOLL menu item on, which the file records as PROTOKOLL=1.
    window.findChild<QAction*>("mnuprotokoll")->trigger();
    const QStringList links = entries(list4);
    QCOMPARE(links, QStringList({"(FIRMA)>(Angezeigter_Name)"}));

    const fs::path file = definitionFile("kunden.def");
    // The prepared file name stands for the user's choice in the save dialog.
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.findChild<QAction*>("mnudefsave")->trigger();
    const std::string saved = readAll(file);
    // An empty USER and PASSWORT are still written, in fixed key order, before the first link.
    QVERIFY(saved.starts_with(
        "DSN=Kunden\r\nUSER=\r\nPASSWORT=\r\nTABELLE=ADRESSEN\r\nTABVERKN=(FIRMA)>(Angezeigter_Name)\r\n"));
    QVERIFY(saved.find("\r\nOPTION=3\r\n") != std::string::npos);
    QVERIFY(saved.ends_with("PROTOKOLL=1\r\n"));
    // Without a password, a new file as any program makes one.
    QCOMPARE(fs::status(file).permissions() & fs::perms::all, fs::perms(0666 & ~currentUmask()));

    // mbuschl closes the definition and brings back the start panel Frame2 with no links.
    window.findChild<QAction*>("mbuschl")->trigger();
    QVERIFY(child<QWidget>(window, "Frame2")->isVisible());
    QVERIFY(entries(list4).isEmpty());

    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    // Loading connects, chooses the table and fills every list and field from the file.
    window.findChild<QAction*>("mnudefload")->trigger();
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Datenbank verbunden"));
    QVERIFY(!child<QWidget>(window, "Frame2")->isVisible());
    QCOMPARE(child<QComboBox>(window, "Combo2")->currentText(), QStringLiteral("Kunden"));
    QCOMPARE(selected(child<QListWidget>(window, "List1")), QStringLiteral("ADRESSEN"));
    QCOMPARE(entries(child<QListWidget>(window, "List2")), QStringList({"FIRMA", "ORT"}));
    QCOMPARE(entries(list4), links);
    QCOMPARE(child<QLineEdit>(window, "Text5")->text(),
             QString::fromLatin1(korvex::transfer::testing::ArchiveFixture::kArchive));
    QVERIFY(child<QRadioButton>(window, "Option3")->isChecked());
    QVERIFY(window.findChild<QAction*>("mnuprotokoll")->isChecked());
    QVERIFY(child<QWidget>(window, "Command5")->isEnabled());
    // The data-source combo is locked while a connection is open.
    QVERIFY(!child<QWidget>(window, "Combo2")->isEnabled());

    // Loading it again does not double the links: the list is emptied first.
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.findChild<QAction*>("mnudefload")->trigger();
    QCOMPARE(entries(list4), links);
    // Neither the save nor the two loads raised any message box.
    QVERIFY(window.dialogs().messages().empty());
}

void WindowFlowsTest::keyOptionsChosenInTheirDialogAreSavedAndLoadedBack() {
    MainWindow& window = openWindow("DEUTSCH");
    prepareLinkedDefinition();
    // The lambda returns the dialog found after the trigger, or null if none opened.
    const auto openDialog = [&window] {
        window.findChild<QAction*>("mnuschluessel")->trigger();
        auto* dialog = window.findChild<QDialog*>("KeyOptionsDialog");
        return dialog;
    };
    QDialog* dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY2(!dialog->isModal(), "the main window stays usable");
    auto* column = dialog->findChild<QComboBox*>("KeyColumn");
    auto* remove = dialog->findChild<QCheckBox*>("RemoveMissing");
    auto* limit = dialog->findChild<QSpinBox*>("RemovalLimit");
    // Three entries: a "none" entry, then FIRMA and ORT.
    QCOMPARE(column->count(), 3); // none, then the table's columns
    QCOMPARE(column->itemText(1), QStringLiteral("FIRMA"));
    // The removal needs a key column, so it stays disabled while "none" is chosen.
    QVERIFY2(!remove->isEnabled(), "the removal needs a key column");
    // The default removal limit is 10.
    QCOMPARE(limit->value(), 10);
    column->setCurrentIndex(1);
    QVERIFY(remove->isEnabled());
    remove->setChecked(true);
    limit->setValue(25);
    // OK takes over the three choices into the definition.
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!window.findChild<QDialog*>("KeyOptionsDialog"));

    const fs::path file = definitionFile("schluessel.def");
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.findChild<QAction*>("mnudefsave")->trigger();
    // The three key options are the last lines the file holds.
    QVERIFY(readAll(file).ends_with("SCHLUESSEL=FIRMA\r\nENTFERNEN=1\r\nENTFERNENGRENZE=25\r\n"));

    // Closing the definition forgets them (a new one starts without); loading the file brings them back.
    window.findChild<QAction*>("mbuschl")->trigger();
    // At the start panel there is no definition, so the key options menu item is disabled.
    QVERIFY2(!window.findChild<QAction*>("mnuschluessel")->isEnabled(), "nothing to set at the start panel");
    // A new definition starts with no key column and no removal.
    window.findChild<QAction*>("mnudefnew")->trigger();
    dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QComboBox*>("KeyColumn")->currentIndex(), 0);
    QVERIFY(!dialog->findChild<QCheckBox*>("RemoveMissing")->isChecked());
    // Cancel closes the dialog without taking anything over.
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QTRY_VERIFY(!window.findChild<QDialog*>("KeyOptionsDialog"));
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.findChild<QAction*>("mnudefload")->trigger();
    dialog = openDialog();
    QCOMPARE(dialog->findChild<QComboBox*>("KeyColumn")->currentText(), QStringLiteral("FIRMA"));
    QVERIFY(dialog->findChild<QCheckBox*>("RemoveMissing")->isChecked());
    QCOMPARE(dialog->findChild<QSpinBox*>("RemovalLimit")->value(), 25);
    // Closed by hand so that no dialog is left open for the next step.
    dialog->close();
    QVERIFY(window.dialogs().messages().empty());
}

void WindowFlowsTest::savingLeavesThePasswordOutUnlessAsked() {
    MainWindow& window = openWindow("DEUTSCH");
    // Typed before connecting: the box is locked while connected.
    window.findChild<QAction*>("mnudefnew")->trigger();
    // Text3 is locked while connected, so the password must be typed before
    // prepareLinkedDefinition connects.
    QTest::keyClicks(child<QLineEdit>(window, "Text3"), QStringLiteral("Geheim-4711"));
    QCOMPARE(child<QLineEdit>(window, "Text3")->text(), QStringLiteral("Geheim-4711"));
    prepareLinkedDefinition();
    auto* savePassword = window.findChild<QAction*>("mnupasswort");
    QVERIFY(savePassword->isCheckable());
    // Saving the password is off for a new definition.
    QVERIFY2(!savePassword->isChecked(), "off for a new definition");
    const fs::path without = definitionFile("ohne.def");
    window.dialogs().setNextFileName(QString::fromStdString(without.string()));
    // The answer is prepared for the one notice that a password is left out of the file.
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    window.findChild<QAction*>("mnudefsave")->trigger();
    // Said once, with the ways an unattended run takes a password instead.
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    QVERIFY2(window.dialogs().messages().front().text.contains(QStringLiteral("--password-env")),
             qPrintable(window.dialogs().messages().front().text));
    // Clearing the list lets the empty list after the second save prove the notice came only once.
    window.dialogs().clearMessages();
    window.dialogs().setNextFileName(QString::fromStdString(without.string()));
    window.findChild<QAction*>("mnudefsave")->trigger();
    QVERIFY2(window.dialogs().messages().empty(), "said once");
    const std::string saved = readAll(without);
    QVERIFY(saved.starts_with("DSN=Kunden\r\nUSER=\r\nPASSWORT=\r\nTABELLE=ADRESSEN\r\n"));
    QVERIFY(saved.find("Geheim-4711") == std::string::npos);
    // Only the file goes without the password; the box in the window keeps it.
    QCOMPARE(child<QLineEdit>(window, "Text3")->text(), QStringLiteral("Geheim-4711")); // only the file goes without

    // Triggering the checkable item turns saving the password on.
    savePassword->trigger();
    const fs::path with = definitionFile("mit.def");
    window.dialogs().setNextFileName(QString::fromStdString(with.string()));
    window.findChild<QAction*>("mnudefsave")->trigger();
    QVERIFY(readAll(with).find("\r\nPASSWORT=Geheim-4711\r\n") != std::string::npos);

    // Loading sets the item from the file: on for one that held a password, so it keeps it.
    for (const auto& [file, held] : {std::pair{without, false}, std::pair{with, true}, std::pair{without, false}}) {
        window.dialogs().setNextFileName(QString::fromStdString(file.string()));
        window.findChild<QAction*>("mnudefload")->trigger();
        QCOMPARE(savePassword->isChecked(), held);
    }
    QVERIFY(window.dialogs().messages().empty());
}

void WindowFlowsTest::aPasswordFileOthersMayReadIsRefusedOnConnect() {
    const fs::path passwordFile = m_folder->path() / "kunden.passwort";
    std::ofstream(passwordFile) << "Geheim-4711\n";
    // Mode 0640: the group may read the password file.
    fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path file = definitionFile("datei.def");
    // The definition names the password file relative to the definition's own folder.
    std::ofstream(file, std::ios::binary) << "DSN=Kunden\r\nPASSWORT=\r\nTABELLE=ADRESSEN\r\n"
                                          << "PASSWORTDATEI=kunden.passwort\r\n";
    MainWindow& window = openWindow("DEUTSCH");
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    window.findChild<QAction*>("mnudefload")->trigger();
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    const auto& message = window.dialogs().messages().front();
    // The error detail names the password file's path but never its contents.
    QVERIFY2(message.detail.contains(QString::fromStdString(passwordFile.string())), qPrintable(message.detail));
    QVERIFY(!message.detail.contains(QStringLiteral("Geheim-4711")));
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Datenbank nicht verbunden"));

    // Once only its owner may read it, the same definition connects.
    fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.findChild<QAction*>("mnudefload")->trigger();
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Datenbank verbunden"));
}

void WindowFlowsTest::loadingADefinitionWithAStatementListsTheStatementsColumns() {
    const fs::path file = definitionFile("sql.def");
    {
        std::ofstream out(file, std::ios::binary);
        // The stored table name is lower case, and the statement renames ORT to STADT.
        out << "DSN=Kunden\r\nTABELLE=adressen\r\nSQL=select ORT as STADT from ADRESSEN where FIRMA <> ''\r\n";
    }
    MainWindow& window = openWindow("DEUTSCH");
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.findChild<QAction*>("mnudefload")->trigger();
    // The stored name is found whatever its case, and the statement's columns replace the table's.
    QCOMPARE(selected(child<QListWidget>(window, "List1")), QStringLiteral("ADRESSEN"));
    // List2 shows the statement's one column STADT, not ADRESSEN's FIRMA and ORT.
    QCOMPARE(entries(child<QListWidget>(window, "List2")), QStringList({"STADT"}));
}

void WindowFlowsTest::cancellingTheOpenDialogKeepsTheConnectionAndTheLinks() {
    MainWindow& window = openWindow("DEUTSCH");
    prepareLinkedDefinition();
    const QStringList links = entries(child<QListWidget>(window, "List4"));
    // An empty file name stands for a cancelled open dialog.
    window.dialogs().setNextFileName(QString());
    window.findChild<QAction*>("mnudefload")->trigger();
    QCOMPARE(entries(child<QListWidget>(window, "List4")), links);
    QVERIFY(!entries(child<QListWidget>(window, "List1")).isEmpty());
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Datenbank verbunden"));

    // A file that cannot be read is reported and costs nothing either.
    window.dialogs().setNextFileName(QString::fromStdString(definitionFile("missing.def").string()));
    // The answer is prepared for the error box.
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    window.findChild<QAction*>("mnudefload")->trigger();
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    QCOMPARE(window.dialogs().messages().front().icon, QMessageBox::Critical);
    // The failed load leaves the links as they were.
    QCOMPARE(entries(child<QListWidget>(window, "List4")), links);
}

void WindowFlowsTest::aFileThatIsNoDefinitionIsReportedAndTheWindowStays_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The fixed seed 17 gives the same 3000 bytes on every run.
    std::mt19937 random(17);
    QByteArray noise;
    for (int i = 0; i < 3000; ++i) {
        // Only the low byte of each draw is kept, so every value from 0 to 255 can occur.
        noise.append(static_cast<char>(random() & 0xFF));
    }
    QTest::addRow("3000 random bytes") << noise;
    // These keys differ in case from the ones the reader knows, or are not keys at all, so the
    // file still counts as no definition.
    QTest::addRow("lines without a known key") << QByteArray("dsn=Kunden\r\nTabelle=X\r\n[ODBC]\r\n");
    // An empty file has no lines at all.
    QTest::addRow("empty") << QByteArray();
}

void WindowFlowsTest::aFileThatIsNoDefinitionIsReportedAndTheWindowStays() {
    QFETCH(QByteArray, bytes);
    const fs::path file = definitionFile("zufall.def");
    // write() takes the byte count explicitly, so zero bytes inside the noise are written too.
    std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
    MainWindow& window = openWindow("ENGLISH");
    prepareLinkedDefinition();
    auto* list4 = child<QListWidget>(window, "List4");
    const QStringList links = entries(list4);
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    window.findChild<QAction*>("mnudefload")->trigger();
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    // The whole text is compared; %1 is the file's path as the open dialog returned it.
    QCOMPARE(window.dialogs().messages().front().text,
             QStringLiteral("\"%1\" is not a definition file: not one of its lines names a key of a definition. "
                            "The window stays as it is.")
                 .arg(QString::fromStdString(file.string())));
    QCOMPARE(entries(list4), links);
    QCOMPARE(selected(child<QListWidget>(window, "List1")), QStringLiteral("ADRESSEN"));
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Database connected"));
    QVERIFY(child<QWidget>(window, "Command5")->isEnabled());
}

void WindowFlowsTest::linkEditDialogReplacesTheSelectedEntry() {
    MainWindow& window = openWindow("ENGLISH");
    prepareLinkedDefinition();
    auto* list2 = child<QListWidget>(window, "List2");
    auto* list3 = child<QListWidget>(window, "List3");
    auto* list4 = child<QListWidget>(window, "List4");
    clickItem(list2, 1);
    // In an English window the ORT field is labelled "City".
    clickItem(list3, rowOf(list3, QStringLiteral("City")));
    QTest::mouseClick(child<QPushButton>(window, "Command3"), Qt::LeftButton);
    QCOMPARE(entries(list4), QStringList({"(FIRMA)>(Display_Name)", "(ORT)>(City)"}));

    // The double click opens the link editor on row 0, the FIRMA link.
    doubleClickItem(list4, 0);
    auto* dialog = window.findChild<QDialog*>("LinkEditDialog");
    QVERIFY(dialog);
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("linked Fields work on"));
    auto* text1 = dialog->findChild<QLineEdit*>("Text1");
    QCOMPARE(text1->text(), QStringLiteral("(FIRMA)>(Display_Name)"));

    // With an empty box, OK must neither close the dialog nor change List4.
    text1->clear();
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY2(dialog->isVisible(), "OK on an empty box does nothing");

    QTest::keyClicks(text1, QStringLiteral("(FIRMA) - (ORT)>(Display_Name)"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QTRY_VERIFY(!window.findChild<QDialog*>("LinkEditDialog"));
    // The edited link is appended at the end, and the original row 0 is gone.
    QCOMPARE(entries(list4), QStringList({"(ORT)>(City)", "(FIRMA) - (ORT)>(Display_Name)"}));
    // Command14 is disabled because nothing is selected after the replace.
    QVERIFY(!child<QWidget>(window, "Command14")->isEnabled());
}

// Unlink, Kombifeld and the link editor each take the selected entry away; Qt would select the next
// line by itself, and a following Unlink would remove a link nobody chose.
void WindowFlowsTest::removingALinkLeavesNoEntrySelected() {
    MainWindow& window = openWindow("DEUTSCH");
    prepareLinkedDefinition();
    auto* list2 = child<QListWidget>(window, "List2");
    auto* list3 = child<QListWidget>(window, "List3");
    auto* list4 = child<QListWidget>(window, "List4");
    auto* command4 = child<QPushButton>(window, "Command4");
    // Links ORT to "Ort" using the German label, as linkTheCity does.
    const auto linkOrt = [&] {
        clickItem(list2, 1);
        clickItem(list3, rowOf(list3, QStringLiteral("Ort")));
        QTest::mouseClick(child<QPushButton>(window, "Command3"), Qt::LeftButton);
    };
    // Checks the expected list and that nothing is selected. It then clicks the disabled Unlink
    // button and checks that the click changes nothing.
    const auto nothingLeftToUnlink = [&](const QStringList& expected) {
        QCOMPARE(entries(list4), expected);
        QVERIFY(list4->selectedItems().isEmpty());
        QVERIFY(!command4->isEnabled());
        QTest::mouseClick(command4, Qt::LeftButton);
        QCOMPARE(entries(list4), expected);
    };
    linkOrt();
    QCOMPARE(entries(list4), QStringList({"(FIRMA)>(Angezeigter_Name)", "(ORT)>(Ort)"}));

    clickItem(list4, 0);
    // Unlinks row 0, the FIRMA link, leaving only ORT.
    QTest::mouseClick(command4, Qt::LeftButton);
    nothingLeftToUnlink({"(ORT)>(Ort)"});

    clickItem(list2, 0);
    clickItem(list3, rowOf(list3, QStringLiteral("Angezeigter_Name")));
    QTest::mouseClick(child<QPushButton>(window, "Command3"), Qt::LeftButton);
    // Selects column FIRMA again and link entry 0, "(ORT)>(Ort)". Command14 then combines them
    // into "(ORT)(FIRMA)>(Ort)", which is appended at the end.
    clickItem(list2, 0);
    clickItem(list4, 0);
    QTest::mouseClick(child<QPushButton>(window, "Command14"), Qt::LeftButton);
    nothingLeftToUnlink({"(FIRMA)>(Angezeigter_Name)", "(ORT)(FIRMA)>(Ort)"});

    doubleClickItem(list4, 0);
    auto* dialog = window.findChild<QDialog*>("LinkEditDialog");
    QVERIFY(dialog);
    // OK with unchanged text still takes the entry out and appends it again, so it moves to the
    // end.
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QTRY_VERIFY(!window.findChild<QDialog*>("LinkEditDialog"));
    nothingLeftToUnlink({"(ORT)(FIRMA)>(Ort)", "(FIRMA)>(Angezeigter_Name)"});
}

void WindowFlowsTest::runShowsItsProgressAndEndMessageAndLocksTheWindowMeanwhile() {
    MainWindow& window = openWindow("DEUTSCH");
    prepareLinkedDefinition();
    auto* command5 = child<QPushButton>(window, "Command5");
    QVERIFY(command5->isEnabled());

    // The answer is prepared for the end message.
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    // The click runs the whole transfer before returning, so the end message is already recorded.
    QTest::mouseClick(command5, Qt::LeftButton);

    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    const auto& end = window.dialogs().messages().front();
    QCOMPARE(end.icon, QMessageBox::Information);
    QCOMPARE(end.title, QStringLiteral("Korvex 1.07"));
    QCOMPARE(end.text, QStringLiteral("Datenübertragung beendet. 3 Datensätze übertragen."));
    // Four rows in ADRESSEN, one with an empty FIRMA that is skipped, gives 3 items.
    QCOMPARE(m_archive->items().size(), std::size_t{3});
    // After the run, the count, the progress bar and the status line are reset.
    QVERIFY(child<QLabel>(window, "Label18")->text().isEmpty());
    QCOMPARE(child<QProgressBar>(window, "ProgressBar1")->value(), 0);
    QVERIFY(child<QLabel>(window, "Label23")->text().isEmpty());
    QVERIFY(command5->isEnabled());
    QVERIFY(child<QWidget>(window, "List4")->isEnabled());
    QVERIFY(window.findChild<QAction*>("mnudefload")->isEnabled());

    // A run long enough to process events on the way.
    auto* list1 = child<QListWidget>(window, "List1");
    // VIELE replaces ADRESSEN; the FIRMA link stays in List4 until removed.
    doubleClickItem(list1, rowOf(list1, QStringLiteral("VIELE")));
    // Unlink with no entry selected does nothing.
    QTest::mouseClick(child<QPushButton>(window, "Command4"), Qt::LeftButton); // nothing selected: no change
    auto* list4 = child<QListWidget>(window, "List4");
    clickItem(list4, 0);
    QTest::mouseClick(child<QPushButton>(window, "Command4"), Qt::LeftButton);
    clickItem(child<QListWidget>(window, "List2"), 0);
    // List3 still holds its earlier selection, Angezeigter_Name, so this links NAME to it.
    QTest::mouseClick(child<QPushButton>(window, "Command3"), Qt::LeftButton);
    QCOMPARE(entries(list4), QStringList({"(NAME)>(Angezeigter_Name)"}));
    // Read while the run is going: the first event processing happens inside the run.
    bool lockedDuringRun = false;
    QString countDuringRun;
    // Checks the lock at the first event processing inside the run: the run button, the links list
    // and three menu items are disabled. Label18, the record count, stays enabled.
    duringNextRun(command5, [&] {
        lockedDuringRun = !command5->isEnabled() && !child<QWidget>(window, "List4")->isEnabled() &&
                          !window.findChild<QAction*>("mnudefload")->isEnabled() &&
                          !window.findChild<QAction*>("mnuschluessel")->isEnabled() &&
                          !window.findChild<QAction*>("mnurueckgaengig")->isEnabled() &&
                          child<QWidget>(window, "Label18")->isEnabled();
        // The first moment comes once the records are counted; a later one after some were written.
        auto* count = child<QLabel>(window, "Label18");
        // The count is polled through later passes of the event loop until it shows a number above
        // 0.
        onceReady(
            &window, [count] { return count->text().toInt() > 0; },
            [&countDuringRun, count] { countDuringRun = count->text(); });
    });
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(command5, Qt::LeftButton);
    // Both flags are read only after the click returns, when the run has ended.
    QVERIFY(lockedDuringRun);
    QVERIFY2(countDuringRun.toInt() > 0, qPrintable(countDuringRun));
    // back() is this run's end message; the first run's message is still first in the list.
    QCOMPARE(window.dialogs().messages().back().text,
             QStringLiteral("Datenübertragung beendet. %1 Datensätze übertragen.").arg(kManyRecords));
}

// The layout gives the count five digits' room; a run of a million records shows all seven.
void WindowFlowsTest::theRecordCountShowsEveryDigit() {
    MainWindow& window = openWindow("DEUTSCH");
    auto* count = child<QLabel>(window, "Label18");
    auto* close = child<QLabel>(window, "Label20");
    // RunProgress is built directly on the window's bar and labels, with callbacks that do nothing
    // and never cancel, so no run is needed.
    korvex::ui::RunProgress progress(
        {child<QProgressBar>(window, "ProgressBar1"), child<QLabel>(window, "Label23"), count, "DEUTSCH"},
        [](const QString&) {}, [] { return false; });
    // A range of two million, then 1234567 done: seven digits, two more than the layout leaves
    // room for.
    progress.progressRange(2000000);
    progress.transferred(1234567);
    progress.finished("");
    QCOMPARE(count->text(), QStringLiteral("1234567"));
    // The text must fit the label's width as drawn in its font.
    QVERIFY2(count->fontMetrics().horizontalAdvance(count->text()) <= count->width(),
             qPrintable(QString::number(count->width())));
    // Label20, the closing bracket, must start right of the count's right edge.
    QVERIFY2(close->x() >= count->x() + count->width(), "the bracket follows the count");
}

void WindowFlowsTest::theProgressBarStandsFullWhenTheRunCompletes() {
    MainWindow& window = openWindow("DEUTSCH");
    prepareLinkedDefinition();
    auto* bar = child<QProgressBar>(window, "ProgressBar1");
    bool full = false;
    // The bar is reset to 0 after the run, so whether it reached its maximum can only be seen from
    // its valueChanged signals. The value 0 is excluded, so a bar whose maximum is 0 does not
    // count as full.
    QObject::connect(bar, &QProgressBar::valueChanged, bar,
                     [bar, &full](int value) { full = full || (value > 0 && value == bar->maximum()); });
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(window, "Command5"), Qt::LeftButton);
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    QVERIFY2(full, "the bar stood one record short of the end");
    QCOMPARE(bar->value(), 0);
}

void WindowFlowsTest::runErrorShowsTheBoxWithTheSystemsWords_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("detail");
    // The caption and detail must start with these words in the window's language. The archive
    // path in the detail stays as written.
    QTest::addRow("English") << "ENGLISH"
                             << "Error "
                             << "the archive ARCHIVE/USER/nowhere does not exist: there is no folder ";
    QTest::addRow("German") << "DEUTSCH"
                            << "Fehler "
                            << "das Archiv ARCHIVE/USER/nowhere existiert nicht: es gibt keinen Ordner ";
}

// The detail Korvex writes itself follows the window's language; the paths in it stay as they are.
void WindowFlowsTest::runErrorShowsTheBoxWithTheSystemsWords() {
    QFETCH(QString, language);
    QFETCH(QString, caption);
    QFETCH(QString, detail);
    MainWindow& window = openWindow(language.toLatin1().constData());
    prepareLinkedDefinition();
    auto* text5 = child<QLineEdit>(window, "Text5");
    // An archive that does not exist makes the run fail.
    text5->setText(QStringLiteral("ARCHIVE/USER/nowhere"));
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(window, "Command5"), Qt::LeftButton);
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    const auto& error = window.dialogs().messages().front();
    QCOMPARE(error.icon, QMessageBox::Critical);
    QVERIFY2(error.title.startsWith(caption), qPrintable(error.title));
    // The detail leads with the cause in the window's language.
    QVERIFY2(error.detail.startsWith(detail), qPrintable(error.detail));
    // The numbered text is the unknown error's: the cause is said in the box itself, and the fix.
    QVERIFY2(error.text.contains(detail), qPrintable(error.text));
    // The box's text also holds the cause and the command that creates the missing archive.
    QVERIFY2(error.text.contains(QStringLiteral("korvex-archive create ARCHIVE/USER/nowhere")), qPrintable(error.text));
    // A failed run leaves the archive empty.
    QVERIFY(m_archive->items().empty());
    QVERIFY2(child<QWidget>(window, "Command5")->isEnabled(), "the window is usable again");
    QVERIFY(text5->isEnabled());
}

void WindowFlowsTest::closingDuringARunAsksAndCancelsBetweenRecords() {
    MainWindow& window = openWindow("DEUTSCH");
    connectTo(window, QStringLiteral("Kunden"));
    auto* list1 = child<QListWidget>(window, "List1");
    doubleClickItem(list1, rowOf(list1, QStringLiteral("VIELE")));
    clickItem(child<QListWidget>(window, "List2"), 0);
    auto* list3 = child<QListWidget>(window, "List3");
    clickItem(list3, rowOf(list3, QStringLiteral("Angezeigter_Name")));
    QTest::mouseClick(child<QPushButton>(window, "Command3"), Qt::LeftButton);
    // setText replaces whatever Text5 held; here it is empty, as the definition is new.
    child<QLineEdit>(window, "Text5")
        ->setText(QString::fromLatin1(korvex::transfer::testing::ArchiveFixture::kArchive));

    // Closed once some records were written.
    auto* count = child<QLabel>(window, "Label18");
    // Closes the window once the count shows that some records were written.
    duringNextRun(child<QPushButton>(window, "Command5"), [&window, count] {
        onceReady(
            &window, [count] { return count->text().toInt() > 0; }, [&window] { window.close(); });
    });
    // Yes answers the question whether to stop the running transfer.
    window.dialogs().setNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(child<QPushButton>(window, "Command5"), Qt::LeftButton);

    // Only the close question appears; a cancelled run shows no end message.
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    QCOMPARE(window.dialogs().messages().front().icon, QMessageBox::Question);
    QVERIFY(!window.isVisible());
    const std::size_t saved = m_archive->items().size();
    // Cancelling between records keeps what was written: more than 0, fewer than all 20000.
    QVERIFY2(saved > 0 && saved < std::size_t{kManyRecords}, qPrintable(QString::number(saved)));
}

void WindowFlowsTest::undoingTheLastRunAsksWithItsPredictionThenPutsTheArchiveBack() {
    // The archive already holds Beta AG with city "Alt", so the run updates one item and creates
    // two.
    m_archive->addItems({"Beta AG"}); // City "Alt"
    MainWindow& window = openWindow("DEUTSCH");
    auto* undo = window.findChild<QAction*>("mnurueckgaengig");
    auto* keys = window.findChild<QAction*>("mnuschluessel");
    QVERIFY2(!undo->isEnabled() && !keys->isEnabled(), "nothing to act on at the start panel");
    prepareLinkedDefinition();
    // With the city linked, the run changes Beta AG's city, which undo must put back.
    linkTheCity();
    QVERIFY(keys->isEnabled());
    QVERIFY2(!undo->isEnabled(), "a definition that never ran has nothing to undo");
    const fs::path file = definitionFile("rueckgaengig.def");
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.findChild<QAction*>("mnudefsave")->trigger();
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(window, "Command5"), Qt::LeftButton);
    // Alpha GmbH and Gamma KG created plus Beta AG updated gives 3 items.
    QCOMPARE(m_archive->items().size(), std::size_t{3});
    window.dialogs().clearMessages();

    // "No" leaves the archive as it is.
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("Letzten Lauf rückgängig machen"));
    window.dialogs().setNextAnswer(QMessageBox::No);
    undo->trigger();
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    const QString question = window.dialogs().messages().front().text;
    // The question predicts 3 items to reset and none changed since the run.
    QVERIFY2(question.contains(QStringLiteral("3 Adressen werden zurückgesetzt; 0 seit dem Lauf geänderte")),
             qPrintable(question));
    // The run's time must be shown in local time, with neither "UTC" nor a 'Z' suffix.
    QVERIFY2(!question.contains(QStringLiteral("UTC")) && !question.contains(QLatin1Char('Z')),
             "the run's time in local time");
    QCOMPARE(m_archive->items().size(), std::size_t{3});

    // The answers are queued in order: Yes for the question, Ok for the result message.
    window.dialogs().setNextAnswer(QMessageBox::Yes);
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    undo->trigger();
    // Three messages: the declined question, the accepted question and the result.
    QCOMPARE(window.dialogs().messages().size(), std::size_t{3});
    QVERIFY2(window.dialogs().messages().back().text.contains(QStringLiteral("3 Adressen zurückgesetzt")),
             qPrintable(window.dialogs().messages().back().text));
    const auto items = m_archive->items();
    // The two created items are gone, and Beta AG's city is back to "Alt".
    QCOMPARE(items.size(), std::size_t{1});
    QCOMPARE(items.front().city, korvex::core::Value("Alt"));

    // Nothing is left to undo: the menu no longer offers it.
    QVERIFY(!undo->isEnabled());
}

void WindowFlowsTest::aRemovalBeyondTheLimitIsAskedForAtTheWindow() {
    // Uses a separate connection so the table changes happen outside the window's own connection.
    const auto sql = [](const std::string& statement) {
        korvex::source::Connection other;
        other.connect("Kunden", "", "");
        other.executeDirect(statement);
    };
    sql("create table NUMMERN (NR text, NAME text)");
    // NUMMERN gets 10 rows, N1 to N10, each with a name.
    sql("insert into NUMMERN with recursive n(i) as (select 1 union all select i + 1 from n where i < 10) "
        "select 'N' || i, 'Nummer ' || i from n");
    MainWindow& window = openWindow("DEUTSCH");
    connectTo(window, QStringLiteral("Kunden"));
    auto* list1 = child<QListWidget>(window, "List1");
    auto* list2 = child<QListWidget>(window, "List2");
    auto* list3 = child<QListWidget>(window, "List3");
    doubleClickItem(list1, rowOf(list1, QStringLiteral("NUMMERN")));
    // Row 1 of NUMMERN's columns is NAME.
    clickItem(list2, 1);
    clickItem(list3, rowOf(list3, QStringLiteral("Angezeigter_Name")));
    QTest::mouseClick(child<QPushButton>(window, "Command3"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(window, "Text5"),
                     QString::fromLatin1(korvex::transfer::testing::ArchiveFixture::kArchive));
    window.findChild<QAction*>("mnuschluessel")->trigger();
    auto* keyOptions = window.findChild<QDialog*>("KeyOptionsDialog");
    // Index 0 is "none", so index 1 is NR.
    keyOptions->findChild<QComboBox*>("KeyColumn")->setCurrentIndex(1); // NR
    keyOptions->findChild<QCheckBox*>("RemoveMissing")->setChecked(true);
    QTest::mouseClick(keyOptions->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);

    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(window, "Command5"), Qt::LeftButton);
    // The first run creates all 10 items.
    QCOMPARE(m_archive->items().size(), std::size_t{10});
    sql("delete from NUMMERN where NR in ('N1', 'N2', 'N3')"); // 30 %, over the 10 % allowed
    window.dialogs().clearMessages();

    // "No" is an answer, not an error: the run completes without the deletion and says so.
    window.dialogs().setNextAnswer(QMessageBox::No);
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(window, "Command5"), Qt::LeftButton);
    // The removal question, then the end message.
    QCOMPARE(window.dialogs().messages().size(), std::size_t{2});
    QVERIFY2(window.dialogs().messages().front().text.contains(QStringLiteral("3 der 10 Adressen")),
             qPrintable(window.dialogs().messages().front().text));
    const auto end = window.dialogs().messages().back();
    QCOMPARE(end.icon, QMessageBox::Information);
    QVERIFY2(end.text.startsWith(QStringLiteral("Datenübertragung beendet.")), qPrintable(end.text));
    QVERIFY2(end.text.contains(QStringLiteral("Das Löschen der 3 Adressen")), qPrintable(end.text));
    // No deletion took place, so all 10 items remain.
    QCOMPARE(m_archive->items().size(), std::size_t{10});

    window.dialogs().clearMessages();
    window.dialogs().setNextAnswer(QMessageBox::Yes);
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(window, "Command5"), Qt::LeftButton);
    QCOMPARE(window.dialogs().messages().back().icon, QMessageBox::Information);
    // The three items whose rows were deleted are removed: 10 - 3 = 7.
    QCOMPARE(m_archive->items().size(), std::size_t{7});
    // The table is dropped because the data source is shared with later tests.
    sql("drop table NUMMERN");
}

void WindowFlowsTest::testRunShowsWhatARunWouldDoAndWritesNothing() {
    m_archive->addItems({"Beta AG"}); // City "Alt"
    MainWindow& window = openWindow("DEUTSCH");
    auto* probelauf = window.findChild<QAction*>("mnuprobelauf");
    auto* bericht = window.findChild<QAction*>("mnubericht");
    QCOMPARE(probelauf->text(), QStringLiteral("Probelauf"));
    QVERIFY2(!probelauf->isEnabled(), "nothing to run yet");
    QVERIFY(!bericht->isEnabled());
    prepareLinkedDefinition();
    linkTheCity();
    QVERIFY(probelauf->isEnabled());

    // A test run writes nothing and opens its report dialog instead of an end message.
    probelauf->trigger();
    QVERIFY2(window.dialogs().messages().empty(), "no end message: nothing was transferred");
    QCOMPARE(m_archive->items().size(), std::size_t{1});
    QCOMPARE(m_archive->items().front().city, korvex::core::Value("Alt"));
    auto* report = window.findChild<QDialog*>("RunReportDialog");
    QVERIFY(report);
    QCOMPARE(report->windowTitle(), QStringLiteral("Probelauf"));
    const QString summary = report->findChild<QLabel*>("Summary")->text();
    // Alpha GmbH and Gamma KG would be created and Beta AG updated; the row with no name is passed
    // over.
    QVERIFY2(summary.startsWith(QStringLiteral(
                 "4 Datensätze: 2 würden angelegt, 1 würde aktualisiert (davon unverändert: 0), 1 ohne")),
             qPrintable(summary));
    QVERIFY(summary.contains(QStringLiteral("Es wurde nichts geschrieben.")));
    auto* records = report->findChild<QTableView*>("Records");
    // Three record rows, one for each row that is not passed over; row 1 is Beta AG.
    QCOMPARE(records->model()->rowCount(), 3);
    QCOMPARE(records->model()->index(1, 1).data().toString(), QStringLiteral("Beta AG"));
    QCOMPARE(records->model()->index(1, 0).data().toString(), QStringLiteral("aktualisieren"));
    // In the window's words: the field's label, not the item's property name.
    QVERIFY2(records->model()->index(1, 2).data().toString().contains(QStringLiteral("Ort: \"Alt\" → \"Bonn\"")),
             qPrintable(records->model()->index(1, 2).data().toString()));
    report->close();

    // The real run that follows does what the test run said; its report is there afterwards.
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    // The real run afterwards leaves three items and enables the report menu item.
    QTest::mouseClick(child<QPushButton>(window, "Command5"), Qt::LeftButton);
    QCOMPARE(m_archive->items().size(), std::size_t{3});
    QVERIFY(bericht->isEnabled());
    bericht->trigger();
    report = window.findChild<QDialog*>("RunReportDialog");
    QVERIFY(report);
    QVERIFY2(report->findChild<QLabel*>("Summary")->text().startsWith(
                 QStringLiteral("4 Datensätze: 2 angelegt, 1 aktualisiert")),
             qPrintable(report->findChild<QLabel*>("Summary")->text()));
    report->close();
}

void WindowFlowsTest::reportSummaryCountsInSingularAndPlural_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("summary");
    QTest::addRow("German, one") << false << 1
                                 << "1 Datensatz: 1 würde angelegt, 1 würde aktualisiert (davon unverändert: 0), 1 "
                                    "ohne angezeigten Namen übergangen, 1 würde zuvor gelöscht";
    QTest::addRow("German, two") << false << 2
                                 << "2 Datensätze: 2 würden angelegt, 2 würden aktualisiert (davon unverändert: 1), "
                                    "2 ohne angezeigten Namen übergangen, 2 würden zuvor gelöscht";
    QTest::addRow("English, one") << true << 1
                                  << "1 source record: 1 would be created, 1 would be updated (of them unchanged: 0), "
                                     "1 left alone without a display name, 1 would be deleted first";
    QTest::addRow("English, two") << true << 2
                                  << "2 source records: 2 would be created, 2 would be updated (of them unchanged: "
                                     "1), 2 left alone without a display name, 2 would be deleted first";
}

void WindowFlowsTest::reportSummaryCountsInSingularAndPlural() {
    QFETCH(bool, english);
    QFETCH(int, count);
    QFETCH(QString, summary);
    korvex::runs::RunReport report;
    // Marks the report as a test run, so the summary uses the conditional "würde"/"would" wording.
    report.dryRun = true;
    // Every count is set to `count`, so 1 gives the singular throughout and 2 the plural.
    report.sourceRecords = report.created = report.updated = report.skippedWithoutDisplayName = report.deleted = count;
    // unchanged is one less than updated: 0 for 1 update, 1 for 2.
    report.unchanged = count - 1;
    const std::string language = english ? "ENGLISH" : "DEUTSCH";
    const QString shown = korvex::ui::RunReportDialog::summary(report, language);
    // The updates that would change nothing are told apart, beside the count they belong to.
    QVERIFY2(shown.startsWith(summary), qPrintable(shown));
}

void WindowFlowsTest::aRunWaitsForAnotherRunIntoItsArchiveAndSaysSo() {
    MainWindow& window = openWindow("DEUTSCH");
    prepareLinkedDefinition();
    // Another run holds the archive; it ends once the window has said that it waits.
    auto session = m_archive->api().open(korvex::archive::Access::Write);
    auto archive = session->openArchive(korvex::transfer::testing::ArchiveFixture::kArchive);
    auto lease = archive->lockForRun([] { return true; });
    QString said;
    QTimer watch;
    // The timer fires whenever the run processes events. Once the status starts with "warte", it
    // records the text and releases the lock, so the run can proceed.
    QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        const QString status = child<QLabel>(window, "Label23")->text();
        // Checking `lease` first makes the lock be released only once.
        if (lease && status.startsWith(QStringLiteral("warte"))) {
            said = status;
            lease.reset();
        }
    });
    // The timer is polled every 10 ms.
    watch.start(10);
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(window, "Command5"), Qt::LeftButton);
    watch.stop();
    // The waiting message names the archive being waited for.
    QVERIFY2(said.contains(QString::fromLatin1(korvex::transfer::testing::ArchiveFixture::kArchive)), qPrintable(said));
    QVERIFY(!lease);
    QCOMPARE(m_archive->items().size(), std::size_t{3});
    // The session is closed after the run has finished writing.
    session->close();
}

void WindowFlowsTest::batchModeWithTheWindowRunsAndCloses() {
    const fs::path file = definitionFile("batch.def");
    // The table name is written in lower case.
    writeDefinition(file, "adressen", korvex::transfer::testing::ArchiveFixture::kArchive);
    MainWindow& window = openWindow("DEUTSCH");
    // runBatch returns once the run has ended and the window has closed.
    window.runBatch(batchRun(file.string()));
    QVERIFY(!window.isVisible());
    QCOMPARE(window.exitStatus(), 0);
    QVERIFY2(window.dialogs().messages().empty(), "no message box announces the end");
    const auto items = m_archive->items();
    QCOMPARE(items.size(), std::size_t{3});
    QCOMPARE(items.front().city, korvex::core::Value("Berlin"));
    // One run leaves one tic text in the archive.
    QCOMPARE(m_archive->ticTexts().size(), std::size_t{1});
}

void WindowFlowsTest::batchModeErrorLeavesTheWindowOpenAndFailsTheExit() {
    const fs::path file = definitionFile("broken.def");
    writeDefinition(file, "ADRESSEN", "ARCHIVE/USER/nowhere");
    MainWindow& window = openWindow("DEUTSCH");
    // The answer is prepared for the error box of the failed run.
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    window.runBatch(batchRun(file.string()));
    QVERIFY(window.isVisible());
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    QCOMPARE(window.dialogs().messages().front().icon, QMessageBox::Critical);
    QVERIFY2(child<QWidget>(window, "Command5")->isEnabled(), "the user may finish the run by hand");
    // Closing after the error sets the exit status to 1.
    window.close();
    QCOMPARE(window.exitStatus(), 1);
}

void WindowFlowsTest::batchModeWritesTheReportAndTheEndMessageAsAsked_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("details");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("printed");
    const QString archive = QString::fromLatin1(korvex::transfer::testing::ArchiveFixture::kArchive);
    QTest::addRow("complete") << archive << false << "complete"
                              << "Datenübertragung beendet. 3 Datensätze übertragen.\n";
    QTest::addRow("complete, with details") << archive << true << "complete"
                                            << "Datenübertragung beendet. 3 Datensätze übertragen.\n";
    // A failed run prints nothing and creates nothing.
    QTest::addRow("failed") << "ARCHIVE/USER/nowhere" << false << "failed"
                            << "";
}

// --report and --verbose work with the window as they do without it: yesterday's report is replaced
// by today's, also after a failure, and a complete run prints its end message.
void WindowFlowsTest::batchModeWritesTheReportAndTheEndMessageAsAsked() {
    QFETCH(QString, archive);
    QFETCH(bool, details);
    QFETCH(QString, state);
    QFETCH(QString, printed);
    const fs::path file = definitionFile("bericht.def");
    writeDefinition(file, "ADRESSEN", archive.toStdString());
    const fs::path report = definitionFile("bericht.json");
    // A report from an earlier run, which the new one must replace.
    std::ofstream(report) << "yesterday";
    std::ostringstream out;
    // The window is built by hand because openTestWindow offers no way to set `out`, where printed
    // output goes.
    korvex::ui::WindowContext context{"DEUTSCH", &m_archive->api(), korvex::os::Settings(m_folder->path())};
    context.out = &out;
    m_window = std::make_unique<MainWindow>(std::move(context));
    MainWindow& window = *m_window;
    window.dialogs().answerOnly();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Only the failed run shows an error box that needs an answer.
    if (state == QStringLiteral("failed")) {
        window.dialogs().setNextAnswer(QMessageBox::Ok);
    }
    // verbose is true, so a complete run prints its end message to `out`.
    window.runBatch(batchRun(file.string(), report.string(), details, true));

    const QString written = QString::fromStdString(readAll(report));
    QVERIFY2(written.contains(QStringLiteral("\"state\": \"%1\"").arg(state)), qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral("\"definition\": \"%1\"").arg(QString::fromStdString(file.string()))),
             qPrintable(written));
    // The per-record list is written only when details are asked for.
    QCOMPARE(written.contains(QStringLiteral("\"records\"")), details);
    // 3 created for a complete run, 0 for a failed one.
    QVERIFY2(written.contains(QStringLiteral("\"created\": %1").arg(state == QStringLiteral("complete") ? 3 : 0)),
             qPrintable(written));
    QCOMPARE(QString::fromStdString(out.str()), printed);
    // Exit status 0 for a complete run, 1 for a failed one.
    QCOMPARE(window.exitStatus(), state == QStringLiteral("complete") ? 0 : 1);
    window.close();
}

// One message, as for every other step: the run that would fail on the same table never starts.
void WindowFlowsTest::batchModeStopsAtAColumnListError() {
    const fs::path file = definitionFile("kaputt.def");
    // KAPUTT is the view whose table ALT was dropped in initTestCase.
    writeDefinition(file, "KAPUTT", korvex::transfer::testing::ArchiveFixture::kArchive);
    MainWindow& window = openWindow("DEUTSCH");
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    window.runBatch(batchRun(file.string()));
    QVERIFY(window.isVisible());
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    QCOMPARE(window.dialogs().messages().front().icon, QMessageBox::Critical);
    // The detail names ALT, the table the view cannot find.
    QVERIFY2(window.dialogs().messages().front().detail.contains(QStringLiteral("ALT")),
             qPrintable(window.dialogs().messages().front().detail));
    // No columns are listed after the failure.
    QVERIFY(child<QListWidget>(window, "List2")->count() == 0);
    // No tic text means the run never started.
    QVERIFY(m_archive->ticTexts().empty());
    window.close();
    QCOMPARE(window.exitStatus(), 1);
}

void WindowFlowsTest::batchModeShowsTheReadersWarningsWithoutWaiting_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QString>("line");
    QTest::addRow("German") << "DEUTSCH"
                            << "Die Definitionsdatei enthält Werte, die übergangen werden:"
                            << "Zeile 9: OPTION: der Wert \"2 \" ist nicht 1, 2 oder 3 und wird übergangen";
    QTest::addRow("English") << "ENGLISH"
                             << "The definition file holds values that are ignored:"
                             << "line 9: OPTION: the value \"2 \" is not 1, 2 or 3 and is ignored";
}

// Nobody may have to click for an unattended run to go on; the warnings stay readable on screen.
void WindowFlowsTest::batchModeShowsTheReadersWarningsWithoutWaiting() {
    QFETCH(QString, language);
    QFETCH(QString, lead);
    QFETCH(QString, line);
    const fs::path file = definitionFile("warnung.def");
    writeDefinition(file, "ADRESSEN", korvex::transfer::testing::ArchiveFixture::kArchive, "2 ");
    MainWindow& window = openWindow(language.toLatin1().constData());
    // No answer is prepared: the warning is shown without waiting, and the run goes on.
    window.runBatch(batchRun(file.string()));
    QCOMPARE(window.exitStatus(), 0);
    QVERIFY(!window.isVisible());
    QCOMPARE(m_archive->items().size(), std::size_t{3});
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    const auto& warning = window.dialogs().messages().front();
    QCOMPARE(warning.icon, QMessageBox::Warning);
    QVERIFY2(warning.text.startsWith(lead), qPrintable(warning.text));
    // The warning is the lead line, a newline, and the one line about OPTION.
    QCOMPARE(warning.text, lead + QLatin1Char('\n') + line);
}

// A driver that describes the table from the schema it read at connect must not list a table that
// is gone: the first double click reports the driver's error and lists no columns.
void WindowFlowsTest::aTableDroppedAfterConnectingIsReportedAtTheFirstChoice() {
    MainWindow& window = openWindow("DEUTSCH");
    connectTo(window, QStringLiteral("Kunden"));
    auto* list1 = child<QListWidget>(window, "List1");
    // The row is found while WEG still exists, before it is dropped.
    const int row = rowOf(list1, QStringLiteral("WEG"));
    QVERIFY(row >= 0);
    {
        korvex::source::Connection other;
        other.connect("Kunden", "", "");
        // WEG is dropped through a second connection while the window stays connected.
        other.executeDirect("drop table WEG");
    }

    // The answer is prepared for the driver's error box.
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    doubleClickItem(list1, row);
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    QCOMPARE(window.dialogs().messages().front().icon, QMessageBox::Critical);
    QVERIFY2(window.dialogs().messages().front().detail.contains(QStringLiteral("WEG")),
             qPrintable(window.dialogs().messages().front().detail));
    // List2 lists no columns after the error.
    QCOMPARE(child<QListWidget>(window, "List2")->count(), 0);
}

// Creates the application object and runs every private slot of WindowFlowsTest.
QTEST_MAIN(WindowFlowsTest)
#include "WindowFlowsTest.moc"
