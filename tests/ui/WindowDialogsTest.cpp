// The dialogs the main window opens, driven as a user drives them against SQLite data sources and a
// real local archive store: preview, category editor, category rules, archive chooser, system
// information and the web links.
#include "OdbcFixture.h"
#include "WindowDriver.h"

#include "backends/local/LocalServer.h"
#include "categories/CategoryCatalogue.h"
#include "core/TempFolder.h"
#include "core/Texts.h"
#include "os/ProgramSettings.h"
#include "transfer/e2e/TransferFixture.h"
#include "ui/ArchiveChooser.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/RecordTableModel.h"
#include "ui/WindowProgram.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

using korvex::ui::MainWindow;
using namespace korvex::uitest;
namespace fs = std::filesystem;

namespace {

// Checks, under Qt Test, what the dialogs show and write when driven by simulated clicks and keys
// on widgets found by object name. initTestCase builds one ODBC sandbox for the whole run:
// "Kunden" has ADRESSEN with three rows, MITTEL with 1000 and GROSS with kBigTable, and "Leer" has
// one empty table. init gives each test a new archive fixture and temporary folder, and openWindow
// builds a fresh MainWindow over them. cleanup requires every queued dialog answer to have been
// used, then destroys the window before the archive and the folder.
constexpr int kBigTable = 100000;

// Reads the whole file in binary into a string. A missing file gives an empty string, because the
// stream fails at once.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Types any characters, not only those QTest::keyClicks knows keys for.
void typeText(QWidget* widget, const QString& text) {
    // Sends one click per character, with Key_unknown and the character as the event text. Line
    // edits insert the event text, so the widget's own input rules see each character separately.
    for (const QChar character : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

} // namespace

// Receives the addresses the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Collects every URL given to open, in call order. QDesktopServices calls the slot by its name
    // "open", as registered in the logo test.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Each private slot is one Qt Test case, and each slot ending in _data supplies the rows for the
// slot of the same name. The members are rebuilt per test by init and openWindow, apart from the
// sandbox.
class WindowDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void previewShowsTheRowsReadAsScrolledAndRefillsTheColumns();
    void previewRerunsTakesOverAndReportsAFailingStatement();
    void previewCtrlEndReadsToTheLastRow();
    void saveDialogGivesANameWithoutSuffixTheDefinitionSuffix();
    void categoryEditorReadsWritesWholeAndCancelLeavesTheFile();
    void categoryRulesDialogRestoresEditsAndStoresTheRules();
    void categoryRulesDialogReportsMoreRulesThanCategories();
    void categoryRulesDialogStaysClosedWhenTheCatalogueCannotBeRead_data();
    void categoryRulesDialogStaysClosedWhenTheCatalogueCannotBeRead();
    void archiveChooserPutsTheServersRootBeforeTheArchiveTail();
    void systemInformationShowsTheServerOrItsError();
    void logosOpenTheAboutBoxOrTheConfiguredPage();
    void dialogsFollowTheLanguageChosen_data();
    void dialogsFollowTheLanguageChosen();
    void noTextOfTheOtherLanguageRemains_data();
    void noTextOfTheOtherLanguageRemains();

private:
    MainWindow& openWindow(const char* language, korvex::archive::Server* api = nullptr);
    void connectAndChoose(const QString& table);
    void chooseLanguage(const QString& language);
    // The catalogue lives under the fixture's archive root, so each test starts without one until
    // writeCatalogue or the editor creates it.
    fs::path catalogue() const { return m_archive->root() / "CODE" / "DAVID.CAT"; }
    void writeCatalogue(int count);
    // Gives null when no such dialog is open. The tests use that null as "closed" in QTRY_VERIFY.
    QDialog* dialog(const char* name) const { return m_window->findChild<QDialog*>(QString::fromLatin1(name)); }

    // Built once in initTestCase and shared by every test. The per-test members below are replaced
    // in init and reset in cleanup.
    std::unique_ptr<korvex::odbctest::OdbcSandbox> m_sandbox;
    std::unique_ptr<korvex::transfer::testing::ArchiveFixture> m_archive;
    std::unique_ptr<korvex::testing::TempFolder> m_folder;
    // Reset in cleanup before m_archive, because the window is built over the archive's server.
    std::unique_ptr<MainWindow> m_window;
};

void WindowDialogsTest::initTestCase() {
    korvex::odbctest::useUtf8Locale();
    korvex::ui::prepareApplicationStyle();
    m_sandbox = std::make_unique<korvex::odbctest::OdbcSandbox>();
    // The three ADRESSEN rows give the preview a full row, a null ORT, and an empty FIRMA with a
    // null PLZ. This lets it tell null apart from an empty text.
    m_sandbox->addSqliteSource(
        "Kunden",
        {"create table ADRESSEN(FIRMA text, ORT text, PLZ integer)",
         "insert into ADRESSEN values ('Alpha GmbH', 'Berlin', 10115), ('Beta AG', null, 53111), ('', 'Leer', null)",
         "create table GROSS(NAME text)", "create table MITTEL(NAME text)",
         "insert into MITTEL with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) "
         "select 'Firma ' || i from n",
         "insert into GROSS with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
             std::to_string(kBigTable) + ") select 'Firma ' || i from n"});
    m_sandbox->addSqliteSource("Leer", {"create table NICHTS(A text)"});
}

void WindowDialogsTest::init() {
    m_archive = std::make_unique<korvex::transfer::testing::ArchiveFixture>();
    m_folder = std::make_unique<korvex::testing::TempFolder>();
}

// unanswered() must be 0, so every answer a test queued was used by a message. Tests that reset
// m_window themselves skip this check.
void WindowDialogsTest::cleanup() {
    if (m_window) {
        QCOMPARE(m_window->dialogs().unanswered(), 0);
    }
    // The window goes first, then the archive and the folder it was built over.
    m_window.reset();
    m_archive.reset();
    m_folder.reset();
}

// The old window is destroyed before the new one is built. api defaults to the fixture's server
// when null. A server passed in must outlive the window, which is why the tests that pass one
// reset m_window before returning.
MainWindow& WindowDialogsTest::openWindow(const char* language, korvex::archive::Server* api) {
    m_window.reset();
    m_window = openTestWindow(language, api != nullptr ? *api : m_archive->api(), m_folder->path());
    return *m_window;
}

// Connects to "Kunden" and then double-clicks the table's row in List1. rowOf has to find the
// table there.
void WindowDialogsTest::connectAndChoose(const QString& table) {
    connectTo(*m_window, QStringLiteral("Kunden"));
    auto* list1 = child<QListWidget>(*m_window, "List1");
    doubleClickItem(list1, rowOf(list1, table));
}

// A failing QVERIFY here returns only from this helper. The QTRY_VERIFY waits until the dialog has
// closed after Command1 confirms the choice.
void WindowDialogsTest::chooseLanguage(const QString& language) {
    m_window->findChild<QAction*>("mnulanguage")->trigger();
    QDialog* languageDialog = dialog("LanguageDialog");
    QVERIFY(languageDialog);
    languageDialog->findChild<QComboBox*>("Combo1")->setCurrentText(language);
    QTest::mouseClick(languageDialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QTRY_VERIFY(!dialog("LanguageDialog"));
}

// Fills the first count names. The file then holds 32 records of 128 bytes, 4096 bytes in all, as
// the editor test checks. For a count below 32 the file is cut to count times 128 bytes; for
// example, 2 categories leave 256 bytes.
void WindowDialogsTest::writeCatalogue(int count) {
    korvex::categories::CategoryNames names;
    for (int k = 0; k < count; ++k) {
        names[static_cast<std::size_t>(k)] = "Kategorie " + std::to_string(k + 1);
    }
    korvex::categories::writeCategoryCatalogue(catalogue(), names);
    if (count < 32) {
        // A catalogue of fewer categories: cut after the last name's record.
        fs::resize_file(catalogue(), static_cast<std::uintmax_t>(count) * 128);
    }
}

void WindowDialogsTest::previewShowsTheRowsReadAsScrolledAndRefillsTheColumns() {
    MainWindow& window = openWindow("ENGLISH");
    // GROSS has the single column NAME and kBigTable rows.
    connectAndChoose(QStringLiteral("GROSS"));
    // List2 is emptied first, so the NAME entry checked below can only have come from the preview.
    child<QListWidget>(window, "List2")->clear();
    QTest::mouseClick(child<QPushButton>(window, "Command13"), Qt::LeftButton);
    QDialog* preview = dialog("PreviewDialog");
    QVERIFY(preview);
    // Non-modal, so the main window stays usable while the preview is open.
    QVERIFY(!preview->isModal());
    QCOMPARE(preview->windowTitle(), QStringLiteral("Preview selected data"));
    QCOMPARE(preview->findChild<QPushButton*>("Command2")->text(), QStringLiteral("Cancel"));
    QCOMPARE(entries(child<QListWidget>(window, "List2")), QStringList({"NAME"}));

    auto* grid = preview->findChild<QTableView*>("DataGrid1");
    // Rows arrive after the dialog opens, so the test waits for the first ones.
    QTRY_VERIFY(grid->model()->rowCount() > 0);
    const int shownAtOpening = grid->model()->rowCount();
    // Fewer than a tenth of the table, which is 10000 rows, may be read at opening, so the rows
    // are read on demand.
    QVERIFY2(shownAtOpening < kBigTable / 10, qPrintable(QString::number(shownAtOpening)));
    QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("Firma 1"));
    // Scrolling to the bottom makes the model read more rows, so the row count grows past the
    // opening count.
    grid->scrollToBottom();
    QTRY_VERIFY(grid->model()->rowCount() > shownAtOpening);

    // "Preview" again brings the one dialog to the front.
    QTest::mouseClick(child<QPushButton>(window, "Command13"), Qt::LeftButton);
    // A second click on Preview must not create another PreviewDialog.
    QCOMPARE(window.findChildren<QDialog*>("PreviewDialog").size(), 1);

    // Null apart from an empty text, values as the transfer writes them.
    QTest::mouseClick(preview->findChild<QPushButton*>("Command2"), Qt::LeftButton);
    QTRY_VERIFY(!dialog("PreviewDialog"));
    auto* list1 = child<QListWidget>(window, "List1");
    // A single click selects ADRESSEN, and the next preview reads that table.
    clickItem(list1, rowOf(list1, QStringLiteral("ADRESSEN")));
    QTest::mouseClick(child<QPushButton>(window, "Command13"), Qt::LeftButton);
    grid = dialog("PreviewDialog")->findChild<QTableView*>("DataGrid1");
    // Row 0 shows PLZ 10115 as text. Row 1 has a null ORT, shown as nullText in an italic font.
    // Row 2 has an empty FIRMA, shown as an empty string with no font set.
    QTRY_COMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("10115"));
    QCOMPARE(grid->model()->index(1, 1).data().toString(), korvex::ui::RecordTableModel::nullText());
    QCOMPARE(grid->model()->index(2, 0).data().toString(), QString());
    QVERIFY(grid->model()->index(2, 0).data(Qt::FontRole).isNull());
    QVERIFY(grid->model()->index(1, 1).data(Qt::FontRole).value<QFont>().italic());
}

void WindowDialogsTest::previewRerunsTakesOverAndReportsAFailingStatement() {
    MainWindow& window = openWindow("DEUTSCH");
    connectAndChoose(QStringLiteral("ADRESSEN"));
    auto* text4 = child<QLineEdit>(window, "Text4");
    text4->setText(QStringLiteral("select FIRMA from ADRESSEN where PLZ > 20000"));
    QTest::mouseClick(child<QPushButton>(window, "Command13"), Qt::LeftButton);
    QDialog* preview = dialog("PreviewDialog");
    QCOMPARE(preview->windowTitle(), QStringLiteral("Vorschau selektierte Daten"));
    auto* text1 = preview->findChild<QLineEdit*>("Text1");
    // The preview starts with the main window's statement from Text4.
    QCOMPARE(text1->text(), text4->text());
    auto* grid = preview->findChild<QTableView*>("DataGrid1");
    // Only Beta AG has PLZ 53111 > 20000. 10115 is smaller, and the null PLZ never matches, so one
    // row remains.
    QTRY_COMPARE(grid->model()->rowCount(), 1);

    // A statement the source rejects: reported, the dialog stays with its statement and an empty grid.
    text1->setText(QStringLiteral("select NICHTDA from ADRESSEN"));
    // The answer to the error box is queued before the click, and messages() records the box that
    // was shown.
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(preview->findChild<QPushButton*>("Command3"), Qt::LeftButton);
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    QCOMPARE(window.dialogs().messages().front().icon, QMessageBox::Critical);
    QVERIFY(preview->isVisible());
    QCOMPARE(text1->text(), QStringLiteral("select NICHTDA from ADRESSEN"));
    // The grid is emptied right after the failing statement.
    QCOMPARE(grid->model()->rowCount(), 0);

    // "SQL" with an empty box runs the selected table; its columns replace List2, also after Cancel.
    text1->clear();
    QTest::mouseClick(preview->findChild<QPushButton*>("Command3"), Qt::LeftButton);
    // An empty statement runs the whole of ADRESSEN, so all three rows come back.
    QTRY_COMPARE(grid->model()->rowCount(), 3);
    child<QListWidget>(window, "List2")->clear();
    QTest::keyClicks(text1, QStringLiteral("select ORT as STADT from ADRESSEN"));
    QTest::mouseClick(preview->findChild<QPushButton*>("Command3"), Qt::LeftButton);
    // Compared without waiting, so the column list is refilled within the click itself.
    QCOMPARE(entries(child<QListWidget>(window, "List2")), QStringList({"STADT"}));
    QTest::mouseClick(preview->findChild<QPushButton*>("Command2"), Qt::LeftButton);
    QTRY_VERIFY(!dialog("PreviewDialog"));
    // Cancel leaves Text4 unchanged, but List2 keeps the STADT column from the last run.
    QCOMPARE(text4->text(), QStringLiteral("select FIRMA from ADRESSEN where PLZ > 20000"));
    QCOMPARE(entries(child<QListWidget>(window, "List2")), QStringList({"STADT"}));

    // OK takes the statement over, even one never run.
    QTest::mouseClick(child<QPushButton>(window, "Command13"), Qt::LeftButton);
    text1 = dialog("PreviewDialog")->findChild<QLineEdit*>("Text1");
    text1->setText(QStringLiteral("select * from ADRESSEN where ORT = 'Bonn'"));
    // OK copies the statement into Text4 even though it was never run.
    QTest::mouseClick(dialog("PreviewDialog")->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QTRY_VERIFY(!dialog("PreviewDialog"));
    QCOMPARE(text4->text(), QStringLiteral("select * from ADRESSEN where ORT = 'Bonn'"));
}

// The view alone would stop at the rows read so far.
void WindowDialogsTest::previewCtrlEndReadsToTheLastRow() {
    MainWindow& window = openWindow("DEUTSCH");
    connectAndChoose(QStringLiteral("MITTEL"));
    QTest::mouseClick(child<QPushButton>(window, "Command13"), Qt::LeftButton);
    auto* grid = dialog("PreviewDialog")->findChild<QTableView*>("DataGrid1");
    QTRY_VERIFY(grid->model()->rowCount() > 0);
    // The grid starts with only part of the 1000 rows.
    QVERIFY(grid->model()->rowCount() < 1000);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // Ctrl+End reads the rest at once, so right after the key there are 1000 rows and row 999 is
    // current, holding "Firma 1000".
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid->model()->rowCount(), 1000);
    QCOMPARE(grid->currentIndex().row(), 999);
    QCOMPARE(grid->currentIndex().data().toString(), QStringLiteral("Firma 1000"));
    // No busy cursor may be left over after the read.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// "kunden" typed into the save dialog is saved as "kunden.def", asked about as such if it exists.
void WindowDialogsTest::saveDialogGivesANameWithoutSuffixTheDefinitionSuffix() {
    // Dialogs is used here without a main window, and the real file dialog opens.
    korvex::ui::Dialogs dialogs;
    QString typedInto;
    // saveFileName blocks in the file dialog's own event loop. The timer therefore polls every 20
    // ms for the active modal dialog and stops itself once it finds one.
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, &typing, [&] {
        auto* fileDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!fileDialog) {
            return;
        }
        typing.stop();
        // The name edit of Qt's own file dialog widget. Return accepts the dialog with the name
        // typed.
        auto* name = fileDialog->findChild<QLineEdit*>("fileNameEdit");
        // The title is copied while the dialog is still open, to check the caption passed in.
        typedInto = fileDialog->windowTitle();
        name->setText(QStringLiteral("kunden"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    typing.start(20);
    const QString folder = QString::fromStdString(m_folder->path().string());
    // The filter is given as "description|pattern", and the last argument is the default suffix.
    const QString chosen =
        dialogs.saveFileName(nullptr, QStringLiteral("Speichern ODBC-Definition"),
                             QStringLiteral("*.def (Korvex-Definitionsdateien)|*.def"), folder, QStringLiteral("def"));
    QCOMPARE(typedInto, QStringLiteral("Speichern ODBC-Definition"));
    // The typed name without a suffix comes back with ".def" added, in the folder given.
    QCOMPARE(chosen, folder + QStringLiteral("/kunden.def"));
}

void WindowDialogsTest::categoryEditorReadsWritesWholeAndCancelLeavesTheFile() {
    MainWindow& window = openWindow("ENGLISH");
    window.findChild<QAction*>("mnucategories")->trigger();
    QDialog* editor = dialog("CategoryEditor");
    QVERIFY(editor);
    QVERIFY(!editor->isModal());
    QCOMPARE(editor->windowTitle(), QStringLiteral("Categories"));
    // Opening the editor must not create the catalogue file.
    QVERIFY2(!fs::exists(catalogue()), "opening never creates the catalogue");

    QTest::keyClicks(editor->findChild<QLineEdit*>("Text4"), QStringLiteral("Kunde"));
    typeText(editor->findChild<QLineEdit*>("Text17"), QStringLiteral("Lieferant ƒ"));
    QTest::mouseClick(editor->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QTRY_VERIFY(!dialog("CategoryEditor"));
    const std::string written = readAll(catalogue());
    QCOMPARE(written.size(), std::size_t{4096});
    // Text4's name lands in record 3, at offset 3 × 128 = 384, after two zero bytes and followed
    // by a terminating zero.
    QCOMPARE(written.substr(3 * 128, 8), std::string("\0\0Kunde\0", 8));
    // Text17's name lands in record 16, starting 2 bytes in, at 16 × 128 + 2 = 2050. The 12 bytes
    // are the 10 of "Lieferant ", one byte for the last character typed, and a terminating zero.
    QCOMPARE(written.substr(16 * 128 + 2, 12), std::string("Lieferant \x83", 11) + '\0');

    // A character Windows-1252 cannot hold does not go in, and neither do more than 126 bytes.
    window.findChild<QAction*>("mnucategories")->trigger();
    editor = dialog("CategoryEditor");
    auto* text1 = editor->findChild<QLineEdit*>("Text1");
    // The editor reopens with what was saved.
    QCOMPARE(editor->findChild<QLineEdit*>("Text4")->text(), QStringLiteral("Kunde"));
    typeText(text1, QStringLiteral("Ω") + QString(130, QLatin1Char('x')));
    // Ω is rejected and only 126 of the 130 x's are kept.
    QCOMPARE(text1->text(), QString(126, QLatin1Char('x')));
    QTest::mouseClick(editor->findChild<QPushButton*>("Command2"), Qt::LeftButton);
    QTRY_VERIFY(!dialog("CategoryEditor"));
    // Cancel leaves the file byte for byte as it was.
    QCOMPARE(readAll(catalogue()), written);
}

void WindowDialogsTest::categoryRulesDialogRestoresEditsAndStoresTheRules() {
    // A full catalogue of 32 categories gives 32 rows, row0 to row31.
    writeCatalogue(32);
    const fs::path file = m_folder->path() / "regeln.def";
    {
        std::ofstream out(file, std::ios::binary);
        // A definition whose first rule checks ORT for Berlin with PARTSTRING=1 is loaded and must
        // reappear in row 0.
        out << "DSN=Kunden\r\nTABELLE=ADRESSEN\r\nCATEGORIE1=1\r\nCATEGORIE1FIELDNAME=ORT\r\nCATEGORIE1FIELDTYP="
               "String\r\n"
               "CATEGORIE1FIELDDATA=Berlin\r\nCATEGORIE1PARTSTRING=1\r\n";
    }
    MainWindow& window = openWindow("DEUTSCH");
    // The next file dialog returns this path instead of opening.
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.findChild<QAction*>("mnudefload")->trigger();
    QTest::mouseClick(child<QPushButton>(window, "Command11"), Qt::LeftButton);
    QDialog* rules = dialog("CategoryRulesDialog");
    QVERIFY(rules);
    QVERIFY(!rules->isModal());
    QCOMPARE(rules->windowTitle(), QStringLiteral("Kategorien zuordnen"));

    QWidget* row0 = rules->findChild<QWidget*>("row0");
    QWidget* row31 = rules->findChild<QWidget*>("row31");
    QVERIFY(row31);
    QVERIFY(!rules->findChild<QWidget*>("row32"));
    QCOMPARE(row31->y() - row0->y(), 31 * 20); // 300 twips apart
    QCOMPARE(row31->findChild<QCheckBox*>("Check1")->text(), QStringLiteral("Kategorie 32"));
    QVERIFY(row0->findChild<QCheckBox*>("Check1")->isChecked());
    QCOMPARE(row0->findChild<QComboBox*>("Combo1")->currentText(), QStringLiteral("ORT"));
    QCOMPARE(row0->findChild<QLineEdit*>("Text1")->text(), QStringLiteral("Berlin"));
    QVERIFY(row0->findChild<QCheckBox*>("Check2")->isChecked());
    // Combo3 stays hidden in row 0.
    QVERIFY(!row0->findChild<QComboBox*>("Combo3")->isVisibleTo(rules));

    // Row 2 by hand: check it, choose a column and a type, type a value.
    QWidget* row1 = rules->findChild<QWidget*>("row1");
    row1->findChild<QCheckBox*>("Check1")->click();
    auto* column = row1->findChild<QComboBox*>("Combo1");
    // Checking the row reveals only its column box. The type box stays hidden until a column is
    // chosen.
    QVERIFY(column->isVisibleTo(rules));
    QVERIFY(!row1->findChild<QComboBox*>("Combo2")->isVisibleTo(rules));
    column->setFocus();
    QTest::keyClick(column, Qt::Key_Down); // FIRMA, chosen from the list
    auto* type = row1->findChild<QComboBox*>("Combo2");
    QVERIFY(type->isVisibleTo(rules));
    QVERIFY(!row1->findChild<QComboBox*>("Combo3")->isVisibleTo(rules));
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);
    // Starting from the first entry, two Down presses reach Integer.
    QTest::keyClick(type, Qt::Key_Down); // Integer
    QCOMPARE(type->currentText(), QStringLiteral("Integer"));
    // Check2 is hidden once Integer is chosen.
    QVERIFY(!row1->findChild<QCheckBox*>("Check2")->isVisibleTo(rules));
    QTest::keyClicks(row1->findChild<QLineEdit*>("Text1"), QStringLiteral("42"));
    QTest::mouseClick(rules->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QTRY_VERIFY(!dialog("CategoryRulesDialog"));

    const fs::path saved = m_folder->path() / "gespeichert.def";
    window.dialogs().setNextFileName(QString::fromStdString(saved.string()));
    // The saved definition must keep rule 1 and hold rule 2 as entered, with an empty PARTSTRING.
    // Rule 3 must be unchecked with an empty field name, and a line must exist for category 32.
    window.findChild<QAction*>("mnudefsave")->trigger();
    const std::string text = readAll(saved);
    for (const char* line :
         {"CATEGORIE1=1\r\nCATEGORIE1FIELDNAME=ORT\r\nCATEGORIE1FIELDTYP=String\r\nCATEGORIE1FIELDDATA=Berlin\r\n"
          "CATEGORIE1PARTSTRING=1\r\n",
          "CATEGORIE2=1\r\nCATEGORIE2FIELDNAME=FIRMA\r\nCATEGORIE2FIELDTYP=Integer\r\nCATEGORIE2FIELDDATA=42\r\n"
          "CATEGORIE2PARTSTRING=\r\n",
          "CATEGORIE3=0\r\nCATEGORIE3FIELDNAME=\r\n", "CATEGORIE32=0\r\n"}) {
        QVERIFY2(text.find(line) != std::string::npos, line);
    }

    // None, then Cancel: the stored rules stay.
    QTest::mouseClick(child<QPushButton>(window, "Command11"), Qt::LeftButton);
    rules = dialog("CategoryRulesDialog");
    // Command4 clears every check, as the unchecked row 0 shows.
    QTest::mouseClick(rules->findChild<QPushButton*>("Command4"), Qt::LeftButton);
    QVERIFY(!rules->findChild<QWidget*>("row0")->findChild<QCheckBox*>("Check1")->isChecked());
    // Cancel must leave the stored rules alone, so a second save writes the same bytes.
    QTest::mouseClick(rules->findChild<QPushButton*>("Command2"), Qt::LeftButton);
    QTRY_VERIFY(!dialog("CategoryRulesDialog"));
    window.dialogs().setNextFileName(QString::fromStdString(saved.string()));
    window.findChild<QAction*>("mnudefsave")->trigger();
    QCOMPARE(readAll(saved), text);
}

void WindowDialogsTest::categoryRulesDialogReportsMoreRulesThanCategories() {
    // Two categories against three rules in the definition.
    writeCatalogue(2);
    const fs::path file = m_folder->path() / "drei.def";
    {
        std::ofstream out(file, std::ios::binary);
        out << "DSN=Kunden\r\nTABELLE=ADRESSEN\r\n";
        for (int n = 1; n <= 3; ++n) {
            out << "CATEGORIE" << n << "=1\r\nCATEGORIE" << n << "FIELDNAME=\r\nCATEGORIE" << n
                << "FIELDTYP=\r\nCATEGORIE" << n << "FIELDDATA=\r\nCATEGORIE" << n << "PARTSTRING=\r\n";
        }
    }
    MainWindow& window = openWindow("DEUTSCH");
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.findChild<QAction*>("mnudefload")->trigger();
    // The answer to the one expected message is queued before Command11 opens the dialog.
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(window, "Command11"), Qt::LeftButton);
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    QCOMPARE(window.dialogs().messages().front().text, QStringLiteral("Kategorie nicht vorhanden."));
    QDialog* rules = dialog("CategoryRulesDialog");
    QVERIFY2(rules && rules->isVisible(), "the rows that exist stay usable");
    QVERIFY(rules->findChild<QWidget*>("row1")->findChild<QCheckBox*>("Check1")->isChecked());
    // Closed here so the dialog does not stay open into cleanup.
    rules->close();
}

void WindowDialogsTest::categoryRulesDialogStaysClosedWhenTheCatalogueCannotBeRead_data() {
    // Both rows expect one critical error and no dialog. One row gets its error from the
    // unreachable server, the other from the unreadable catalogue.
    QTest::addColumn<bool>("logonFails");
    QTest::addRow("the logon fails") << true;
    QTest::addRow("the catalogue is unreadable") << false;
}

void WindowDialogsTest::categoryRulesDialogStaysClosedWhenTheCatalogueCannotBeRead() {
    QFETCH(bool, logonFails);
    // A directory stands at the catalogue path, so reading the file fails.
    fs::create_directories(catalogue()); // a folder where the file belongs
    korvex::localstore::StoreOptions options;
    options.root = m_folder->path() / "no-such-root";
    // Its root does not exist.
    korvex::localstore::LocalServer unreachable(options);
    const fs::path file = m_folder->path() / "regel.def";
    {
        std::ofstream out(file, std::ios::binary);
        out << "DSN=Kunden\r\nTABELLE=ADRESSEN\r\nCATEGORIE1=1\r\nCATEGORIE1FIELDNAME=ORT\r\n"
               "CATEGORIE1FIELDTYP=String\r\nCATEGORIE1FIELDDATA=Berlin\r\nCATEGORIE1PARTSTRING=\r\n";
    }
    MainWindow& window = openWindow("DEUTSCH", logonFails ? &unreachable : nullptr);
    window.dialogs().setNextFileName(QString::fromStdString(file.string()));
    window.findChild<QAction*>("mnudefload")->trigger();
    // Loading the definition must enable Command11, so the click below reaches the catalogue read.
    QVERIFY(child<QWidget>(window, "Command11")->isEnabled());
    // Messages from loading are discarded, so only the message from Command11 is counted.
    window.dialogs().clearMessages();
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(window, "Command11"), Qt::LeftButton);
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    QCOMPARE(window.dialogs().messages().front().icon, QMessageBox::Critical);
    // The error must be the read failure, not the message for a rule beyond the catalogue.
    QVERIFY(window.dialogs().messages().front().text != QStringLiteral("Kategorie nicht vorhanden."));
    QVERIFY(!dialog("CategoryRulesDialog"));
    // The window is destroyed before `unreachable` goes out of scope, which also skips cleanup's
    // answer check.
    m_window.reset();
}

void WindowDialogsTest::archiveChooserPutsTheServersRootBeforeTheArchiveTail() {
    MainWindow& window = openWindow("ENGLISH");
    connectAndChoose(QStringLiteral("ADRESSEN"));
    QTest::mouseClick(child<QPushButton>(window, "Command10"), Qt::LeftButton);
    auto* chooser = window.findChild<korvex::ui::ArchiveChooser*>("ArchiveChooser");
    QVERIFY(chooser);
    QVERIFY(!chooser->isModal());
    QCOMPARE(chooser->windowTitle(), QStringLiteral("Destination Archive"));
    // The English chooser's Cancel button still shows "Abbruch".
    QCOMPARE(chooser->findChild<QPushButton*>("Command2")->text(), QStringLiteral("Abbruch"));
    // Tab goes as the dialog reads: folders, drives, OK, Cancel, and the address books last.
    QWidget* expected[] = {chooser->findChild<QWidget*>("Dir1"), chooser->findChild<QWidget*>("Drive1"),
                           chooser->findChild<QWidget*>("Command1"), chooser->findChild<QWidget*>("Command2"),
                           chooser->findChild<QWidget*>("AddressBookButton")};
    // Tab moves focus only inside the active window, so the chooser is activated first.
    chooser->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(chooser));
    expected[0]->setFocus(Qt::TabFocusReason);
    // Tab is pressed four times, and after each press the focus must rest on the next widget in
    // expected.
    for (std::size_t i = 0; i + 1 < std::size(expected); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected[i + 1]);
    }
    const QString root = QString::fromStdString(m_archive->root().string());
    // The chooser starts at the ARCHIVE folder under the fixture's root.
    QCOMPARE(chooser->pickedFolder(), root + QStringLiteral("/ARCHIVE"));

    chooser->openFolder(root + QStringLiteral("/ARCHIVE/USER/a"));
    QTest::mouseClick(chooser->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QTRY_VERIFY(!window.findChild<korvex::ui::ArchiveChooser*>("ArchiveChooser"));
    // OK copies the folder opened into Text5.
    QCOMPARE(child<QLineEdit>(window, "Text5")->text(), root + QStringLiteral("/ARCHIVE/USER/a"));

    // The archive named so is the one a run writes.
    auto* list2 = child<QListWidget>(window, "List2");
    auto* list3 = child<QListWidget>(window, "List3");
    // Links column 0 to Display_Name, so the run has a mapping to write.
    clickItem(list2, 0);
    clickItem(list3, rowOf(list3, QStringLiteral("Display_Name")));
    QTest::mouseClick(child<QPushButton>(window, "Command3"), Qt::LeftButton);
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(window, "Command5"), Qt::LeftButton);
    // After the run the fixture's archive holds two items.
    QCOMPARE(m_archive->items().size(), std::size_t{2});
}

void WindowDialogsTest::systemInformationShowsTheServerOrItsError() {
    MainWindow& window = openWindow("DEUTSCH");
    window.findChild<QAction*>("mnusysteminfo")->trigger();
    QDialog* info = dialog("SystemInfoDialog");
    QVERIFY(info);
    QVERIFY(!info->isModal());
    QCOMPARE(info->windowTitle(), QStringLiteral("Systeminformation"));
    // Text1 shows the program version, and Text2 the description of the server in use.
    QCOMPARE(info->findChild<QLineEdit*>("Text1")->text(), QStringLiteral("1.07"));
    QCOMPARE(info->findChild<QLineEdit*>("Text2")->text(), QString::fromStdString(m_archive->api().description()));
    QVERIFY(!info->findChild<QLineEdit*>("Text3")->text().isEmpty());
    QTest::mouseClick(info->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QTRY_VERIFY(!dialog("SystemInfoDialog"));

    // A server that cannot be reached: the error, then the dialog with the version alone.
    korvex::localstore::StoreOptions options;
    options.root = m_folder->path() / "no-such-root";
    korvex::localstore::LocalServer unreachable(options);
    MainWindow& other = openWindow("DEUTSCH", &unreachable);
    other.dialogs().setNextAnswer(QMessageBox::Ok);
    other.findChild<QAction*>("mnusysteminfo")->trigger();
    // The error comes first; the dialog then opens with the version but an empty Text2.
    QCOMPARE(other.dialogs().messages().size(), std::size_t{1});
    QCOMPARE(other.dialogs().messages().front().icon, QMessageBox::Critical);
    info = dialog("SystemInfoDialog");
    QVERIFY(info && info->isVisible());
    QCOMPARE(info->findChild<QLineEdit*>("Text1")->text(), QStringLiteral("1.07"));
    QVERIFY(info->findChild<QLineEdit*>("Text2")->text().isEmpty());
    // The window is destroyed before `unreachable`, which also skips the answer check in cleanup.
    m_window.reset();
}

// Without a web page of the project the logos open the About box; a configured page opens in the browser.
void WindowDialogsTest::logosOpenTheAboutBoxOrTheConfiguredPage() {
    MainWindow& window = openWindow("DEUTSCH");
    QCOMPARE(child<QWidget>(window, "Picture2")->toolTip(), QStringLiteral("Über Korvex"));
    // The tip follows a change of language, as every other text does.
    window.findChild<QAction*>("mnulanguage")->trigger();
    auto* languages = window.findChild<QDialog*>("LanguageDialog");
    auto* combo = languages->findChild<QComboBox*>("Combo1");
    // Switches to English through the language dialog, then back to German, so the tooltip is
    // checked after each change.
    combo->setCurrentIndex(combo->findText(QStringLiteral("ENGLISH")));
    QTest::mouseClick(languages->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(child<QWidget>(window, "Picture2")->toolTip(), QStringLiteral("About Korvex"));
    window.findChild<QAction*>("mnulanguage")->trigger();
    languages = window.findChild<QDialog*>("LanguageDialog");
    combo = languages->findChild<QComboBox*>("Combo1");
    combo->setCurrentIndex(combo->findText(QStringLiteral("DEUTSCH")));
    QTest::mouseClick(languages->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    window.dialogs().setNextAnswer(QMessageBox::Ok);
    // The queued Ok answers the message box the click opens.
    QTest::mouseClick(child<QWidget>(window, "Picture2"), Qt::LeftButton); // on the start panel
    QCOMPARE(window.dialogs().messages().size(), std::size_t{1});
    const auto& about = window.dialogs().messages().front();
    QCOMPARE(about.title, QStringLiteral("Über Korvex"));
    // The text must begin with the name and version on their own line and contain the licence
    // lines.
    QVERIFY2(about.text.startsWith(QStringLiteral("Korvex 1.07\n")), qPrintable(about.text));
    QVERIFY2(about.text.contains(QStringLiteral("MIT License\nCopyright (c) 2026 the Korvex authors")),
             qPrintable(about.text));

    UrlCatcher catcher;
    // https URLs now go to catcher.open instead of the browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    const QString home = QStringLiteral("https://example.com/korvex/");
    m_window.reset();
    // The fifth field of WindowContext carries the page address, which this window is built with
    // directly.
    m_window = std::make_unique<MainWindow>(korvex::ui::WindowContext{
        "DEUTSCH", &m_archive->api(), korvex::os::Settings(m_folder->path()), {}, home.toStdString()});
    m_window->dialogs().answerOnly();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // With a page configured, Picture1's tooltip is the page address.
    QCOMPARE(child<QWidget>(*m_window, "Picture1")->toolTip(), home);
    m_window->findChild<QAction*>("mnudefnew")->trigger();
    QTest::mouseClick(child<QWidget>(*m_window, "Picture1"), Qt::LeftButton);
    // The handler is removed before the comparison, so a failing check cannot leave it set for
    // later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.opened, QList<QUrl>({QUrl(home)}));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // A configured page opens no About box and leaves no busy cursor.
    QVERIFY(m_window->dialogs().messages().empty());
}

// QTEST_MAIN generates main, which creates the application and runs every private slot. The moc
// include follows because the Q_OBJECT classes are declared in this file.
QTEST_MAIN(WindowDialogsTest)
#include "WindowDialogsTest.moc"

void WindowDialogsTest::dialogsFollowTheLanguageChosen_data() {
    QTest::addColumn<QString>("language"); // chosen in the language dialog; the window starts in the other
    QTest::addColumn<QString>("opener");   // a menu item, or a button of a connected window
    QTest::addColumn<QString>("dialog");   // empty: a file dialog, whose filter stands in `button`'s place
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    // Each row names the language to switch to, the opener, the dialog, the button checked, and
    // the expected title and caption.
    QTest::addRow("category editor, English") << "ENGLISH"
                                              << "mnucategories"
                                              << "CategoryEditor"
                                              << "Command2"
                                              << "Categories"
                                              << "Cancel";
    QTest::addRow("category editor, German") << "DEUTSCH"
                                             << "mnucategories"
                                             << "CategoryEditor"
                                             << "Command2"
                                             << "Kategorien bearbeiten"
                                             << "Abbruch";
    QTest::addRow("category rules, English") << "ENGLISH"
                                             << "Command11"
                                             << "CategoryRulesDialog"
                                             << "Command4"
                                             << "Categories assign"
                                             << "None";
    QTest::addRow("preview, German") << "DEUTSCH"
                                     << "Command13"
                                     << "PreviewDialog"
                                     << "Command2"
                                     << "Vorschau selektierte Daten"
                                     << "Abbrechen";
    QTest::addRow("preview, English") << "ENGLISH"
                                      << "Command13"
                                      << "PreviewDialog"
                                      << "Command2"
                                      << "Preview selected data"
                                      << "Cancel";
    // With no dialog name, title and caption are compared against the last file dialog's title and
    // filter.
    QTest::addRow("load, English") << "ENGLISH"
                                   << "mnudefload"
                                   << ""
                                   << ""
                                   << "Open ODBC-Definition"
                                   << "*.def (Korvex-Definitionsfiles)|*.def";
    QTest::addRow("save, German") << "DEUTSCH"
                                  << "mnudefsave"
                                  << ""
                                  << ""
                                  << "Speichern ODBC-Definition"
                                  << "*.def (Korvex-Definitionsdateien)|*.def";
}

// The window starts in the other language, so each text checked must come from the switch.
void WindowDialogsTest::dialogsFollowTheLanguageChosen() {
    QFETCH(QString, language);
    QFETCH(QString, opener);
    QFETCH(QString, dialog);
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, caption);
    writeCatalogue(2);
    // For example, the "category editor, German" row starts the window in English.
    MainWindow& window = openWindow(language == QLatin1String("ENGLISH") ? "DEUTSCH" : "ENGLISH");
    // Openers named Command are buttons of a connected window, so ADRESSEN is chosen first.
    if (opener.startsWith(QLatin1String("Command"))) {
        connectAndChoose(QStringLiteral("ADRESSEN"));
    }
    chooseLanguage(language);
    if (dialog.isEmpty()) {
        // Queues an empty name for the file dialog the opener asks for.
        window.dialogs().setNextFileName({});
    }
    // A menu item is triggered when one exists by that name; otherwise a button of that name is
    // clicked.
    if (auto* action = window.findChild<QAction*>(opener)) {
        action->trigger();
    } else {
        QTest::mouseClick(child<QPushButton>(window, opener), Qt::LeftButton);
    }
    if (dialog.isEmpty()) {
        QCOMPARE(window.dialogs().lastFileDialog(), std::make_pair(title, caption));
        return;
    }
    // this-> is needed because the local QString dialog hides the member function.
    QDialog* opened = this->dialog(dialog.toLatin1().constData());
    QVERIFY(opened);
    QCOMPARE(opened->windowTitle(), title);
    QCOMPARE(opened->findChild<QPushButton*>(button)->text(), caption);
}

void WindowDialogsTest::noTextOfTheOtherLanguageRemains_data() {
    // Adds the language column with one row per language.
    addBothLanguages();
}

// Every text the window and its open dialogs show after the switch, set by whichever code: none may
// be a text that only the other language has.
void WindowDialogsTest::noTextOfTheOtherLanguageRemains() {
    QFETCH(QString, language);
    const std::string chosen = language.toStdString();
    const std::string other = chosen == "ENGLISH" ? "DEUTSCH" : "ENGLISH";
    QSet<QString> own;
    QSet<QString> foreign;
    for (std::size_t k = 0; k < korvex::core::kTextKeyCount; ++k) {
        const auto key = static_cast<korvex::core::TextKey>(k);
        own.insert(QString::fromUtf8(korvex::core::text(key, chosen)));
        foreign.insert(QString::fromUtf8(korvex::core::text(key, other)));
    }
    // Texts that are equal in both languages are removed, so only texts unique to the other
    // language count as foreign.
    foreign.subtract(own);

    writeCatalogue(2);
    MainWindow& window = openWindow(other.c_str());
    connectAndChoose(QStringLiteral("ADRESSEN"));
    chooseLanguage(language);
    window.findChild<QAction*>("mnucategories")->trigger();
    // All three dialogs stay open at once, so their texts are collected together.
    QTest::mouseClick(child<QPushButton>(window, "Command13"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(window, "Command11"), Qt::LeftButton);
    QVERIFY(dialog("CategoryEditor") && dialog("PreviewDialog") && dialog("CategoryRulesDialog"));

    QStringList shown;
    // Label, button, group box and menu texts are gathered from every descendant widget, and
    // window titles from each top-level one such as a dialog.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            shown.append(label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            shown.append(button->text());
        } else if (const auto* frame = qobject_cast<const QGroupBox*>(widget)) {
            shown.append(frame->title());
        } else if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
            shown.append(menu->title());
        }
        if (widget->isWindow()) {
            shown.append(widget->windowTitle());
        }
    }
    for (const QAction* action : window.findChildren<QAction*>()) {
        shown.append(action->text());
    }
    // Shows that the walk collected texts of the chosen language before the check that none is
    // foreign.
    QVERIFY(shown.contains(QString::fromUtf8(korvex::core::text(korvex::core::TextKey::CancelButton, chosen))));
    for (const QString& text : shown) {
        QVERIFY2(!foreign.contains(text), qPrintable(text));
    }
}
