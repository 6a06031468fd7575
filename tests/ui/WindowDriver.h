#pragma once

// Drives the main window as a user does: clicks, double clicks and keys on its named controls.
#include "os/ProgramSettings.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <memory>

namespace korvex::uitest {

using korvex::ui::MainWindow;

template <typename T>
inline T* child(const QWidget& window, const QString& name) {
    return window.findChild<T*>(name);
}

// A data table of both languages the window speaks, in the column "language".
inline void addBothLanguages() {
    QTest::addColumn<QString>("language");
    QTest::addRow("DEUTSCH") << "DEUTSCH";
    QTest::addRow("ENGLISH") << "ENGLISH";
}

inline void clickItem(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    QVERIFY(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

inline void doubleClickItem(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    QVERIFY(item);
    const QPoint center = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, center);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, center);
}

inline int rowOf(const QComboBox* combo, const QString& text) {
    return combo->findText(text, Qt::MatchExactly);
}

inline int rowOf(const QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? -1 : list->row(found.first());
}

inline QStringList entries(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts.append(list->item(i)->text());
    }
    return texts;
}

inline QStringList entries(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts.append(combo->itemText(i));
    }
    return texts;
}

inline void connectTo(MainWindow& window, const QString& dataSource) {
    window.findChild<QAction*>("mnudefnew")->trigger();
    auto* combo2 = child<QComboBox>(window, "Combo2");
    const int row = rowOf(combo2, dataSource);
    QVERIFY2(row >= 0, qPrintable(dataSource));
    // Choosing by keyboard from the top of the list, as a user would.
    combo2->setFocus();
    combo2->setCurrentIndex(0);
    for (int i = 0; i < row; ++i) {
        QTest::keyClick(combo2, Qt::Key_Down);
    }
    if (row == 0) {
        QTest::keyClick(combo2, Qt::Key_Down);
        QTest::keyClick(combo2, Qt::Key_Up);
    }
    QCOMPARE(combo2->currentText(), dataSource);
    QTRY_VERIFY(child<QPushButton>(window, "Command1")->isEnabled());
    QTest::mouseClick(child<QPushButton>(window, "Command1"), Qt::LeftButton);
}

// A main window on the archive store `api`, its settings file in `settingsFolder`, shown; its dialogs
// answer only what a test prepared. `environment` is what the window reads of the environment.
inline std::unique_ptr<MainWindow>
openTestWindow(const char* language, korvex::archive::Server& api, const std::filesystem::path& settingsFolder,
               korvex::os::EnvironmentLookup environment = korvex::os::processEnvironment) {
    korvex::ui::WindowContext context{language, &api, korvex::os::Settings(settingsFolder), {}};
    context.environment = std::move(environment);
    auto window = std::make_unique<MainWindow>(std::move(context));
    window->dialogs().answerOnly();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        qFatal("the window was never exposed");
    }
    return window;
}

} // namespace korvex::uitest
