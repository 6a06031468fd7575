// Renders the main window in its chief states into PNG files for review (not compared by any test).
#include "OdbcFixture.h"

#include "backends/carddav/http/CardDavClient.h"
#include "backends/carddav/http/Url.h"
#include "categories/CategoryCatalogue.h"
#include "core/ReportError.h"
#include "transfer/e2e/TransferFixture.h"
#include "ui/DataSourceDialog.h"
#include "ui/MainWindow.h"
#include "ui/TableScanProgress.h"
#include "ui/WindowProgram.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>

using korvex::ui::MainWindow;

namespace {

// Drives fresh main windows and their dialogs through the states a user reaches and saves each as
// a PNG in the folder named on the command line. main builds an ODBC sandbox whose SQLite source
// "Kunden" holds 200000 address rows, plus an archive fixture. It then opens one MainWindow per
// scenario, and connectAndLink brings each window to the connected state by simulated clicks on
// widgets found by object name. settle shows a widget and lets it paint before any grab. save
// prints each written path on stdout and each failure on stderr, and main folds every result into
// an exit code of 0 or 1.
void settle(QWidget& window) {
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    QCoreApplication::processEvents();
}

// Calls settle first, so a dialog that was never shown still renders before the grab. The file is
// the name plus ".png" inside folder; for example, "start-de" becomes start-de.png there. A failed
// write prints a line on stderr and returns false without stopping the run. On success the path
// goes to stdout, so the output lists every file written.
bool save(QWidget& window, const QDir& folder, const QString& name) {
    settle(window);
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Clicks the centre of the row's visual rectangle inside the viewport, which is the widget that
// receives the list's mouse events. The row must exist, because item(row) is dereferenced through
// visualItemRect.
void clickRow(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Looks up a descendant of window by object name and gives null when no object of type T has that
// name. The callers dereference the result at once, so a renamed widget stops the run instead of
// quietly skipping a shot.
template <typename T>
T* named(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

// Definition neu, the first data source chosen by keyboard, Connect; then a table's columns, links
// and a statement.
void connectAndLink(MainWindow& window) {
    // The window has to be shown before the simulated keys and clicks can reach its widgets.
    settle(window);
    named<QAction>(window, "mnudefnew")->trigger();
    auto* combo2 = named<QComboBox>(window, "Combo2");
    combo2->setFocus();
    // With the focus on Combo2, Key Down moves the selection to the entry after the current one.
    QTest::keyClick(combo2, Qt::Key_Down);
    QTest::mouseClick(named<QPushButton>(window, "Command1"), Qt::LeftButton);
    auto* list1 = named<QListWidget>(window, "List1");
    clickRow(list1, 0);
    // The single click selects row 0 of List1, and the double click on the same spot opens it.
    // clickRow has no double-click form, so the centre is computed again here.
    QTest::mouseDClick(list1->viewport(), Qt::LeftButton, {}, list1->visualItemRect(list1->item(0)).center());
    auto* list2 = named<QListWidget>(window, "List2");
    auto* list3 = named<QListWidget>(window, "List3");
    // Each pair selects a row of List2 and a row of List3 and then presses Command3; for example,
    // the first pair links column 0 with field 3. List3 must have at least 11 rows, because the
    // last pair clicks item 10.
    for (const auto& [column, field] : {std::pair{0, 3}, std::pair{1, 7}, std::pair{2, 10}}) {
        clickRow(list2, column);
        clickRow(list3, field);
        QTest::mouseClick(named<QPushButton>(window, "Command3"), Qt::LeftButton);
    }
    // The texts are set directly rather than typed. Text5 receives the archive path of the
    // fixture.
    named<QLineEdit>(window, "Text4")->setText(QStringLiteral("select * from ADRESSEN where ORT <> ''"));
    named<QLineEdit>(window, "Text5")
        ->setText(QString::fromLatin1(korvex::transfer::testing::ArchiveFixture::kArchive));
}

// Builds a critical box from the caption and text that ReportError returns for this code in
// German, and adds a fixed driver-manager line as the detailed text. The box is parented to the
// window but owned by the unique_ptr. main declares it after the window in the same block, so it
// is destroyed first.
std::unique_ptr<QMessageBox> errorBox(QWidget* parent) {
    const korvex::core::ErrorMessage message = korvex::core::ReportError(-2147467259, "DEUTSCH");
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QString::fromStdString(message.caption),
                                             QString::fromStdString(message.text), QMessageBox::Ok, parent);
    box->setDetailedText(
        QStringLiteral("[unixODBC][Driver Manager]Data source name not found and no default driver specified"));
    return box;
}

// The search for an address book, over the Xandikos of scripts/dav-servers when one runs (it needs no
// login); without one the dialog is shown before a search.
void searchAddressBooks(QDialog& search) {
    // When the variable is unset or empty the function returns at once, and the caller grabs the
    // dialog as it opened.
    const QString server = qEnvironmentVariable("KORVEX_XANDIKOS_URL");
    if (server.isEmpty()) {
        return;
    }
    // The wanted book's URL is resolved against the server address and compared with the url of
    // each discovered book. The book is therefore created only when it is absent, and repeated
    // runs against the same server create it only once.
    const std::string kunden = korvex::carddav::resolveUrl(server.toStdString(), "/user/contacts/kunden-sued/");
    // A failure in discovery or creation only prints a line on stderr. The search below still runs
    // and shows whatever books exist.
    try {
        korvex::carddav::CardDavClient client{korvex::carddav::ConnectionSettings{}};
        const auto books = client.discover(server.toStdString());
        if (std::none_of(books.begin(), books.end(), [&](const auto& book) { return book.url == kunden; })) {
            client.makeAddressBook(kunden, "Kunden Süd");
        }
    } catch (const korvex::core::Error& error) {
        std::fprintf(stderr, "no second address book on %s: %s\n", qPrintable(server), error.detail().c_str());
    }
    // Both widgets are looked up inside the search dialog. The address is typed key by key before
    // SearchButton is clicked.
    QTest::keyClicks(search.findChild<QLineEdit*>(QStringLiteral("ServerAddress")), server);
    QTest::mouseClick(search.findChild<QPushButton*>(QStringLiteral("SearchButton")), Qt::LeftButton);
}

} // namespace

// Expects exactly one argument, the output folder, and returns 2 otherwise. It returns 1 when any
// shot failed and 0 when every file was written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    korvex::odbctest::useUtf8Locale();
    korvex::odbctest::OdbcSandbox sandbox;
    // The recursive query counts i from 1 to 200000, which gives rows such as ('Firma 7',
    // 'Berlin', '030 7'). LIEFERANTEN is created empty.
    sandbox.addSqliteSource("Kunden",
                            {"create table ADRESSEN(FIRMA text, ORT text, TELEFON text)",
                             "insert into ADRESSEN with recursive n(i) as (select 1 union all select i + 1 from n "
                             "where i < 200000) select 'Firma ' || i, 'Berlin', '030 ' || i from n",
                             "create table LIEFERANTEN(FIRMA text)"});
    korvex::transfer::testing::ArchiveFixture archive;
    // QApplication keeps a reference to its argc, so the count lives in a named variable for as
    // long as the application. The value 1 passes only the program name, so Qt does not read the
    // output folder as one of its options.
    int one = 1;
    QApplication application(one, argv);
    korvex::ui::prepareApplicationStyle();
    // Builds a separate WindowContext for each window from the language, the fixture's archive
    // server and settings kept under the output folder. Every window therefore shares the same
    // archive and settings folder.
    const auto context = [&](const char* language) {
        return korvex::ui::WindowContext{
            language, &archive.api(), korvex::os::Settings(folder.path().toStdString()), {}};
    };

    bool ok = true;
    for (const char* language : {"DEUTSCH", "ENGLISH"}) {
        // The suffix is the first two letters in lower case: "DEUTSCH" gives "de" and "ENGLISH"
        // gives "en".
        const QString suffix = QString::fromLatin1(language).left(2).toLower();
        {
            // Each inner block destroys its window when the block ends, so every scenario starts
            // from a new window.
            MainWindow window(context(language));
            // save is evaluated before the && with ok, so every later shot is still taken after an
            // earlier failure.
            ok = save(window, folder, QStringLiteral("start-") + suffix) && ok;
        }
        {
            MainWindow window(context(language));
            connectAndLink(window);
            ok = save(window, folder, QStringLiteral("connected-") + suffix) && ok;
            // The options menu with the items beyond the designed ones.
            auto* options = window.findChild<QMenu*>(QStringLiteral("mnuoptions"));
            window.show();
            // The point (40, 20) inside the window is mapped to screen coordinates. processEvents
            // then lets the menu appear before save grabs it.
            options->popup(window.mapToGlobal(QPoint(40, 20)));
            QApplication::processEvents();
            ok = save(*options, folder, QStringLiteral("options-menu-") + suffix) && ok;
            options->close();
        }
    }
    {
        MainWindow window(context("DEUTSCH"));
        connectAndLink(window);
        window.dialogs().answerOnly();
        auto* command5 = named<QPushButton>(window, "Command5");
        // Taken at the first moment the run lets the window paint, well into the run; then cancelled.
        QObject::connect(
            command5, &QPushButton::pressed, &window,
            [&] {
                QTimer::singleShot(300, &window, [&] {
                    ok = save(window, folder, QStringLiteral("running-de")) && ok;
                    // The Yes reply is queued before close, so it answers the next question the
                    // window's dialogs are asked.
                    window.dialogs().setNextAnswer(QMessageBox::Yes);
                    window.close();
                });
            },
            Qt::SingleShotConnection);
        // The lambdas capture window, ok and folder by reference. All three stay alive until the
        // end of this block, after the click has returned.
        QTest::mouseClick(command5, Qt::LeftButton);
    }
    {
        MainWindow window(context("DEUTSCH"));
        connectAndLink(window);
        named<QAction>(window, "mnulanguage")->trigger();
        // The language dialog is grabbed while it is still open.
        ok = save(*named<QDialog>(window, "LanguageDialog"), folder, QStringLiteral("language-dialog")) && ok;
        auto* list4 = named<QListWidget>(window, "List4");
        // The double click opens LinkEditDialog on row 1 of List4. This needs at least two links,
        // and connectAndLink made three.
        clickRow(list4, 1);
        QTest::mouseDClick(list4->viewport(), Qt::LeftButton, {}, list4->visualItemRect(list4->item(1)).center());
        ok = save(*named<QDialog>(window, "LinkEditDialog"), folder, QStringLiteral("link-edit-dialog")) && ok;
        // The progress widget is built here on the stack, with the window as its parent, and shows
        // table ADRESSEN with the value 1.
        korvex::ui::TableScanProgress progress(&window);
        progress.showTable(QStringLiteral("ADRESSEN"), 1);
        ok = save(progress, folder, QStringLiteral("table-scan-progress")) && ok;
        const auto box = errorBox(&window);
        ok = save(*box, folder, QStringLiteral("error-box")) && ok;
    }
    // Every dialog in both languages; the rules dialog over a catalogue of 32 categories.
    korvex::categories::CategoryNames names;
    // The first six entries take the fixed names; every later index k gets "Kategorie " followed
    // by k+1, so index 6 becomes "Kategorie 7".
    for (std::size_t k = 0; k < names.size(); ++k) {
        names[k] = k < 6 ? std::array{"Kunden", "Lieferanten", "GmbH", "Deutschland", "Import", "Presse"}[k]
                         : "Kategorie " + std::to_string(k + 1);
    }
    // The catalogue is written under the archive root before the loop opens its windows, so the
    // rules dialog and the category editor read it.
    korvex::categories::writeCategoryCatalogue(archive.root() / "CODE" / "DAVID.CAT", names);
    for (const char* language : {"DEUTSCH", "ENGLISH"}) {
        const QString suffix = QString::fromLatin1(language).left(2).toLower();
        MainWindow window(context(language));
        connectAndLink(window);
        window.dialogs().answerOnly();
        // Text4 is cleared, so the preview opens with an empty statement.
        named<QLineEdit>(window, "Text4")->clear();
        QTest::mouseClick(named<QPushButton>(window, "Command13"), Qt::LeftButton);
        ok = save(*named<QDialog>(window, "PreviewDialog"), folder, QStringLiteral("preview-") + suffix) && ok;
        QTest::mouseClick(named<QPushButton>(window, "Command11"), Qt::LeftButton);
        auto* rules = named<QDialog>(window, "CategoryRulesDialog");
        // Checking rows 0 and 2 leaves row 1 unchecked between them in the shot.
        rules->findChild<QWidget*>(QStringLiteral("row0"))->findChild<QCheckBox*>(QStringLiteral("Check1"))->click();
        rules->findChild<QWidget*>(QStringLiteral("row2"))->findChild<QCheckBox*>(QStringLiteral("Check1"))->click();
        ok = save(*rules, folder, QStringLiteral("category-rules-") + suffix) && ok;
        named<QAction>(window, "mnucategories")->trigger();
        ok = save(*named<QDialog>(window, "CategoryEditor"), folder, QStringLiteral("category-editor-") + suffix) && ok;
        named<QAction>(window, "mnuschluessel")->trigger();
        auto* keyOptions = named<QDialog>(window, "KeyOptionsDialog");
        // The key column and the RemoveMissing box are set before the grab. The dialog is closed
        // afterwards, before the next one opens.
        keyOptions->findChild<QComboBox*>(QStringLiteral("KeyColumn"))->setCurrentIndex(1);
        keyOptions->findChild<QCheckBox*>(QStringLiteral("RemoveMissing"))->setChecked(true);
        ok = save(*keyOptions, folder, QStringLiteral("key-options-") + suffix) && ok;
        keyOptions->close();
        QTest::mouseClick(named<QPushButton>(window, "Command10"), Qt::LeftButton);
        QTest::qWait(500); // the folders are read in the background
        ok = save(*named<QDialog>(window, "ArchiveChooser"), folder, QStringLiteral("archive-chooser-") + suffix) && ok;
        QTest::mouseClick(named<QPushButton>(window, "AddressBookButton"), Qt::LeftButton);
        auto* search = named<QDialog>(window, "AddressBookDialog");
        // searchAddressBooks may return without searching, and the shot is taken either way.
        searchAddressBooks(*search);
        ok = save(*search, folder, QStringLiteral("address-book-search-") + suffix) && ok;
        search->close();
        named<QAction>(window, "mnusysteminfo")->trigger();
        ok = save(*named<QDialog>(window, "SystemInfoDialog"), folder, QStringLiteral("system-info")) && ok;
        // A test run over records the cancelled run above wrote (their company would change) and some
        // it never reached (they would be new).
        named<QLineEdit>(window, "Text4")
            ->setText(QStringLiteral("select FIRMA, 'Spedition Hoffmann AG' as ORT, TELEFON from ADRESSEN where rowid "
                                     "<= 12 or rowid > 199994"));
        // rowid numbers the 200000 inserted rows, so the condition picks rows 1 to 12 and 199995
        // to 200000, 18 in all. Each of these rows carries the constant text in place of ORT.
        named<QAction>(window, "mnuprobelauf")->trigger();
        ok = save(*named<QDialog>(window, "RunReportDialog"), folder, QStringLiteral("test-run-") + suffix) && ok;
    }
    // The data-source dialog and its editor, over a user and a system data source besides Kunden.
    sandbox.addUserSource("Vertrieb", {{"Driver", "PostgreSQL Unicode"},
                                       {"Servername", "db.example.org"},
                                       {"Port", "5432"},
                                       {"Database", "vertrieb"},
                                       {"UseDeclareFetch", "1"}});
    // Both sources are added only after every MainWindow of this run has been destroyed.
    sandbox.addSystemSource("Zentrale", {{"Driver", "SQLite3"}, {"Database", "/srv/zentrale.db"}});
    for (const char* language : {"DEUTSCH", "ENGLISH"}) {
        const QString suffix = QString::fromLatin1(language).left(2).toLower();
        // A standalone Dialogs object with answerOnly set serves the data-source dialog, which is
        // built without a main window.
        korvex::ui::Dialogs dialogs;
        dialogs.answerOnly();
        korvex::ui::DataSourceDialog sources(dialogs, language);
        ok = save(sources, folder, QStringLiteral("data-sources-") + suffix) && ok;
        auto* list = sources.findChild<QAbstractItemView*>(QStringLiteral("SourceList"));
        // match searches from the first index for the exact display text "Vertrieb" and stops at
        // one hit. When nothing matches, value(0) yields an invalid index and no row becomes
        // current.
        const QModelIndex vertrieb =
            list->model()
                ->match(list->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Vertrieb"), 1, Qt::MatchExactly)
                .value(0);
        list->setCurrentIndex(vertrieb);
        QTest::mouseClick(sources.findChild<QPushButton*>(QStringLiteral("EditButton")), Qt::LeftButton);
        // If the editor did not open, the run prints a line on stderr, marks the run as failed and
        // takes no shot.
        if (auto* editor = sources.findChild<QDialog*>(QStringLiteral("DataSourceEditor"))) {
            ok = save(*editor, folder, QStringLiteral("data-source-editor-") + suffix) && ok;
        } else {
            std::fprintf(stderr, "the data-source editor did not open\n");
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
