// The main window driven as a user drives it, against SQLite data sources of an ODBC sandbox.
#include "OdbcFixture.h"
#include "WindowDriver.h"
#include "os/ProgramSettings.h"
#include "transfer/e2e/TransferFixture.h"

#include "source/DataSourceAdministration.h"
#include "ui/Dialogs.h"
#include "ui/Layout.h"
#include "ui/MainWindow.h"
#include "ui/OdbcAdministration.h"
#include "ui/TableScanProgress.h"
#include "ui/WindowProgram.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QtTest>

#include <memory>

using korvex::ui::Dialogs;
using korvex::ui::MainWindow;
using namespace korvex::uitest;

namespace {

// Object names of the menus and menu actions; the data rows of everyCaptionFitsItsControl's
// sibling test add each of them after the layout's controls, and each must match exactly one child
// of the window.
const QStringList kMenuNames = {"mnudatei",    "mnudefnew",    "mnudefload",    "mnudefsave", "mbuschl",
                                "mnuende",     "mnuoptions",   "mnucategories", "mnuodbc",    "mnuprotokoll",
                                "mnulanguage", "mnuinfo",      "mnusysteminfo", "mnusql",     "mnudbname",
                                "mnuselect",   "mnuselectext", "mnuwhere"};

// Disabled at start besides Command1, which waits for a data source.
const QStringList kDisabledAtStart = {
    "Command1",  "Command2", "Command3", "Command4", "Command5", "Command10", "Command11", "Command13",
    "Command14", "List1",    "List2",    "List3",    "List4",    "Text4",     "Text5",     "Combo1",
    "Frame1",    "Option1",  "Option2",  "Option3",  "Label1",   "Label2",    "Label8",    "Label9",
    "Label11",   "Label12",  "Label13",  "Label14",  "Label15",  "Label18",   "Label19",   "Label20"};

// Controls that stay usable while the start panel covers the window, including the three login
// fields Combo2, Text2 and Text3; startShowsThePanelWithOnlyTheLoginUsable checks each is enabled.
const QStringList kEnabledAtStart = {"Combo2",  "Text2",   "Text3",   "Picture5", "Picture3", "Picture4",
                                     "Label3",  "Label4",  "Label5",  "Label6",   "Label7",   "Label16",
                                     "Label21", "Label22", "Label23", "Picture1"};

// Unlocked by a complete connect.
const QStringList kEnabledWhenConnected = {
    "Command2", "Command10", "Command11", "Command13", "List1",   "List2",   "List3",   "List4",   "Text4",
    "Text5",    "Combo1",    "Frame1",    "Option1",   "Option2", "Option3", "Label1",  "Label2",  "Label8",
    "Label9",   "Label11",   "Label12",   "Label13",   "Label14", "Label15", "Label18", "Label19", "Label20"};

// The status label's text colour is compared for exact equality with these, red while not
// connected and green once connected, so any other shade fails the tests.
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

// Checks the types in this order and returns the first match's caption: QLabel, then
// QAbstractButton (which covers QPushButton and QRadioButton), QGroupBox, QMenu and QAction; the
// checks are exclusive because no type here derives from another.
QString captionOf(const QObject* object) {
    if (const auto* label = qobject_cast<const QLabel*>(object)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(object)) {
        return button->text();
    }
    if (const auto* frame = qobject_cast<const QGroupBox*>(object)) {
        return frame->title();
    }
    if (const auto* menu = qobject_cast<const QMenu*>(object)) {
        return menu->title();
    }
    if (const auto* action = qobject_cast<const QAction*>(object)) {
        return action->text();
    }
    // Line edits, combo boxes, lists and plain widgets fall through to an empty string, which
    // everyCaptionFitsItsControl treats as "no caption" and skips; a label with empty text is
    // skipped the same way.
    return {};
}

// The width a control offers its caption, by the style's own geometry.
int captionRoom(QWidget* control) {
    // The room is asked of the control's own style, so padding, bevel and indicator sizes of the
    // running style are taken off, not only the widget's width.
    QStyle* style = control->style();
    // For a push button, SE_PushButtonContents is the area inside the bevel and its margins, where
    // the text is drawn.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    }
    // For a radio button, SE_RadioButtonContents is the area to the right of the indicator circle
    // and its spacing.
    if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        return style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
    }
    if (qobject_cast<QGroupBox*>(control)) {
        // The title sits on the frame line, indented on both sides.
        return control->width() - 2 * style->pixelMetric(QStyle::PM_LayoutLeftMargin);
    }
    // Any other control, labels among them, offers its contentsRect, the widget width less frame
    // and contents margins; a 161 px wide label without margins offers 161 px.
    return control->contentsRect().width();
}

} // namespace

// Qt Test runs initTestCase once, then for each slot and each of its data rows runs init, the slot
// and cleanup; the sandbox lives for the whole run, while the archive, folder and window are
// rebuilt for each row.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every test, so the data sources it adds are visible to all of them.
    void initTestCase();
    // Each test row gets a fresh archive fixture and temporary folder, so settings or archives
    // written by one row never reach the next.
    void init();
    // Checks the dialogs of the row's window, then destroys the window before the fixtures it was
    // opened with.
    void cleanup();

    void everyControlAndMenuCarriesItsName_data();
    void everyControlAndMenuCarriesItsName();
    void controlsSitWhereTheLayoutPutsThem_data();
    void controlsSitWhereTheLayoutPutsThem();
    void captionsFollowTheLanguageAtStart_data();
    void captionsFollowTheLanguageAtStart();
    void everyCaptionFitsItsControl_data();
    void everyCaptionFitsItsControl();
    void startShowsThePanelWithOnlyTheLoginUsable();
    void toolbarLinesFollowTheWindowWidth();
    void tabOrderReadsTopToBottomLeftToRight();
    void definitionNewListsTheDataSourcesAndChoosingOneArmsConnect();
    void connectFillsTheListsAndUnlocksTheWindow_data();
    void connectFillsTheListsAndUnlocksTheWindow();
    void disconnectReturnsToTheStartAndReconnectListsPreferredAddressesOnce();
    void definitionCloseDisconnects();
    void failingConnectReportsTheErrorAndStaysNotConnected();
    void connectFailingAfterOpeningLeavesTheHalfConnectedState();
    void linkingAColumnAndUnlinkingItSetTheButtons();
    void sqlMenuAppendsAtTheEndOfTheStatement();
    void odbcAdministrationListsTheDataSourcesAnewWhenItCloses();
    void tableScanProgressPaintsEachTableAsItIsRead();
    void dataSourcesAreListedOnceAndConnectFollowsTheBox();
    void menusAndDialogsUseTheWindowsFont();
    void theOptionsFrameLineRunsAboveTheFirstOption();
    void listRowsHoldTheDescendersOfTheirTexts();

private:
    // Opens a fresh window in the given language; the returned reference is owned by m_window and
    // stays valid until the next openWindow or cleanup.
    MainWindow& openWindow(const char* language);
    // Works on m_window, so openWindow must have been called first in the same test.
    void connectTo(const QString& dataSource);

    // Holds the ODBC data sources for the whole run; destroying it would remove the sources every
    // later test expects to list.
    std::unique_ptr<korvex::odbctest::OdbcSandbox> m_sandbox;
    // Per-test; its api() is handed to each window and must outlive it, which cleanup's order of
    // resets keeps.
    std::unique_ptr<korvex::transfer::testing::ArchiveFixture> m_archive;
    std::unique_ptr<korvex::testing::TempFolder> m_folder;
    // Null between tests; openWindow fills it and cleanup empties it.
    std::unique_ptr<MainWindow> m_window;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Read before and after a call; only the difference matters, so counts from earlier paints are
    // harmless.
    int count = 0;

protected:
    // Counts the event and then defers to QObject::eventFilter, which returns false, so the paint
    // still reaches the widget and is drawn.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Locale and style are set up before the sandbox and before any window is opened by a test.
void MainWindowTest::initTestCase() {
    korvex::odbctest::useUtf8Locale();
    korvex::ui::prepareApplicationStyle();
    m_sandbox = std::make_unique<korvex::odbctest::OdbcSandbox>();

    // Kunden holds two tables, ADRESSEN with columns FIRMA and ORT, and KONTAKTE; the connect,
    // link and SQL menu tests expect exactly these names and this order.
    m_sandbox->addSqliteSource("Kunden",
                               {"create table ADRESSEN(FIRMA text, ORT text)", "create table KONTAKTE(NAME text)"});
    // Without a systable the catalogue query of this data source name fails once connected.
    m_sandbox->addSqliteSource("DEDAZUD", {"create table FK_Kunde(NAME text)"});
    // A user source whose driver library does not exist, so connecting fails in the driver
    // manager; the sources are expected in the box as Kunden, DEDAZUD, Kaputt.
    m_sandbox->addUserSource("Kaputt", {{"Driver", "/nonexistent/libkaputt.so"}});
}

// Runs before each row, before the test body opens its window with these fixtures.
void MainWindowTest::init() {
    m_archive = std::make_unique<korvex::transfer::testing::ArchiveFixture>();
    m_folder = std::make_unique<korvex::testing::TempFolder>();
}

// The message check runs only when the row opened a window; a nonzero count of unanswered dialogs
// fails the row that just ran.
void MainWindowTest::cleanup() {
    if (m_window) {
        QCOMPARE(m_window->dialogs().unanswered(), 0);
    }
    // The window goes first because it was opened with the archive's api and the folder's path, so
    // both must still exist while it is destroyed.
    m_window.reset();
    m_archive.reset();
    m_folder.reset();
}

MainWindow& MainWindowTest::openWindow(const char* language) {
    // Destroys any earlier window before building the new one, so two main windows never exist at
    // once within a row.
    m_window.reset();
    m_window = openTestWindow(language, m_archive->api(), m_folder->path());
    return *m_window;
}

// Forwards to the shared helper with the current window, so every test connects the same way a
// user does.
void MainWindowTest::connectTo(const QString& dataSource) {
    korvex::uitest::connectTo(*m_window, dataSource);
}

// One row per placement in the main window layout, then one per menu name; the row's name is the
// object name so a failure names the control.
void MainWindowTest::everyControlAndMenuCarriesItsName_data() {
    QTest::addColumn<QString>("name");
    for (const korvex::ui::Placement& placement : korvex::ui::mainWindowLayout()) {
        // The name is copied with its explicit size, so the placement's text need not end in a
        // null character.
        const QString name = QString::fromLatin1(placement.name.data(), placement.name.size());
        QTest::addRow("%s", qPrintable(name)) << name;
    }
    for (const QString& name : kMenuNames) {
        QTest::addRow("%s", qPrintable(name)) << name;
    }
}

// Exactly one match is required: none means the control is missing, and two would make a lookup by
// name pick either of them.
void MainWindowTest::everyControlAndMenuCarriesItsName() {
    QFETCH(QString, name);
    MainWindow& window = openWindow("DEUTSCH");
    // findChildren searches recursively, so controls inside frames and actions inside menus are
    // counted as well.
    QCOMPARE(window.findChildren<QObject*>(name).size(), 1);
}

// Each row pairs an object name with its rectangle relative to the central widget, including
// controls that sit inside Frame1 or Frame2.
void MainWindowTest::controlsSitWhereTheLayoutPutsThem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // in the client area, at 15 twips per pixel
    QTest::addRow("Combo2") << "Combo2" << QRect(112, 32, 163, 21);
    QTest::addRow("Command1") << "Command1" << QRect(8, 136, 121, 25);
    QTest::addRow("List4") << "List4" << QRect(416, 184, 257, 134);
    QTest::addRow("Text4") << "Text4" << QRect(8, 336, 665, 33);
    QTest::addRow("Command10") << "Command10" << QRect(680, 376, 17, 17);
    QTest::addRow("Option1 in Frame1") << "Option1" << QRect(344, 452, 177, 18);
    QTest::addRow("ProgressBar1") << "ProgressBar1" << QRect(128, 512, 553, 17);
    QTest::addRow("Label20") << "Label20" << QRect(768, 512, 9, 17);
    QTest::addRow("Frame2") << "Frame2" << QRect(0, 32, 793, 561);
    QTest::addRow("Label17 in Frame2") << "Label17" << QRect(632, 152, 161, 17);
}

// Checks the central widget's size first, so a different client area fails before any position is
// compared.
void MainWindowTest::controlsSitWhereTheLayoutPutsThem() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    MainWindow& window = openWindow("DEUTSCH");
    QCOMPARE(window.centralWidget()->size(), QSize(794, 535));
    auto* control = child<QWidget>(window, name);
    QVERIFY(control);
    // mapTo translates the control's origin through all its parents, so a nested control such as
    // Option1 in Frame1 is compared in central widget coordinates.
    QCOMPARE(QRect(control->mapTo(window.centralWidget(), QPoint(0, 0)), control->size()), geometry);
}

// Each caption row becomes two test rows, one per language, plus two rows for an unknown language
// value.
void MainWindowTest::captionsFollowTheLanguageAtStart_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    struct Row {
        const char* name;
        const char* german;
        const char* english;
    };
    // Object names with their expected German and English captions, for controls and for menu
    // entries alike.
    const Row rows[] = {
        {"Label1", "Tabellen:", "Tables"},
        {"Label2", "Felder:", "Fields"},
        {"Label8", "Tobit - Adressfelder:", "Tobit - Addressfields"},
        {"Label9", "Verknüpfte Felder:", "Linked Fields"},
        {"Label3", "Datenquelle(DSN)", "Datasource(DSN)"},
        {"Label4", "Benutzername", "Username"},
        {"Label5", "Passwort", "Password"},
        {"Label7", "Datenbank nicht verbunden", "Database not connected"},
        {"Label11", "Bevorzugte Adresse im TAS", "Preferred address TAS"},
        {"Label14", "Zielarchive im TAS", "Destination Archive"},
        {"Command1", "Verbindung herstellen", "Connect"},
        {"Command2", "Verbindung trennen", "Disconnect"},
        {"Command3", "Verknüpfen", "Link"},
        {"Command4", "Verknüpfung löschen", "Linkage delete"},
        {"Command5", "Datentransfer", "Run"},
        {"Command11", "Kategorien zuordnen", "Categories assign"},
        {"Command13", "Vorschau", "Preview"},
        {"Command14", "Kombifeld", "Combination field"},
        {"Frame1", "Optionen", "Options"},
        {"Option2", "Adressen aktualisieren(nicht verknüpfte Felder erhalten)",
         "Address update(not linked Fields receive)"},
        {"Option3", "Adressen aktualisieren(nicht verknüpfte Felder löschen)",
         "Adress update(not linked Fields delete)"},
        {"Option1", "vorhandene Adressen löschen", "existing Addresses delete"},
        {"mnudefnew", "Definition neu", "Defination new"},
        {"mnudefsave", "Definition speichern", "Defination save"},
        {"mnudefload", "Definition laden", "Defination load"},
        {"mbuschl", "Definition schliessen", "Defination close"},
        {"mnudatei", "Datei", "File"},
        {"mnucategories", "Kategorien", "Categories"},
        {"mnuende", "Programm beenden", "Exit"},
        {"mnuodbc", "ODBC-Verwaltung", "ODBC-Administration"},
        {"mnuprotokoll", "Protokoll im TIC", "Log-File in TIC"},
        {"mnuoptions", "Optionen", "Options"},
        {"mnulanguage", "Sprache", "Language"},
        {"mnupasswort", "Passwort in der Datei speichern", "Save password in the file"},
        // The same in both languages.
        {"Label6", "Status", "Status"},
        {"Label15", "SQL Statement", "SQL Statement"},
        {"Label22", "Status:", "Status:"},
        {"Label12", "0%", "0%"},
        {"Label13", "100%", "100%"},
        {"Label16", "Korvex Version 1.07", "Korvex Version 1.07"},
        {"Label17", "Korvex Version 1.07", "Korvex Version 1.07"},
        {"Label21", "0", "0"},
        {"Command10", "...", "..."},
        {"mnuinfo", "?", "?"},
        {"mnusysteminfo", "Systeminformation", "Systeminformation"},
        {"mnudbname", "Datenbankname", "Datenbankname"},
        {"mnuselectext", "select * from", "select * from"},
    };
    // The literals hold umlauts in UTF-8, hence fromUtf8; the row names carry the language so both
    // rows of a control are told apart.
    for (const Row& row : rows) {
        QTest::addRow("DEUTSCH %s", row.name) << "DEUTSCH" << row.name << QString::fromUtf8(row.german);
        QTest::addRow("ENGLISH %s", row.name) << "ENGLISH" << row.name << QString::fromUtf8(row.english);
    }
    // A hand-edited value keeps the German design captions.
    QTest::addRow("FRANCAIS Command1") << "FRANCAIS"
                                       << "Command1"
                                       << "Verbindung herstellen";
    QTest::addRow("FRANCAIS mnudefnew") << "FRANCAIS"
                                        << "mnudefnew"
                                        << "Definition neu";
}

// Opens one window per row, so each language is checked from a fresh start, not after switching.
void MainWindowTest::captionsFollowTheLanguageAtStart() {
    QFETCH(QString, language);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    MainWindow& window = openWindow(qPrintable(language));
    const auto found = window.findChildren<QObject*>(name);
    // Exactly one object must carry the name, so the caption is read from the right control.
    QCOMPARE(found.size(), 1);
    QCOMPARE(captionOf(found.first()), caption);
    // The title is checked in every row and must be the same whatever the language.
    QCOMPARE(window.windowTitle(), QStringLiteral("Korvex 1.07"));
}

// The rows come from the shared helper; the test fetches a "language" column from them.
void MainWindowTest::everyCaptionFitsItsControl_data() {
    addBothLanguages();
}

// Walks every descendant of the central widget, measures its caption with the control's own font
// and requires it to fit the room the style gives it.
void MainWindowTest::everyCaptionFitsItsControl() {
    QFETCH(QString, language);
    MainWindow& window = openWindow(qPrintable(language));
    // Measured with the installed face, never a stand-in that happens to be narrower or wider.
    QCOMPARE(QFontInfo(window.font()).family(), QStringLiteral("DejaVu Sans Condensed"));
    // Counts only controls that carried a caption and were measured.
    int measured = 0;
    for (QWidget* control : window.centralWidget()->findChildren<QWidget*>()) {
        const QString caption = captionOf(control);
        if (caption.isEmpty()) {
            continue;
        }
        // A caption fits when its advance is at most the room, for example 150 px of text in a
        // label offering 161 px.
        const int width = control->fontMetrics().horizontalAdvance(caption);
        // captionRoom is computed again for the message, so a failure shows the name, the caption,
        // its width and the room.
        QVERIFY2(width <= captionRoom(control), qPrintable(QStringLiteral("%1 \"%2\": %3 px in %4 px")
                                                               .arg(control->objectName(), caption)
                                                               .arg(width)
                                                               .arg(captionRoom(control))));
        ++measured;
    }
    // A control that gains or loses a caption, or a type captionOf no longer recognises, changes
    // this count, so controls cannot drop out of the check unnoticed.
    QCOMPARE(measured, 33); // 20 labels, 9 buttons, 3 option buttons and the frame
    // The status label also shows the connected text of the language.
    auto* label7 = child<QLabel>(window, "Label7");
    // The status label changes its text at connect, so the connected texts of both languages must
    // fit as well as the start text, whatever the row's language.
    for (const char* status : {"Datenbank verbunden", "Database connected", "Datenbank nicht verbunden"}) {
        QVERIFY(label7->fontMetrics().horizontalAdvance(QString::fromUtf8(status)) <= captionRoom(label7));
    }
}

// At start the panel is shown and only the login fields and the toolbar pictures are usable;
// several defaults are checked as well.
void MainWindowTest::startShowsThePanelWithOnlyTheLoginUsable() {
    MainWindow& window = openWindow("DEUTSCH");
    for (const QString& name : kDisabledAtStart) {
        QVERIFY2(!child<QWidget>(window, name)->isEnabled(), qPrintable(name));
    }
    for (const QString& name : kEnabledAtStart) {
        QVERIFY2(child<QWidget>(window, name)->isEnabled(), qPrintable(name));
    }
    // Frame2 is the panel that stands over the working controls.
    auto* frame2 = child<QWidget>(window, "Frame2");
    QVERIFY(frame2->isVisible());
    // The panel covers the working controls: a click on List1's place lands on the panel.
    const QPoint list1Center = child<QWidget>(window, "List1")->geometry().center();
    // childAt returns the topmost child at that point, so Frame2 must lie above List1 in stacking
    // order.
    QCOMPARE(window.centralWidget()->childAt(list1Center), static_cast<QWidget*>(frame2));
    QCOMPARE(child<QLabel>(window, "Label7")->palette().color(QPalette::WindowText), kRed);
    // The defaults before any connect: Combo1 shows Fax, Option2 is chosen and the checkable
    // mnuprotokoll action is off.
    QCOMPARE(child<QComboBox>(window, "Combo1")->currentText(), QStringLiteral("Fax"));
    QVERIFY(child<QRadioButton>(window, "Option2")->isChecked());
    QVERIFY(!child<QAction>(window, "mnuprotokoll")->isChecked());
    QVERIFY(child<QAction>(window, "mnuprotokoll")->isCheckable());

    // The character comes from the style hint, not from the widget, so the style in use must draw
    // an asterisk for each password character.
    auto* text3 = child<QLineEdit>(window, "Text3");
    QStyleOptionFrame option;
    option.initFrom(text3);
    // styleHint returns the character's code as an int, which QChar turns back into a character
    // for the comparison.
    QCOMPARE(QChar(text3->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, text3)), QChar('*'));
    QCOMPARE(text3->echoMode(), QLineEdit::Password);
}

// Widens the window to 1000 px; only the two toolbar lines may stretch, List4 keeps its layout
// width.
void MainWindowTest::toolbarLinesFollowTheWindowWidth() {
    MainWindow& window = openWindow("DEUTSCH");
    window.resize(1000, window.height());
    // QTRY_COMPARE spins the event loop until the resize has reached the central widget.
    QTRY_COMPARE(window.centralWidget()->width(), 1000);
    for (const char* name : {"Line1", "Line2"}) {
        const QWidget* line = child<QWidget>(window, name);
        // geometry().right() is the last pixel, so a line whose last pixel is 989 ends at 990, 10
        // px before the right edge.
        QCOMPARE(line->geometry().right() + 1, 1000 - 10);
    }
    QCOMPARE(child<QWidget>(window, "List4")->width(), 257);
}

// Follows the focus chain from Combo2, keeping only the widgets listed in expected, and compares
// the order met with the expected order.
void MainWindowTest::tabOrderReadsTopToBottomLeftToRight() {
    MainWindow& window = openWindow("DEUTSCH");
    const QStringList expected = {"Combo2",    "Text2",   "Text3",     "Command1", "Command2",  "List1",
                                  "List2",     "List3",   "List4",     "Command3", "Command14", "Command4",
                                  "Command11", "Text4",   "Command13", "Text5",    "Command10", "Combo1",
                                  "Option2",   "Option3", "Option1",   "Command5"};
    QStringList chain;
    QWidget* widget = child<QWidget>(window, "Combo2");
    for (int i = 0; i < expected.size(); ++i) {
        chain.append(widget->objectName());
        // Skips labels, frames and other widgets not in the list; the loop also stops on returning
        // to Combo2, so a chain that wraps early cannot spin forever.
        do {
            widget = widget->nextInFocusChain();
        } while (!expected.contains(widget->objectName()) && widget != child<QWidget>(window, "Combo2"));
    }
    // If the chain wrapped before all entries were met, Combo2 appears again and the comparison
    // fails.
    QCOMPARE(chain, expected);

    // With the panel gone, the keyboard walks the login fields in that order.
    window.findChild<QAction*>("mnudefnew")->trigger();
    // Focus is set by hand, then real Tab key presses must move it from the combo box through both
    // login fields.
    child<QWidget>(window, "Combo2")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(window, "Text2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(window, "Text3"));
}

void MainWindowTest::definitionNewListsTheDataSourcesAndChoosingOneArmsConnect() {
    MainWindow& window = openWindow("DEUTSCH");
    // The toolbar's first picture is "Definition neu".
    QTest::mouseClick(child<QWidget>(window, "Picture5"), Qt::LeftButton);
    // QTRY_VERIFY waits until the panel has been hidden by the click.
    QTRY_VERIFY(!child<QWidget>(window, "Frame2")->isVisible());
    auto* combo2 = child<QComboBox>(window, "Combo2");
    // The box lists the sandbox's three sources with nothing chosen, so Connect stays disabled.
    QCOMPARE(entries(combo2), (QStringList{"Kunden", "DEDAZUD", "Kaputt"}));
    QCOMPARE(combo2->currentText(), QString());
    auto* command1 = child<QPushButton>(window, "Command1");
    QVERIFY(!command1->isEnabled());

    combo2->setFocus();
    // The Down key chooses the first entry, which must enable Connect.
    QTest::keyClick(combo2, Qt::Key_Down);
    QTRY_VERIFY(command1->isEnabled());

    // A second "Definition neu" lists the sources anew, each once.
    window.findChild<QAction*>("mnudefnew")->trigger();
    // The box is cleared before it is filled; appending would give six entries here.
    QCOMPARE(entries(combo2), (QStringList{"Kunden", "DEDAZUD", "Kaputt"}));
}

// Per language, the status text after connect and the names expected at rows 0 and 3 of List3.
void MainWindowTest::connectFillsTheListsAndUnlocksTheWindow_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("firstField");
    QTest::addColumn<QString>("displayName");
    QTest::addRow("DEUTSCH") << "DEUTSCH"
                             << "Datenbank verbunden"
                             << "Vorname"
                             << "Angezeigter_Name";
    QTest::addRow("ENGLISH") << "ENGLISH"
                             << "Database connected"
                             << "Firstname"
                             << "Display_Name";
}

// After a connect to Kunden the status turns green, the lists are filled and the working controls
// unlock while the login is locked.
void MainWindowTest::connectFillsTheListsAndUnlocksTheWindow() {
    QFETCH(QString, language);
    QFETCH(QString, status);
    QFETCH(QString, firstField);
    QFETCH(QString, displayName);
    MainWindow& window = openWindow(qPrintable(language));
    connectTo("Kunden");

    auto* label7 = child<QLabel>(window, "Label7");
    QTRY_COMPARE(label7->text(), status);
    QCOMPARE(label7->palette().color(QPalette::WindowText), kGreen);
    QCOMPARE(entries(child<QListWidget>(window, "List1")), (QStringList{"ADRESSEN", "KONTAKTE"}));
    // Label21 shows "2", matching the two tables listed in List1; after a disconnect it reads "0".
    QCOMPARE(child<QLabel>(window, "Label21")->text(), QStringLiteral("2"));
    auto* list3 = child<QListWidget>(window, "List3");
    // List3 holds 24 target fields whose names depend on the language, checked at rows 0 and 3.
    QCOMPARE(list3->count(), 24);
    QCOMPARE(list3->item(0)->text(), firstField);
    QCOMPARE(list3->item(3)->text(), displayName);
    QCOMPARE(entries(child<QComboBox>(window, "Combo1")),
             (QStringList{"Fax", "2.Fax", "eMail", "2.eMail", "VoiceBox", "SMS/Pager"}));
    QCOMPARE(child<QComboBox>(window, "Combo1")->currentText(), QStringLiteral("Fax"));
    for (const QString& name : kEnabledWhenConnected) {
        QVERIFY2(child<QWidget>(window, name)->isEnabled(), qPrintable(name));
    }
    // The linking and transfer buttons stay disabled until something is chosen, and the login
    // fields and Connect are locked while connected.
    for (const char* name : {"Command1", "Command3", "Command4", "Command5", "Command14", "Combo2", "Text2", "Text3"}) {
        QVERIFY2(!child<QWidget>(window, name)->isEnabled(), name);
    }
    // A complete connect shows no message box.
    QVERIFY(m_window->dialogs().messages().empty());
}

// Changes Text4 and the chosen option before disconnecting, so the reset of both can be seen
// afterwards.
void MainWindowTest::disconnectReturnsToTheStartAndReconnectListsPreferredAddressesOnce() {
    MainWindow& window = openWindow("ENGLISH");
    connectTo("Kunden");
    QTRY_VERIFY(child<QWidget>(window, "Command2")->isEnabled());
    child<QLineEdit>(window, "Text4")->setText("select * from ADRESSEN");
    child<QRadioButton>(window, "Option1")->click();

    QTest::mouseClick(child<QPushButton>(window, "Command2"), Qt::LeftButton);
    auto* label7 = child<QLabel>(window, "Label7");
    QTRY_COMPARE(label7->text(), QStringLiteral("Database not connected"));
    QCOMPARE(label7->palette().color(QPalette::WindowText), kRed);
    QCOMPARE(child<QLabel>(window, "Label21")->text(), QStringLiteral("0"));
    for (const char* name : {"List1", "List2", "List3", "List4"}) {
        QCOMPARE(child<QListWidget>(window, name)->count(), 0);
    }
    QCOMPARE(child<QLineEdit>(window, "Text4")->text(), QString());
    // Disconnect empties the data source box as well as the lists and Text4, and puts the option
    // back on Option2.
    QCOMPARE(child<QComboBox>(window, "Combo2")->count(), 0);
    QVERIFY(child<QRadioButton>(window, "Option2")->isChecked());
    QVERIFY(child<QWidget>(window, "Frame2")->isVisible());
    for (const QString& name : kDisabledAtStart) {
        QVERIFY2(!child<QWidget>(window, name)->isEnabled(), qPrintable(name));
    }

    // Reconnecting fills Combo1 anew: six entries, not twelve, so the preferred addresses are
    // listed only once.
    connectTo("Kunden");
    QTRY_COMPARE(label7->text(), QStringLiteral("Database connected"));
    QCOMPARE(child<QComboBox>(window, "Combo1")->count(), 6);
}

// The definition close action disconnects at once; the checks right after the trigger are plain
// comparisons without waiting.
void MainWindowTest::definitionCloseDisconnects() {
    MainWindow& window = openWindow("DEUTSCH");
    connectTo("Kunden");
    QTRY_VERIFY(child<QWidget>(window, "Command2")->isEnabled());
    window.findChild<QAction*>("mbuschl")->trigger();
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Datenbank nicht verbunden"));
    QVERIFY(!child<QWidget>(window, "Command2")->isEnabled());
    QVERIFY(child<QWidget>(window, "Frame2")->isVisible());
}

// The queued Ok answers the error box, so the connect does not block and cleanup finds no
// unanswered dialog.
void MainWindowTest::failingConnectReportsTheErrorAndStaysNotConnected() {
    MainWindow& window = openWindow("ENGLISH");
    m_window->dialogs().setNextAnswer(QMessageBox::Ok);
    connectTo("Kaputt");
    // Exactly one message: a Critical box whose title begins with "Error " and whose detail is not
    // empty.
    QTRY_COMPARE(m_window->dialogs().messages().size(), std::size_t{1});
    const Dialogs::Message& message = m_window->dialogs().messages().front();
    QCOMPARE(message.icon, QMessageBox::Critical);
    QVERIFY2(message.title.startsWith(QStringLiteral("Error ")), qPrintable(message.title));
    QVERIFY(!message.text.isEmpty());
    QVERIFY2(!message.detail.isEmpty(), "the driver manager's own words");
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Database not connected"));
    // After the failure Connect and the source box stay usable, so the user can try again.
    QVERIFY(!child<QWidget>(window, "Command2")->isEnabled());
    QVERIFY(child<QWidget>(window, "Command1")->isEnabled());
    QVERIFY(child<QWidget>(window, "Combo2")->isEnabled());
}

// DEDAZUD opens but its catalogue query fails, leaving the status connected and Disconnect usable
// while the lists and SQL controls stay locked.
void MainWindowTest::connectFailingAfterOpeningLeavesTheHalfConnectedState() {
    MainWindow& window = openWindow("DEUTSCH");
    m_window->dialogs().setNextAnswer(QMessageBox::Ok);
    connectTo("DEDAZUD");
    QTRY_COMPARE(m_window->dialogs().messages().size(), std::size_t{1});
    QCOMPARE(m_window->dialogs().messages().front().icon, QMessageBox::Critical);
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Datenbank verbunden"));
    QVERIFY(child<QWidget>(window, "Command2")->isEnabled());
    QVERIFY(!child<QWidget>(window, "Command1")->isEnabled());
    for (const char* name : {"List1", "List3", "Combo1", "Text4", "Command13"}) {
        QVERIFY2(!child<QWidget>(window, name)->isEnabled(), name);
    }

    // Disconnect from this state returns to the start panel with the source box usable.
    QTest::mouseClick(child<QPushButton>(window, "Command2"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(window, "Label7")->text(), QStringLiteral("Datenbank nicht verbunden"));
    QVERIFY(!child<QWidget>(window, "Command2")->isEnabled());
    QVERIFY(child<QWidget>(window, "Combo2")->isEnabled());
    QVERIFY(child<QWidget>(window, "Frame2")->isVisible());
}

// Linking takes a List2 column and a List3 field; each step sets Command3, Command4, Command5 and
// Command14 as checked here.
void MainWindowTest::linkingAColumnAndUnlinkingItSetTheButtons() {
    MainWindow& window = openWindow("DEUTSCH");
    connectTo("Kunden");
    auto* list1 = child<QListWidget>(window, "List1");
    QTRY_COMPARE(list1->count(), 2);
    // Double-clicking the first table, ADRESSEN, loads its columns into List2.
    doubleClickItem(list1, 0);
    auto* list2 = child<QListWidget>(window, "List2");
    QTRY_COMPARE(entries(list2), (QStringList{"FIRMA", "ORT"}));

    auto* command3 = child<QPushButton>(window, "Command3");
    clickItem(list2, 0);
    // A column alone does not enable Command3; a List3 field must be chosen too.
    QVERIFY(!command3->isEnabled());
    auto* list3 = child<QListWidget>(window, "List3");
    clickItem(list3, 7); // Firma
    QTRY_VERIFY(command3->isEnabled());
    QTest::mouseClick(command3, Qt::LeftButton);
    auto* list4 = child<QListWidget>(window, "List4");
    // A link reads "(column)>(field)"; one link is enough to enable Command5.
    QCOMPARE(entries(list4), QStringList{"(FIRMA)>(Firma)"});
    QVERIFY(child<QWidget>(window, "Command5")->isEnabled());

    clickItem(list4, 0);
    auto* command14 = child<QPushButton>(window, "Command14");
    QTRY_VERIFY(child<QWidget>(window, "Command4")->isEnabled());
    QVERIFY(command14->isEnabled());
    clickItem(list2, 1); // ORT
    // With a link and a further column chosen, Command14 appends the column to the link's left
    // side and is then disabled.
    QTest::mouseClick(command14, Qt::LeftButton);
    QCOMPARE(entries(list4), QStringList{"(FIRMA)(ORT)>(Firma)"});
    QVERIFY(!command14->isEnabled());

    clickItem(list4, 0);
    // Deleting the only link empties List4 and disables both Command4 and Command5 again.
    QTest::mouseClick(child<QPushButton>(window, "Command4"), Qt::LeftButton);
    QCOMPARE(list4->count(), 0);
    QVERIFY(!child<QWidget>(window, "Command4")->isEnabled());
    QVERIFY(!child<QWidget>(window, "Command5")->isEnabled());
}

// Each SQL menu entry adds its text at the end of Text4; the two together must give "select * from
// KONTAKTE " with its trailing space.
void MainWindowTest::sqlMenuAppendsAtTheEndOfTheStatement() {
    MainWindow& window = openWindow("DEUTSCH");
    connectTo("Kunden");
    auto* list1 = child<QListWidget>(window, "List1");
    QTRY_COMPARE(list1->count(), 2);
    // Choosing KONTAKTE makes it the table the mnudbname entry inserts.
    clickItem(list1, 1);
    auto* text4 = child<QLineEdit>(window, "Text4");
    auto* menu = window.findChild<QMenu*>("mnusql");
    for (const char* item : {"mnuselectext", "mnudbname"}) {
        // Through the window system, which turns the right button into a context menu request.
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, text4->mapTo(&window, QPoint(5, 5)));
        QTRY_VERIFY(menu->isVisible());
        // Text4 is disabled while the menu is open and enabled again when it closes, checked for
        // each entry.
        QVERIFY(!text4->isEnabled());
        QAction* action = window.findChild<QAction*>(item);
        // The entry is clicked at the centre of its own geometry in the open menu.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible());
        QVERIFY(text4->isEnabled());
    }
    QCOMPARE(text4->text(), QStringLiteral("select * from KONTAKTE "));
}

void MainWindowTest::odbcAdministrationListsTheDataSourcesAnewWhenItCloses() {
    // When an administrator program is found on PATH the menu starts it instead of the dialog, so
    // the test cannot run.
    if (!korvex::ui::findOdbcAdministrator(qEnvironmentVariable("PATH")).isEmpty()) {
        QSKIP("a graphical ODBC administrator is installed here; it is started instead of the dialog");
    }
    MainWindow& window = openWindow("DEUTSCH");
    window.findChild<QAction*>("mnudefnew")->trigger();
    auto* combo2 = child<QComboBox>(window, "Combo2");
    const QStringList before = entries(combo2);
    QVERIFY(!before.contains(QStringLiteral("Neu")));
    window.findChild<QAction*>("mnuodbc")->trigger();
    auto* dialog = window.findChild<QDialog*>("DataSourceDialog");
    QVERIFY(dialog);
    // The dialog is not modal, so the test can add a source while it is open.
    QVERIFY(!dialog->isModal());
    // Added as the dialog adds it, while the dialog is open.
    korvex::source::addUserDataSource({"Neu", "SQLite3", {{"Database", "/nonexistent/neu.db"}}});
    dialog->close();
    QTRY_VERIFY(entries(combo2).contains(QStringLiteral("Neu")));
    // One more entry than before shows the box was filled anew, not appended to.
    QCOMPARE(entries(combo2).size(), before.size() + 1);
}

// The list is filled anew after the administration and at each "Definition neu", never appended to;
// Connect is usable exactly when the box shows a data source.
void MainWindowTest::dataSourcesAreListedOnceAndConnectFollowsTheBox() {
    // Same condition as the previous test, since this test also opens the dialog.
    if (!korvex::ui::findOdbcAdministrator(qEnvironmentVariable("PATH")).isEmpty()) {
        QSKIP("a graphical ODBC administrator is installed here; it is started instead of the dialog");
    }
    MainWindow& window = openWindow("DEUTSCH");
    connectTo("Kunden");
    auto* combo2 = child<QComboBox>(window, "Combo2");
    const QStringList listed = entries(combo2);
    // After connecting, Kunden appears exactly once in the box.
    QCOMPARE(listed.count(QStringLiteral("Kunden")), 1);
    window.findChild<QAction*>("mnuodbc")->trigger();
    window.findChild<QDialog*>("DataSourceDialog")->close();
    // The dialog must be destroyed after closing, since findChild then returns null.
    QTRY_VERIFY(!window.findChild<QDialog*>("DataSourceDialog"));
    QCOMPARE(entries(combo2), listed);
    // While connected Connect stays disabled although the box shows a source.
    QVERIFY2(!child<QWidget>(window, "Command1")->isEnabled(), "connected");
    window.findChild<QAction*>("mnudefnew")->trigger();
    QCOMPARE(entries(combo2), listed);

    // Closing the definition leaves no name beside a disabled Connect.
    window.findChild<QAction*>("mbuschl")->trigger();
    // After closing the definition the box shows no name and Connect is disabled.
    QCOMPARE(combo2->currentText(), QString());
    QVERIFY(!child<QWidget>(window, "Command1")->isEnabled());
    window.findChild<QAction*>("mnudefnew")->trigger();
    QCOMPARE(entries(combo2), listed);
    // After a new definition Connect is enabled exactly when the box shows a name.
    QCOMPARE(child<QWidget>(window, "Command1")->isEnabled(), !combo2->currentText().isEmpty());
}

// QFontInfo gives the font actually matched, so family and pixel size are compared as drawn, not
// as requested.
void MainWindowTest::menusAndDialogsUseTheWindowsFont() {
    MainWindow& window = openWindow("DEUTSCH");
    const QFontInfo expected(window.font());
    const auto sameFont = [&expected](const QWidget* widget) {
        const QFontInfo font(widget->font());
        return font.family() == expected.family() && font.pixelSize() == expected.pixelSize();
    };
    for (const char* name : {"mnudatei", "mnuoptions", "mnuinfo"}) {
        const auto* menu = window.findChild<QMenu*>(QString::fromLatin1(name));
        QVERIFY2(menu && sameFont(menu), name);
    }
    // The language action opens a LanguageDialog that must match the window's font as well.
    window.findChild<QAction*>("mnulanguage")->trigger();
    const auto* dialog = window.findChild<QDialog*>("LanguageDialog");
    QVERIFY(dialog && sameFont(dialog));
}

// The frame's line, looked for in the middle of the frame, away from its title.
void MainWindowTest::theOptionsFrameLineRunsAboveTheFirstOption() {
    // The frame is pictured after "Definition neu"; column x is its middle, away from the title.
    MainWindow& window = openWindow("DEUTSCH");
    window.findChild<QAction*>("mnudefnew")->trigger();
    auto* frame = child<QGroupBox>(window, "Frame1");
    const QImage image = frame->grab().toImage();
    const int x = image.width() / 2;
    const QRgb background = image.pixel(x, 0); // the window's, above the frame
    int line = 0;
    // Walks down until the first pixel that differs from the row 0 background; if none differs,
    // line ends at the image height.
    while (line < image.height() && image.pixel(x, line) == background) {
        ++line;
    }
    auto* option2 = child<QRadioButton>(window, "Option2");
    QStyleOptionButton button;
    button.initFrom(option2);
    // option2->y() is in its parent's coordinates, which matches the frame picture only while
    // Option2 sits directly in Frame1.
    const int indicatorTop =
        option2->y() + option2->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &button, option2).top();
    // At least two pixels must separate line and circle: a line at row 8 needs the circle to start
    // at row 10 or lower.
    QVERIFY2(line + 2 <= indicatorTop, qPrintable(QStringLiteral("line %1, circle %2").arg(line).arg(indicatorTop)));
}

// "Angezeigter_Name" and "Telefon_Privat": the underscore below the baseline must lie within the row.
void MainWindowTest::listRowsHoldTheDescendersOfTheirTexts() {
    // Checks in the filled List3 that the underscore of two field names stays within its row.
    MainWindow& window = openWindow("DEUTSCH");
    connectTo("Kunden");
    auto* list3 = child<QListWidget>(window, "List3");
    const QFontMetrics metrics(list3->font());
    for (const QString& text : {QStringLiteral("Angezeigter_Name"), QStringLiteral("Telefon_Privat")}) {
        const auto found = list3->findItems(text, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(text));
        const int height = list3->visualItemRect(found.first()).height();
        // The text is centred in its row; the ink must end above the row's last pixel.
        const int baseline = (height - metrics.height()) / 2 + metrics.ascent();
        // boundingRect's bottom is how far the ink reaches below the baseline; with 3 it ends at
        // 17, which must be below 19.
        QVERIFY2(baseline + metrics.boundingRect(text).bottom() < height - 1,
                 qPrintable(QStringLiteral("%1: row %2, ink to %3")
                                .arg(text)
                                .arg(height)
                                .arg(baseline + metrics.boundingRect(text).bottom())));
    }
}

// The scan runs on the window's thread; each table's name must paint before the next is read, not
// only when the scan returns to the event loop.
void MainWindowTest::tableScanProgressPaintsEachTableAsItIsRead() {
    // A top-level progress window without a parent, tested on its own.
    korvex::ui::TableScanProgress progress(nullptr);
    progress.show();
    // The window must be exposed before painting can be counted at all.
    QVERIFY(QTest::qWaitForWindowExposed(&progress));
    auto* name = progress.findChild<QLabel*>("tableName");
    PaintCounter painted;
    name->installEventFilter(&painted);
    for (const char* table : {"ADRESSEN", "KONTAKTE"}) {
        // The event loop is not run between the calls, so only a repaint made inside showTable
        // raises the count.
        const int before = painted.count;
        progress.showTable(QString::fromLatin1(table), 2);
        QVERIFY2(painted.count > before, table);
    }
}

// Creates the application object and runs every private slot of MainWindowTest; the moc include
// below is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
