// The archive chooser's search for an address book on a CardDAV server, against the real Radicale and
// Xandikos of scripts/dav-servers.
#include "OdbcFixture.h"
#include "WindowDriver.h"

#include "backends/carddav/http/CardDavClient.h"
#include "backends/carddav/http/Url.h"
#include "core/ErrorNumbers.h"
#include "core/ReportError.h"
#include "core/TempFolder.h"
#include "core/Texts.h"
#include "destination/Destination.h"
#include "transfer/e2e/TransferFixture.h"
#include "ui/AddressBookDialog.h"
#include "ui/ArchiveChooser.h"
#include "ui/WindowProgram.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

using korvex::ui::AddressBookDialog;
using korvex::ui::ArchiveChooser;
using korvex::ui::MainWindow;
using namespace korvex::uitest;

namespace {

std::string variable(const char* name) {
    return qEnvironmentVariable(name).toStdString();
}

// The servers come from scripts/dav-servers; scripts/test requires them (KORVEX_REQUIRE_DAV), a run by
// hand without them skips.
bool davServersMissing(const char* urlVariable) {
    return variable(urlVariable).empty();
}

// What the window reads of the environment: only these variables, so the real home is never seen.
korvex::os::EnvironmentLookup environmentOf(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

// The environment a user of the test servers has: their netrc and the test CA.
std::map<std::string, std::string> davUserEnvironment() {
    return {{"NETRC", variable("KORVEX_DAV_NETRC")}, {"KORVEX_CA_FILE", variable("KORVEX_RADICALE_CA")}};
}

// A new address book on the server, so that runs never see each other's.
std::string makeAddressBook(const std::string& root, const std::string& parentPath, const std::string& name) {
    static int counter = 0;
    const std::string url = korvex::carddav::resolveUrl(root, parentPath + "chooser-" + std::to_string(::getpid()) +
                                                                  "-" + std::to_string(++counter) + "/");
    korvex::carddav::ConnectionSettings settings;
    settings.netrcFile = variable("KORVEX_DAV_NETRC");
    if (const std::string ca = variable("KORVEX_RADICALE_CA"); !ca.empty()) {
        settings.caFile = ca;
    }
    korvex::carddav::CardDavClient(settings).makeAddressBook(url, name);
    return url;
}

} // namespace

class AddressBookChooserTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void searchListsTheServersAddressBooksAndOkFillsTheArchiveBox_data();
    void searchListsTheServersAddressBooksAndOkFillsTheArchiveBox();
    void aFailedSearchShowsTheErrorAndLeavesTheArchiveBox_data();
    void aFailedSearchShowsTheErrorAndLeavesTheArchiveBox();
    void systemInformationNamesTheCardDavServer();
    void aRunFromTheWindowWritesTheAddressBook_data();
    void aRunFromTheWindowWritesTheAddressBook();

private:
    // Every destination under the test's David root, as the program builds them.
    korvex::archive::Server& server(const korvex::os::EnvironmentLookup& environment);
    // The connected window's archive chooser, and from it the search dialog; null when one did not open.
    AddressBookDialog* openSearch(const char* language, korvex::os::EnvironmentLookup environment);
    QLineEdit* archiveBox() const { return child<QLineEdit>(*m_window, "Text5"); }

    std::unique_ptr<korvex::odbctest::OdbcSandbox> m_sandbox;
    std::unique_ptr<korvex::transfer::testing::ArchiveFixture> m_archive;
    std::unique_ptr<korvex::archive::Server> m_server; // every destination, under the archive's root
    std::unique_ptr<korvex::testing::TempFolder> m_folder;
    std::unique_ptr<MainWindow> m_window;
};

void AddressBookChooserTest::initTestCase() {
    korvex::odbctest::useUtf8Locale();
    korvex::ui::prepareApplicationStyle();
    m_sandbox = std::make_unique<korvex::odbctest::OdbcSandbox>();
    m_sandbox->addSqliteSource("Kunden", {"create table ADRESSEN(FIRMA text)"});
    // A second source, so that choosing the first by keyboard moves the selection.
    m_sandbox->addSqliteSource("Leer", {"create table NICHTS(A text)"});
    m_sandbox->addSqliteSource(
        "Personen", {"create table PERSONEN(NAME text)", "insert into PERSONEN values ('Anna Adler'), ('Bernd Berg')"});
}

void AddressBookChooserTest::init() {
    m_archive = std::make_unique<korvex::transfer::testing::ArchiveFixture>();
    m_folder = std::make_unique<korvex::testing::TempFolder>();
}

void AddressBookChooserTest::cleanup() {
    if (m_window) {
        QCOMPARE(m_window->dialogs().unanswered(), 0);
    }
    m_window.reset();
    m_server.reset();
    m_archive.reset();
    m_folder.reset();
}

korvex::archive::Server& AddressBookChooserTest::server(const korvex::os::EnvironmentLookup& environment) {
    korvex::destination::DestinationOptions options;
    options.root = m_archive->root();
    options.environment = environment;
    m_server = korvex::destination::createServer(options);
    return *m_server;
}

AddressBookDialog* AddressBookChooserTest::openSearch(const char* language, korvex::os::EnvironmentLookup environment) {
    m_window = openTestWindow(language, server(environment), m_folder->path(), environment);
    connectTo(*m_window, QStringLiteral("Kunden"));
    archiveBox()->setText(QStringLiteral("ARCHIVE/USER/a"));
    QTest::mouseClick(child<QPushButton>(*m_window, "Command10"), Qt::LeftButton);
    auto* chooser = m_window->findChild<ArchiveChooser*>(QStringLiteral("ArchiveChooser"));
    if (chooser == nullptr) {
        return nullptr;
    }
    QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("AddressBookButton")), Qt::LeftButton);
    return chooser->findChild<AddressBookDialog*>(QStringLiteral("AddressBookDialog"));
}

void AddressBookChooserTest::searchListsTheServersAddressBooksAndOkFillsTheArchiveBox_data() {
    QTest::addColumn<QString>("urlVariable");
    QTest::addColumn<QString>("parentPath"); // where the test may make an address book
    QTest::addColumn<bool>("login");         // the netrc is there for the window to find
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addRow("Radicale with a login") << "KORVEX_RADICALE_URL"
                                           << "/korvex/" << true << "DEUTSCH"
                                           << "Adressbuch auf einem Server";
    QTest::addRow("Radicale over TLS") << "KORVEX_RADICALE_TLS_URL"
                                       << "/korvex/" << true << "ENGLISH"
                                       << "Address book on a server";
    QTest::addRow("Xandikos without a login") << "KORVEX_XANDIKOS_URL"
                                              << "/user/contacts/" << false << "ENGLISH"
                                              << "Address book on a server";
}

void AddressBookChooserTest::searchListsTheServersAddressBooksAndOkFillsTheArchiveBox() {
    QFETCH(QString, urlVariable);
    QFETCH(QString, parentPath);
    QFETCH(bool, login);
    QFETCH(QString, language);
    QFETCH(QString, title);
    if (davServersMissing(qPrintable(urlVariable))) {
        if (qEnvironmentVariableIsSet("KORVEX_REQUIRE_DAV")) {
            QFAIL("scripts/test requires the CardDAV test servers");
        }
        QSKIP("no CardDAV test servers: eval \"$(scripts/dav-servers start DIR)\" first");
    }
    const std::string root = variable(qPrintable(urlVariable));
    const std::string book = makeAddressBook(root, parentPath.toStdString(), "Kunden Süd");

    AddressBookDialog* search = openSearch(
        qPrintable(language),
        environmentOf(login ? davUserEnvironment()
                            : std::map<std::string, std::string>{{"KORVEX_CA_FILE", variable("KORVEX_RADICALE_CA")}}));
    QVERIFY(search);
    QVERIFY(!search->isModal());
    QCOMPARE(search->windowTitle(), title);
    // The archive box names a folder archive: nothing to start the search from.
    auto* address = search->findChild<QLineEdit*>(QStringLiteral("ServerAddress"));
    QVERIFY(address->text().isEmpty());
    QVERIFY(!search->findChild<QPushButton*>(QStringLiteral("SearchButton"))->isEnabled());

    QTest::keyClicks(address, QString::fromStdString(root));
    QTest::keyClick(address, Qt::Key_Return);
    auto* list = search->findChild<QListWidget*>(QStringLiteral("AddressBookList"));
    const QString row = QStringLiteral("Kunden Süd (%1)").arg(QString::fromStdString(book));
    QVERIFY2(entries(list).contains(row), qPrintable(entries(list).join(QLatin1Char('\n'))));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(m_window->dialogs().messages().empty());

    clickItem(list, static_cast<int>(entries(list).indexOf(row)));
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
    QCOMPARE(archiveBox()->text(), QString::fromStdString(book));
    // Both close: the archive is chosen.
    QTRY_VERIFY(!m_window->findChild<ArchiveChooser*>(QStringLiteral("ArchiveChooser")));
    QVERIFY(!m_window->findChild<AddressBookDialog*>(QStringLiteral("AddressBookDialog")));

    // Opened again, the search starts from the archive box's address book and selects it once found.
    QTest::mouseClick(child<QPushButton>(*m_window, "Command10"), Qt::LeftButton);
    auto* chooser = m_window->findChild<ArchiveChooser*>(QStringLiteral("ArchiveChooser"));
    QVERIFY(chooser);
    QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("AddressBookButton")), Qt::LeftButton);
    search = chooser->findChild<AddressBookDialog*>(QStringLiteral("AddressBookDialog"));
    QVERIFY(search);
    QCOMPARE(search->findChild<QLineEdit*>(QStringLiteral("ServerAddress"))->text(), QString::fromStdString(book));
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("SearchButton")), Qt::LeftButton);
    list = search->findChild<QListWidget*>(QStringLiteral("AddressBookList"));
    QCOMPARE(entries(list), QStringList{row});
    QCOMPARE(list->currentRow(), 0);
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("CancelButton")), Qt::LeftButton);
    QTRY_VERIFY(!chooser->findChild<AddressBookDialog*>(QStringLiteral("AddressBookDialog")));
    QVERIFY(chooser->isVisible());
    QCOMPARE(archiveBox()->text(), QString::fromStdString(book));
}

void AddressBookChooserTest::aFailedSearchShowsTheErrorAndLeavesTheArchiveBox_data() {
    QTest::addColumn<QString>("address"); // %1: the Radicale's address; empty: no server needed
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("inDetail");
    QTest::addRow("a wrong password") << "%1" << true << korvex::core::errors::LoginRejected
                                      << QStringList{"127.0.0.1", "hat die Anmeldung", "wrong-netrc"};
    QTest::addRow("a password in the address")
        << "http://anna:geheim@127.0.0.1:1/" << false << korvex::core::errors::ServerError
        << QStringList{"http://127.0.0.1:1/", "user name or password"};
    QTest::addRow("nothing listening") << "http://127.0.0.1:1/" << false << korvex::core::errors::ServerError
                                       << QStringList{"127.0.0.1:1"};
}

void AddressBookChooserTest::aFailedSearchShowsTheErrorAndLeavesTheArchiveBox() {
    QFETCH(QString, address);
    QFETCH(bool, wrongPassword);
    QFETCH(int, number);
    QFETCH(QStringList, inDetail);
    if (address.contains(QLatin1String("%1"))) {
        if (davServersMissing("KORVEX_RADICALE_URL")) {
            if (qEnvironmentVariableIsSet("KORVEX_REQUIRE_DAV")) {
                QFAIL("scripts/test requires the CardDAV test servers");
            }
            QSKIP("no CardDAV test servers: eval \"$(scripts/dav-servers start DIR)\" first");
        }
        address = address.arg(qEnvironmentVariable("KORVEX_RADICALE_URL"));
    }
    const auto netrc = m_folder->path() / "wrong-netrc";
    std::ofstream(netrc) << "machine 127.0.0.1\nlogin " << variable("KORVEX_DAV_USER") << "\npassword falsch\n";
    std::filesystem::permissions(netrc, std::filesystem::perms::owner_read);
    std::map<std::string, std::string> environment = davUserEnvironment();
    if (wrongPassword) {
        environment["NETRC"] = netrc.string();
    }

    AddressBookDialog* search = openSearch("DEUTSCH", environmentOf(environment));
    QVERIFY(search);
    QTest::keyClicks(search->findChild<QLineEdit*>(QStringLiteral("ServerAddress")), address);
    m_window->dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("SearchButton")), Qt::LeftButton);

    QCOMPARE(m_window->dialogs().messages().size(), std::size_t{1});
    const auto& shown = m_window->dialogs().messages().front();
    const korvex::core::ErrorMessage expected = korvex::core::ReportError(number, "DEUTSCH");
    QCOMPARE(shown.icon, QMessageBox::Critical);
    QCOMPARE(shown.title, QString::fromStdString(expected.caption));
    // The specified text first; an unknown error's cause is said in the box as well.
    QVERIFY2(shown.text.startsWith(QString::fromStdString(expected.text)), qPrintable(shown.text));
    if (expected.text == "Es trat ein unbekannter Fehler auf.") {
        QVERIFY2(shown.text.endsWith(shown.detail), qPrintable(shown.text));
    }
    for (const QString& part : inDetail) {
        QVERIFY2(shown.detail.contains(part), qPrintable(shown.detail));
    }
    QVERIFY2(!shown.detail.contains(QLatin1String("geheim")) && !shown.detail.contains(QLatin1String("falsch")),
             qPrintable(shown.detail));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(search->findChild<QListWidget*>(QStringLiteral("AddressBookList"))->count(), 0);
    QVERIFY(!search->findChild<QPushButton*>(QStringLiteral("OkButton"))->isEnabled());
    QVERIFY(search->isVisible());
    QCOMPARE(archiveBox()->text(), QStringLiteral("ARCHIVE/USER/a"));
}

// With an address book as the destination, system information also says what its server says it is.
void AddressBookChooserTest::systemInformationNamesTheCardDavServer() {
    if (davServersMissing("KORVEX_RADICALE_URL")) {
        if (qEnvironmentVariableIsSet("KORVEX_REQUIRE_DAV")) {
            QFAIL("scripts/test requires the CardDAV test servers");
        }
        QSKIP("no CardDAV test servers: eval \"$(scripts/dav-servers start DIR)\" first");
    }
    const std::string book = makeAddressBook(variable("KORVEX_RADICALE_URL"), "/korvex/", "Info");
    const auto environment = environmentOf(davUserEnvironment());
    m_window = openTestWindow("DEUTSCH", server(environment), m_folder->path(), environment);
    archiveBox()->setText(QString::fromStdString(book));
    m_window->findChild<QAction*>(QStringLiteral("mnusysteminfo"))->trigger();
    auto* info = m_window->findChild<QDialog*>(QStringLiteral("SystemInfoDialog"));
    QVERIFY(info);
    QVERIFY(m_window->dialogs().messages().empty());
    const QString said = info->findChild<QLineEdit*>(QStringLiteral("Text4"))->text();
    // Radicale names itself in its Server header as the WSGI server it runs on.
    QVERIFY2(said.contains(QStringLiteral("Python")) && said.endsWith(QString::fromStdString(book) + u')'),
             qPrintable(said));
}

void AddressBookChooserTest::aRunFromTheWindowWritesTheAddressBook_data() {
    QTest::addColumn<QString>("urlVariable");
    QTest::addColumn<QString>("parentPath");
    QTest::addRow("Radicale") << "KORVEX_RADICALE_URL"
                              << "/korvex/";
    QTest::addRow("Xandikos") << "KORVEX_XANDIKOS_URL"
                              << "/user/contacts/";
}

// The window runs through the same backends as BatchMode: an address book named in the archive box
// gets one card per record.
void AddressBookChooserTest::aRunFromTheWindowWritesTheAddressBook() {
    QFETCH(QString, urlVariable);
    QFETCH(QString, parentPath);
    if (davServersMissing(qPrintable(urlVariable))) {
        if (qEnvironmentVariableIsSet("KORVEX_REQUIRE_DAV")) {
            QFAIL("scripts/test requires the CardDAV test servers");
        }
        QSKIP("no CardDAV test servers: eval \"$(scripts/dav-servers start DIR)\" first");
    }
    const std::string book = makeAddressBook(variable(qPrintable(urlVariable)), parentPath.toStdString(), "Lauf");
    korvex::destination::DestinationOptions options;
    options.root = m_archive->root();
    options.environment = environmentOf(davUserEnvironment());
    const auto api = korvex::destination::createServer(options);
    m_window = openTestWindow("DEUTSCH", *api, m_folder->path(), options.environment);
    connectTo(*m_window, QStringLiteral("Personen"));
    auto* list1 = child<QListWidget>(*m_window, "List1");
    doubleClickItem(list1, rowOf(list1, QStringLiteral("PERSONEN")));
    auto* list2 = child<QListWidget>(*m_window, "List2");
    auto* list3 = child<QListWidget>(*m_window, "List3");
    clickItem(list2, rowOf(list2, QStringLiteral("NAME")));
    clickItem(list3, rowOf(list3, QStringLiteral("Angezeigter_Name")));
    QTest::mouseClick(child<QPushButton>(*m_window, "Command3"), Qt::LeftButton);
    archiveBox()->setText(QString::fromStdString(book));
    m_window->dialogs().setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(*m_window, "Command5"), Qt::LeftButton);
    QTRY_COMPARE(m_window->dialogs().messages().size(), std::size_t{1});

    korvex::carddav::CardDavClient client(korvex::carddav::ConnectionSettings::fromEnvironment(options.environment));
    QStringList names;
    for (const auto& card : client.list(book).cards) {
        const auto fn = card.vcard.find("FN:");
        names << QString::fromStdString(card.vcard.substr(fn + 3, card.vcard.find_first_of("\r\n", fn) - fn - 3));
    }
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Anna Adler"), QStringLiteral("Bernd Berg")}));
    m_window.reset();
}

QTEST_MAIN(AddressBookChooserTest)
#include "AddressBookChooserTest.moc"
