// Renders the main window in its chief states into PNG files for review (not compared by any test).
#include "OdbcFixture.h"

#include "ui/MainWindow.h"
#include "ui/WindowProgram.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <cstdio>
#include <memory>

using korvex::ui::MainWindow;

namespace {

void settle(QWidget& window) {
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    QCoreApplication::processEvents();
}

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

void clickRow(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Definition neu, the first data source chosen by keyboard, Connect; then a table's columns and a link.
void connectAndLink(MainWindow& window) {
    settle(window);
    window.findChild<QAction*>(QStringLiteral("mnudefnew"))->trigger();
    auto* combo2 = window.findChild<QComboBox*>(QStringLiteral("Combo2"));
    combo2->setFocus();
    QTest::keyClick(combo2, Qt::Key_Down);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    auto* list1 = window.findChild<QListWidget*>(QStringLiteral("List1"));
    clickRow(list1, 0);
    QTest::mouseDClick(list1->viewport(), Qt::LeftButton, {}, list1->visualItemRect(list1->item(0)).center());
    auto* list2 = window.findChild<QListWidget*>(QStringLiteral("List2"));
    auto* list3 = window.findChild<QListWidget*>(QStringLiteral("List3"));
    for (const auto& [column, field] : {std::pair{1, 7}, std::pair{2, 10}}) {
        clickRow(list2, column);
        clickRow(list3, field);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    korvex::odbctest::useUtf8Locale();
    korvex::odbctest::OdbcSandbox sandbox;
    sandbox.addSqliteSource("Kunden", {"create table ADRESSEN(NR integer, FIRMA text, ORT text, TELEFON text)",
                                       "create table KONTAKTE(NAME text, EMAIL text)",
                                       "create table LIEFERANTEN(FIRMA text)"});
    int one = 1;
    QApplication application(one, argv);
    korvex::ui::prepareApplicationStyle();

    bool ok = true;
    for (const char* language : {"DEUTSCH", "ENGLISH"}) {
        const QString suffix = QString::fromLatin1(language).left(2).toLower();
        {
            MainWindow window({language, nullptr, korvex::core::Settings(folder.path().toStdString(), std::nullopt), {}});
            ok = save(window, folder, QStringLiteral("start-") + suffix) && ok;
        }
        {
            MainWindow window({language, nullptr, korvex::core::Settings(folder.path().toStdString(), std::nullopt), {}});
            connectAndLink(window);
            ok = save(window, folder, QStringLiteral("connected-") + suffix) && ok;
        }
    }
    return ok ? 0 : 1;
}
