// Starting the window: without a display server the program says so in one line and never aborts in Qt;
// BatchMode never needs one.
#include "ui/WindowProgram.h"

#include <QProcess>
#include <QtTest>

#include <map>
#include <string>

namespace {

using Environment = std::map<std::string, std::string>;

korvex::core::EnvironmentLookup lookupIn(const Environment& environment) {
    return [environment](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

// The program's environment without any display server or Qt platform.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    // A sanitizer build reports the leaks of unloaded drivers in a process of its own; not ours to read.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
}

struct Finished {
    int exitCode;
    QString standardError;
};

Finished runProgram(const QStringList& arguments) {
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(KORVEX_PROGRAM), arguments);
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit) {
        program.kill();
        return {-1, QStringLiteral("did not end normally")};
    }
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardError())};
}

} // namespace

class WindowProgramTest : public QObject {
    Q_OBJECT

private slots:
    void aDisplayIsMissingOnlyWithoutAnyServerOrPlatform_data();
    void aDisplayIsMissingOnlyWithoutAnyServerOrPlatform();
    void interactiveStartWithoutADisplaySaysSoAndEndsWithTwo();
    void batchModeWithoutADisplayNeverStartsTheWindow();
    void displaySwitchWithoutADisplayRunsWithoutTheWindow();
};

void WindowProgramTest::aDisplayIsMissingOnlyWithoutAnyServerOrPlatform_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("missing");
    QTest::addRow("nothing set") << QString() << QString() << true;
    QTest::addRow("DISPLAY") << "DISPLAY" << ":0" << false;
    QTest::addRow("WAYLAND_DISPLAY") << "WAYLAND_DISPLAY" << "wayland-0" << false;
    QTest::addRow("QT_QPA_PLATFORM") << "QT_QPA_PLATFORM" << "offscreen" << false;
    QTest::addRow("DISPLAY empty") << "DISPLAY" << "" << true;
}

void WindowProgramTest::aDisplayIsMissingOnlyWithoutAnyServerOrPlatform() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, missing);
    Environment environment;
    if (!name.isEmpty()) {
        environment[name.toStdString()] = value.toStdString();
    }
    const auto message = korvex::ui::missingDisplay(lookupIn(environment));
    QCOMPARE(message.has_value(), missing);
    if (message) {
        QVERIFY(message->find("DISPLAY") != std::string::npos);
        QVERIFY(message->find("WAYLAND_DISPLAY") != std::string::npos);
        QVERIFY(message->find('\n') == std::string::npos);
    }
}

void WindowProgramTest::interactiveStartWithoutADisplaySaysSoAndEndsWithTwo() {
    const Finished finished = runProgram({});
    QCOMPARE(finished.exitCode, 2);
    QCOMPARE(finished.standardError.count(QLatin1Char('\n')), 1);
    QVERIFY2(finished.standardError.contains(QStringLiteral("DISPLAY")), qPrintable(finished.standardError));
    QVERIFY2(finished.standardError.contains(QStringLiteral("WAYLAND_DISPLAY")), qPrintable(finished.standardError));
}

void WindowProgramTest::batchModeWithoutADisplayNeverStartsTheWindow() {
    const Finished finished = runProgram({QStringLiteral("/nonexistent/kunden.def")});
    // The definition file cannot be read: BatchMode's own failure, not a missing display.
    QCOMPARE(finished.exitCode, 1);
    QVERIFY2(!finished.standardError.contains(QStringLiteral("DISPLAY")), qPrintable(finished.standardError));
    QVERIFY2(!finished.standardError.contains(QStringLiteral("qt."), Qt::CaseInsensitive),
             qPrintable(finished.standardError));
}

void WindowProgramTest::displaySwitchWithoutADisplayRunsWithoutTheWindow() {
    // A command carried over from a desktop to a scheduler: it must not fail for want of a screen.
    const Finished finished = runProgram({QStringLiteral("/nonexistent/kunden.def"), QStringLiteral("/d")});
    QCOMPARE(finished.exitCode, 1);
    const QStringList lines = finished.standardError.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 2, qPrintable(finished.standardError));
    QVERIFY2(lines.front().contains(QStringLiteral("without the window")), qPrintable(finished.standardError));
    QVERIFY2(finished.standardError.contains(QStringLiteral("kunden.def")), qPrintable(finished.standardError));
}

QTEST_GUILESS_MAIN(WindowProgramTest)
#include "WindowProgramTest.moc"
