// The ODBC administration dialog driven as a user drives it, against the data sources of an ODBC
// sandbox; and how the menu command chooses between a desktop's administrator and this dialog.
#include "OdbcFixture.h"
#include "ReadOnlyFile.h"

#include "core/TempFolder.h"
#include "source/Connection.h"
#include "source/DataSourceAdministration.h"
#include "ui/DataSourceDialog.h"
#include "ui/DataSourceEditor.h"
#include "ui/Dialogs.h"
#include "ui/OdbcAdministration.h"
#include "ui/WindowProgram.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>

using korvex::source::ListedSource;
using korvex::source::SourceDefinition;
using korvex::source::SourceKeys;
using korvex::source::SourceScope;
using korvex::ui::DataSourceDialog;
using korvex::ui::DataSourceEditor;
namespace fs = std::filesystem;

namespace {

template <typename T>
T* child(const QWidget* parent, const char* name) {
    auto* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no %s", name);
    }
    return found;
}

QTreeWidget* sourceList(const QWidget* dialog) {
    return child<QTreeWidget>(dialog, "SourceList");
}

int rowOf(const QTreeWidget* list, const QString& name) {
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->text(0) == name) {
            return row;
        }
    }
    return -1;
}

QStringList rowTexts(const QTreeWidget* list, const QString& name) {
    const QTreeWidgetItem* item = list->topLevelItem(rowOf(list, name));
    return item ? QStringList{item->text(0), item->text(1), item->text(2)} : QStringList{};
}

void clickSource(const QWidget* dialog, const QString& name) {
    QTreeWidget* list = sourceList(dialog);
    QTreeWidgetItem* item = list->topLevelItem(rowOf(list, name));
    QVERIFY2(item, qPrintable(name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QCOMPARE(list->currentItem(), item);
}

void click(const QWidget* parent, const char* button) {
    QTest::mouseClick(child<QPushButton>(parent, button), Qt::LeftButton);
}

void replaceText(QWidget* edit, const QString& text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

DataSourceEditor* openEditor(const QWidget* dialog) {
    auto* editor = dialog->findChild<DataSourceEditor*>();
    if (!editor || !QTest::qWaitForWindowExposed(editor)) {
        qFatal("the editor did not open");
    }
    return editor;
}

// The editor of the current cell, waited for as the table may open it on the next event.
QLineEdit* cellEditor(const QTableWidget* table) {
    QLineEdit* editor = nullptr;
    if (!QTest::qWaitFor([&] {
            return (editor = qobject_cast<QLineEdit*>(table->indexWidget(table->currentIndex()))) != nullptr;
        })) {
        qFatal("no cell editor");
    }
    return editor;
}

// Types `text` into the cell being edited and commits it with Return.
void typeIntoCell(QTableWidget* table, const QString& text) {
    const QModelIndex cell = table->currentIndex();
    QLineEdit* editor = cellEditor(table);
    replaceText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The table closes the editor on its next event; the next click must not find it still open.
    QVERIFY(QTest::qWaitFor([&] { return table->indexWidget(cell) == nullptr; }));
}

void clickCell(QTableWidget* table, int row, int column) {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, column)).center());
}

int rowOfKey(const QTableWidget* table, const QString& key) {
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text() == key) {
            return row;
        }
    }
    return -1;
}

// Adds a key by the combo's offer (or a typed key) and types its value into the cell it opens.
void addKey(DataSourceEditor* editor, const QString& key, const QString& value) {
    replaceText(child<QComboBox>(editor, "KeyCombo"), key);
    click(editor, "AddKeyButton");
    typeIntoCell(child<QTableWidget>(editor, "KeyTable"), value);
}

bool listed(const std::string& name) {
    const std::vector<ListedSource> sources = korvex::source::listSourcesWithDrivers();
    return std::ranges::any_of(sources, [&](const ListedSource& source) { return source.name == name; });
}

} // namespace

class DataSourceDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsUserAndSystemSourcesWithTheirDrivers();
    void anAddedSourceIsListedAndConnects();
    void aRefusedNameKeepsTheEditorOpenAndWritesNothing();
    void theNameDefaultIsRefusedWithTheReason_data();
    void theNameDefaultIsRefusedWithTheReason();
    void anEditWritesOnlyWhatChanged();
    void removingAsksAndTheRemovedSourceIsGone();
    void testReportsSuccessOrTheDriversWords();
    void aSystemSourceThisUserCannotWriteIsReadOnly();
    void findsTheKnownAdministratorsInTheSearchPath();
    void aDesktopAdministratorIsStartedInsteadOfTheDialog();
    void withoutAnAdministratorTheDialogOpensModelessAndReportsItsClosing();

private:
    DataSourceDialog& openDialog(const char* language = "DEUTSCH");

    std::unique_ptr<korvex::odbctest::OdbcSandbox> m_sandbox;
    std::unique_ptr<korvex::ui::Dialogs> m_dialogs;
    std::unique_ptr<DataSourceDialog> m_dialog;
};

void DataSourceDialogTest::initTestCase() {
    korvex::odbctest::useUtf8Locale();
    korvex::ui::prepareApplicationStyle();
    m_sandbox = std::make_unique<korvex::odbctest::OdbcSandbox>();
}

void DataSourceDialogTest::init() {
    m_dialogs = std::make_unique<korvex::ui::Dialogs>();
    m_dialogs->answerOnly();
}

void DataSourceDialogTest::cleanup() {
    m_dialog.reset();
    QCOMPARE(m_dialogs->unanswered(), 0);
    m_dialogs.reset();
}

DataSourceDialog& DataSourceDialogTest::openDialog(const char* language) {
    m_dialog = std::make_unique<DataSourceDialog>(*m_dialogs, language);
    m_dialog->show();
    if (!QTest::qWaitForWindowExposed(m_dialog.get())) {
        qFatal("the dialog was never exposed");
    }
    return *m_dialog;
}

// The driver manager keeps ini entries for 20 seconds within a process: each test names its sources
// on its own.

void DataSourceDialogTest::listsUserAndSystemSourcesWithTheirDrivers() {
    m_sandbox->addUserSource("ListeBenutzer", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/l.db"}});
    m_sandbox->addSystemSource("ListeSystem", {{"Driver", "PostgreSQL ANSI"}, {"Database", "l"}});
    struct Case {
        const char* language;
        QString title;
        QStringList user;
        QStringList system;
    };
    const Case cases[] = {
        {"DEUTSCH",
         "ODBC-Verwaltung",
         {"ListeBenutzer", "SQLite3", "Benutzer"},
         {"ListeSystem", "PostgreSQL ANSI", "System"}},
        {"ENGLISH",
         "ODBC-Administration",
         {"ListeBenutzer", "SQLite3", "User"},
         {"ListeSystem", "PostgreSQL ANSI", "System"}},
    };
    for (const Case& c : cases) {
        const DataSourceDialog& dialog = openDialog(c.language);
        QCOMPARE(dialog.windowTitle(), c.title);
        QCOMPARE(rowTexts(sourceList(&dialog), "ListeBenutzer"), c.user);
        QCOMPARE(rowTexts(sourceList(&dialog), "ListeSystem"), c.system);
        QVERIFY(rowOf(sourceList(&dialog), "ListeBenutzer") < rowOf(sourceList(&dialog), "ListeSystem"));
        // Nothing chosen yet, nothing to edit, remove or test.
        for (const char* command : {"EditButton", "RemoveButton", "TestButton"}) {
            QVERIFY2(!child<QPushButton>(&dialog, command)->isEnabled(), command);
        }
    }
}

void DataSourceDialogTest::anAddedSourceIsListedAndConnects() {
    const DataSourceDialog& dialog = openDialog();
    click(&dialog, "AddButton");
    DataSourceEditor* editor = openEditor(&dialog);
    QCOMPARE(editor->windowTitle(), QStringLiteral("Neue Datenquelle"));
    auto* driver = child<QComboBox>(editor, "DriverCombo");
    QCOMPARE(driver->count(), 3); // the sandbox's drivers
    QTest::keyClicks(child<QLineEdit>(editor, "NameEdit"), "DialogNeu");
    driver->setFocus();
    while (driver->currentText() != QStringLiteral("SQLite3") && driver->currentIndex() + 1 < driver->count()) {
        QTest::keyClick(driver, Qt::Key_Down);
    }
    QCOMPARE(driver->currentText(), QStringLiteral("SQLite3"));
    const QString database = QString::fromStdString((m_sandbox->folder() / "dialog-neu.db").string());
    addKey(editor, "Database", database);
    addKey(editor, "StepAPI", "1");
    addKey(editor, "Timeout", "5"); // not among the offered keys: typed
    click(editor, "OkButton");

    QTRY_VERIFY(!dialog.findChild<DataSourceEditor*>());
    QCOMPARE(rowTexts(sourceList(&dialog), "DialogNeu"), QStringList({"DialogNeu", "SQLite3", "Benutzer"}));
    QCOMPARE(sourceList(&dialog)->currentItem()->text(0), QStringLiteral("DialogNeu"));
    QCOMPARE(korvex::source::readDataSource("DialogNeu", SourceScope::User),
             (SourceDefinition{
                 "DialogNeu", "SQLite3", {{"Database", database.toStdString()}, {"StepAPI", "1"}, {"Timeout", "5"}}}));
    korvex::source::Connection connection;
    connection.connect("DialogNeu", "", "");
    connection.executeDirect("create table ADRESSEN(FIRMA text)");
    QVERIFY(fs::exists(m_sandbox->folder() / "dialog-neu.db"));
}

void DataSourceDialogTest::aRefusedNameKeepsTheEditorOpenAndWritesNothing() {
    const DataSourceDialog& dialog = openDialog("ENGLISH");
    click(&dialog, "AddButton");
    DataSourceEditor* editor = openEditor(&dialog);
    QTest::keyClicks(child<QLineEdit>(editor, "NameEdit"), "Dialog]Evil");
    addKey(editor, "Database", "/nonexistent/evil.db");
    m_dialogs->setNextAnswer(QMessageBox::Ok);
    click(editor, "OkButton");

    QCOMPARE(m_dialogs->messages().size(), std::size_t{1});
    const korvex::ui::Dialogs::Message& message = m_dialogs->messages().front();
    QCOMPARE(message.icon, QMessageBox::Critical);
    QCOMPARE(message.title, QStringLiteral("Error 5"));
    QVERIFY2(message.detail.contains("'[', ']' and '='"), qPrintable(message.detail));
    QVERIFY2(message.text.contains(message.detail), qPrintable(message.text));
    QVERIFY(editor->isVisible());
    QVERIFY(!listed("Dialog]Evil"));
    QVERIFY(!listed("Dialog"));
    click(editor, "CancelButton");
    QTRY_VERIFY(!dialog.findChild<DataSourceEditor*>());
}

void DataSourceDialogTest::theNameDefaultIsRefusedWithTheReason_data() {
    QTest::addColumn<QString>("name");
    QTest::addRow("Default") << "Default";
    QTest::addRow("DEFAULT") << "DEFAULT";
}

// The driver manager sends every unknown name to "Default": a mistyped name would connect there.
void DataSourceDialogTest::theNameDefaultIsRefusedWithTheReason() {
    QFETCH(QString, name);
    const DataSourceDialog& dialog = openDialog("ENGLISH");
    click(&dialog, "AddButton");
    DataSourceEditor* editor = openEditor(&dialog);
    QTest::keyClicks(child<QLineEdit>(editor, "NameEdit"), name);
    addKey(editor, "Database", "/nonexistent/default.db");
    m_dialogs->setNextAnswer(QMessageBox::Ok);
    click(editor, "OkButton");

    QCOMPARE(m_dialogs->messages().size(), std::size_t{1});
    const QString detail = m_dialogs->messages().front().detail;
    QVERIFY2(detail.contains(QStringLiteral("every unknown data-source name")), qPrintable(detail));
    QVERIFY(editor->isVisible());
    QVERIFY(!listed(name.toStdString()));
    click(editor, "CancelButton");
    QTRY_VERIFY(!dialog.findChild<DataSourceEditor*>());
}

void DataSourceDialogTest::anEditWritesOnlyWhatChanged() {
    m_sandbox->addUserSource("DialogAlt", {{"Driver", "SQLite3"},
                                           {"Database", "/nonexistent/alt.db"},
                                           {"NoWCHAR", "1"},
                                           {"StepAPI", "1"},
                                           {"Timeout", "100"}});
    const DataSourceDialog& dialog = openDialog();
    clickSource(&dialog, "DialogAlt");
    click(&dialog, "EditButton");
    DataSourceEditor* editor = openEditor(&dialog);
    QVERIFY(child<QLineEdit>(editor, "NameEdit")->isReadOnly());
    QCOMPARE(child<QComboBox>(editor, "DriverCombo")->currentText(), QStringLiteral("SQLite3"));
    auto* keys = child<QTableWidget>(editor, "KeyTable");
    QCOMPARE(keys->rowCount(), 4);

    clickCell(keys, rowOfKey(keys, "Timeout"), 1);
    QTest::keyClick(keys, Qt::Key_F2);
    typeIntoCell(keys, "200");
    clickCell(keys, rowOfKey(keys, "NoWCHAR"), 0);
    click(editor, "RemoveKeyButton");
    // Someone else adds a key meanwhile; the editor never showed it, so it must stay.
    korvex::source::editDataSource("DialogAlt", SourceScope::User, {{"ShortNames", "1"}});
    click(editor, "OkButton");

    QTRY_VERIFY(!dialog.findChild<DataSourceEditor*>());
    QCOMPARE(
        korvex::source::readDataSource("DialogAlt", SourceScope::User).keys,
        (SourceKeys{{"Database", "/nonexistent/alt.db"}, {"StepAPI", "1"}, {"Timeout", "200"}, {"ShortNames", "1"}}));
    QCOMPARE(m_dialogs->messages().size(), std::size_t{0});
}

void DataSourceDialogTest::removingAsksAndTheRemovedSourceIsGone() {
    m_sandbox->addUserSource("DialogWeg", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/weg.db"}});
    const DataSourceDialog& dialog = openDialog();
    struct Case {
        QMessageBox::StandardButton answer;
        bool listedAfter;
    };
    for (const Case c : {Case{QMessageBox::No, true}, Case{QMessageBox::Yes, false}}) {
        clickSource(&dialog, "DialogWeg");
        m_dialogs->clearMessages();
        m_dialogs->setNextAnswer(c.answer);
        click(&dialog, "RemoveButton");
        QCOMPARE(m_dialogs->messages().size(), std::size_t{1});
        QCOMPARE(m_dialogs->messages().front().text, QStringLiteral("Die Datenquelle \"DialogWeg\" entfernen?"));
        QCOMPARE(rowOf(sourceList(&dialog), "DialogWeg") >= 0, c.listedAfter);
        QCOMPARE(listed("DialogWeg"), c.listedAfter);
    }
    // What the list shows is what the file holds: below the last row listed nothing is painted, no
    // row of the removed source left on the screen.
    QApplication::processEvents();
    QTreeWidget* list = sourceList(&dialog);
    const QImage shown = list->viewport()->grab().toImage();
    const int below = list->visualItemRect(list->topLevelItem(list->topLevelItemCount() - 1)).bottom() + 1;
    const QRgb background = shown.pixel(shown.width() - 1, shown.height() - 1);
    for (int y = below; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            QVERIFY2(shown.pixel(x, y) == background, qPrintable(QStringLiteral("painted at %1, %2").arg(x).arg(y)));
        }
    }
}

void DataSourceDialogTest::testReportsSuccessOrTheDriversWords() {
    m_sandbox->addSqliteSource("DialogGut", {"create table t(a)"});
    // A port nobody listens on: the PostgreSQL driver answers for itself.
    m_sandbox->addUserSource(
        "DialogKaputt",
        {{"Driver", "PostgreSQL Unicode"}, {"Servername", "127.0.0.1"}, {"Port", "1"}, {"Database", "nichts"}});
    struct Case {
        const char* source;
        QMessageBox::Icon icon;
        QString title;
        QString text;   // a part of the text
        QString detail; // a part of the driver's own words
    };
    const Case cases[] = {
        {"DialogGut", QMessageBox::Information, "ODBC-Administration", "Connected to \"DialogGut\": SQLite 3", {}},
        {"DialogKaputt", QMessageBox::Critical, "Error -2147467259", "Data source name not found",
         "port 1 failed: Connection refused"},
    };
    const DataSourceDialog& dialog = openDialog("ENGLISH");
    replaceText(child<QLineEdit>(&dialog, "UserEdit"), "korvex");
    replaceText(child<QLineEdit>(&dialog, "PasswordEdit"), "geheim");
    for (const Case& c : cases) {
        clickSource(&dialog, c.source);
        m_dialogs->clearMessages();
        m_dialogs->setNextAnswer(QMessageBox::Ok);
        click(&dialog, "TestButton");
        QCOMPARE(m_dialogs->messages().size(), std::size_t{1});
        const korvex::ui::Dialogs::Message& message = m_dialogs->messages().front();
        QCOMPARE(message.icon, c.icon);
        QCOMPARE(message.title, c.title);
        QVERIFY2(message.text.contains(c.text), qPrintable(message.text));
        QVERIFY2(message.detail.contains(c.detail), qPrintable(message.detail));
    }
}

void DataSourceDialogTest::aSystemSourceThisUserCannotWriteIsReadOnly() {
    m_sandbox->addSystemSource("DialogGesperrt", {{"Driver", "SQLite3"}, {"Database", "/nonexistent/g.db"}});
    m_sandbox->addSqliteSource("DialogFrei", {});
    const korvex::odbctest::ReadOnlyFile readOnly(m_sandbox->folder() / "system" / "odbc.ini");
    if (!readOnly.made()) {
        QSKIP("root cannot make a file read-only here (no immutable attribute)");
    }
    const DataSourceDialog& dialog = openDialog();
    QCOMPARE(rowTexts(sourceList(&dialog), "DialogGesperrt"),
             QStringList({"DialogGesperrt", "SQLite3", "System (schreibgeschützt)"}));
    struct Case {
        const char* source;
        bool writable;
    };
    for (const Case c : {Case{"DialogGesperrt", false}, Case{"DialogFrei", true}, Case{"DialogGesperrt", false}}) {
        clickSource(&dialog, c.source);
        QCOMPARE(child<QPushButton>(&dialog, "EditButton")->isEnabled(), c.writable);
        QCOMPARE(child<QPushButton>(&dialog, "RemoveButton")->isEnabled(), c.writable);
        QVERIFY(child<QPushButton>(&dialog, "TestButton")->isEnabled());
    }
    // A double click, the other way into the editor, stays shut as well.
    QTreeWidget* list = sourceList(&dialog);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualItemRect(list->topLevelItem(rowOf(list, "DialogGesperrt"))).center());
    QVERIFY(!dialog.findChild<DataSourceEditor*>());
}

void DataSourceDialogTest::findsTheKnownAdministratorsInTheSearchPath() {
    struct Case {
        QStringList executables;
        QStringList plainFiles;
        QString expected;
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{"iodbcadm-gtk"}, {}, "iodbcadm-gtk"},
        {{"iodbcadm-gtk", "ODBCManageDataSourcesQ4"}, {}, "ODBCManageDataSourcesQ4"},
        {{"ODBCManageDataSourcesQ4", "ODBCManageDataSourcesQ5"}, {}, "ODBCManageDataSourcesQ5"},
        {{}, {"ODBCManageDataSourcesQ5"}, {}}, // not executable
    };
    for (const Case& c : cases) {
        const korvex::testing::TempFolder empty;
        const korvex::testing::TempFolder folder;
        for (const QString& name : c.executables + c.plainFiles) {
            const fs::path file = folder / name.toStdString();
            std::ofstream(file) << "#!/bin/sh\n";
            if (c.executables.contains(name)) {
                fs::permissions(file, fs::perms::owner_all);
            }
        }
        const QString searchPath = QString::fromStdString(empty.path().string() + ":" + folder.path().string());
        const QString expected =
            c.expected.isEmpty() ? QString() : QString::fromStdString((folder / c.expected.toStdString()).string());
        QCOMPARE(korvex::ui::findOdbcAdministrator(searchPath), expected);
    }
}

void DataSourceDialogTest::aDesktopAdministratorIsStartedInsteadOfTheDialog() {
    const korvex::testing::TempFolder folder;
    const fs::path administrator = folder / "ODBCManageDataSourcesQ5";
    std::ofstream(administrator) << "#!/bin/sh\necho started > '" << (folder / "started").string() << "'\n";
    fs::permissions(administrator, fs::perms::owner_all);
    QWidget parent;
    int closed = 0;

    DataSourceDialog* dialog = korvex::ui::openOdbcAdministration(
        &parent, *m_dialogs, "DEUTSCH", [&] { ++closed; }, QString::fromStdString(folder.path().string()));

    QCOMPARE(dialog, nullptr);
    QVERIFY(!parent.findChild<DataSourceDialog*>());
    QTRY_VERIFY(fs::exists(folder / "started"));
    QCOMPARE(closed, 0);
}

void DataSourceDialogTest::withoutAnAdministratorTheDialogOpensModelessAndReportsItsClosing() {
    const korvex::testing::TempFolder empty;
    const QString searchPath = QString::fromStdString(empty.path().string());
    QWidget parent;
    parent.show();
    int closed = 0;

    QPointer<DataSourceDialog> dialog = korvex::ui::openOdbcAdministration(
        &parent, *m_dialogs, "ENGLISH", [&] { ++closed; }, searchPath);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY2(!dialog->isModal(), "the main window stays usable");
    QCOMPARE(dialog->windowTitle(), QStringLiteral("ODBC-Administration"));
    // Asked again while open: the same dialog, raised.
    QCOMPARE(korvex::ui::openOdbcAdministration(
                 &parent, *m_dialogs, "ENGLISH", [&] { closed += 10; }, searchPath),
             dialog.data());

    click(dialog, "CloseButton");
    QCOMPARE(closed, 1);
    QTRY_VERIFY(dialog.isNull());
}

QTEST_MAIN(DataSourceDialogTest)
#include "DataSourceDialogTest.moc"
