// Starting the window: without a display server the program says so in one line and never aborts in Qt;
// BatchMode never needs one.
#include "ui/WindowProgram.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {

using Environment = std::map<std::string, std::string>;

// The lambda holds its own copy of the map, so it stays valid after the caller's map is gone; an
// absent name gives nullopt, while a name set to an empty string gives an empty value, which keeps
// the "DISPLAY empty" row apart from "nothing set".
korvex::os::EnvironmentLookup lookupIn(const Environment& environment) {
    return [environment](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

// The program's environment without any display server or Qt platform.
QProcessEnvironment withoutDisplay() {
    // Starting from the real environment keeps variables such as PATH and HOME that the program
    // may need, and removes only the three that would point it at a screen.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    // A sanitizer build reports the leaks of unloaded drivers in a process of its own; not ours to read.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
}

// An exitCode of -1 marks a run that timed out or did not exit normally; standardError then holds
// a message for the failed check to print.
struct Finished {
    int exitCode;
    QString standardError;
};

// A display server nobody runs: what a scheduled run meets after the user logged out.
constexpr const char* kSilentDisplay = ":4093";

// A socket that accepts connections as a display server would, for as long as it lives.
class ListeningSocket {
public:
    // `abstract`: in Linux's abstract namespace, where an X server listens.
    ListeningSocket(const std::string& path, bool abstract) {
        // Zero-initialised, so sun_path begins with a NUL byte; with `abstract`, copying the name
        // one byte in leaves that leading NUL, which marks the address as abstract.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The length counts only the bytes in use, because an abstract name is not NUL-terminated
        // and extra bytes would join the name; for "/tmp/.X11-unix/X4093" (20 chars, abstract) it
        // is offsetof(sun_path) + 1 + 20.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        // False if either bind or listen fails, including when socket() itself returned -1;
        // callers check listening() before relying on the socket.
        m_listening = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(m_fd, 4) == 0;
    }
    // Copying is deleted so that only one object ever closes the descriptor.
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    // Closing the descriptor removes the listener, so the "server" disappears when the object
    // does.
    ~ListeningSocket() { ::close(m_fd); }
    bool listening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
};

// With an empty `display`, DISPLAY stays removed and the program sees no display server at all.
Finished runProgram(const QStringList& arguments, const QString& display = {}) {
    QProcess program;
    QProcessEnvironment environment = withoutDisplay();
    if (!display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KORVEX_PROGRAM), arguments);
    // A crash or a run longer than 60 seconds is reported as exit code -1, never as a real result.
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
    void aDisplayThatDoesNotAnswerIsNoCrash();
    void interactiveStartWithoutADisplaySaysSoAndEndsWithTwo();
    void batchModeWithoutADisplayNeverStartsTheWindow();
    void displaySwitchWithoutADisplayRunsWithoutTheWindow();
};

void WindowProgramTest::aDisplayIsMissingOnlyWithoutAnyServerOrPlatform_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("serverListens");
    // With no variable set, a message is expected.
    QTest::addRow("nothing set") << QString() << QString() << true << false;
    // The same DISPLAY value counts as present or missing depending only on whether a socket
    // listens for it.
    QTest::addRow("DISPLAY, server listens") << "DISPLAY" << kSilentDisplay << false << true;
    QTest::addRow("DISPLAY, no server") << "DISPLAY" << kSilentDisplay << true << false;
    // The empty value is replaced in the test by a socket path inside a temporary directory.
    QTest::addRow("WAYLAND_DISPLAY, server listens") << "WAYLAND_DISPLAY"
                                                     << "" << false << true;
    QTest::addRow("WAYLAND_DISPLAY, no server") << "WAYLAND_DISPLAY"
                                                << "" << true << false;
    // A Qt platform plugin needs no server, so no socket is made and nothing is missing.
    QTest::addRow("QT_QPA_PLATFORM") << "QT_QPA_PLATFORM"
                                     << "offscreen" << false << false;
    // A variable set to an empty string is treated as unset.
    QTest::addRow("DISPLAY empty") << "DISPLAY"
                                   << "" << true << false;
}

void WindowProgramTest::aDisplayIsMissingOnlyWithoutAnyServerOrPlatform() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, missing);
    QFETCH(bool, serverListens);
    // Holds the Wayland socket file; it and the socket are removed when the test returns.
    QTemporaryDir runtime;
    std::optional<ListeningSocket> server;
    Environment environment;
    if (name == QStringLiteral("WAYLAND_DISPLAY")) {
        value = runtime.filePath(QStringLiteral("wayland-9"));
        if (serverListens) {
            server.emplace(value.toStdString(), false);
        }
    } else if (serverListens) {
        // `kSilentDisplay + 1` skips the colon, so ":4093" becomes the abstract name
        // "/tmp/.X11-unix/X4093".
        server.emplace(std::string("/tmp/.X11-unix/X") + (kSilentDisplay + 1), true);
    }
    // A socket that could not bind would leave the row testing the wrong case, so it fails here
    // instead.
    QVERIFY(!server || server->listening());
    if (!name.isEmpty()) {
        environment[name.toStdString()] = value.toStdString();
    }
    const auto message = korvex::ui::missingDisplay(lookupIn(environment));
    QCOMPARE(message.has_value(), missing);
    if (message) {
        // A message must name DISPLAY and stay on one line.
        QVERIFY(message->find("DISPLAY") != std::string::npos);
        QVERIFY(message->find('\n') == std::string::npos);
    }
}

void WindowProgramTest::aDisplayThatDoesNotAnswerIsNoCrash() {
    // A DISPLAY whose server does not listen must end with code 2 and a readable message, not a Qt
    // abort.
    const Finished window = runProgram({}, QString::fromLatin1(kSilentDisplay));
    QCOMPARE(window.exitCode, 2);
    QVERIFY2(window.standardError.contains(QStringLiteral("does not answer")), qPrintable(window.standardError));
    const Finished batch = runProgram({QStringLiteral("/nonexistent/kunden.def"), QStringLiteral("/d")},
                                      QString::fromLatin1(kSilentDisplay));
    QCOMPARE(batch.exitCode, 1); // the missing file, read without the window
    // The notice about the missing server comes first, before the file error that sets exit code
    // 1.
    QVERIFY2(batch.standardError.startsWith(QStringLiteral("korvex: no display server answers")),
             qPrintable(batch.standardError));
}

void WindowProgramTest::interactiveStartWithoutADisplaySaysSoAndEndsWithTwo() {
    const Finished finished = runProgram({});
    QCOMPARE(finished.exitCode, 2);
    // Exactly one newline: the whole error is a single line, with no Qt warnings around it.
    QCOMPARE(finished.standardError.count(QLatin1Char('\n')), 1);
    QVERIFY2(finished.standardError.contains(QStringLiteral("DISPLAY")), qPrintable(finished.standardError));
    QVERIFY2(finished.standardError.contains(QStringLiteral("WAYLAND_DISPLAY")), qPrintable(finished.standardError));
}

void WindowProgramTest::batchModeWithoutADisplayNeverStartsTheWindow() {
    const Finished finished = runProgram({QStringLiteral("/nonexistent/kunden.def")});
    // The definition file cannot be read: BatchMode's own failure, not a missing display.
    QCOMPARE(finished.exitCode, 1);
    // A batch run must neither mention the display nor let Qt log anything, matched
    // case-insensitively on "qt.".
    QVERIFY2(!finished.standardError.contains(QStringLiteral("DISPLAY")), qPrintable(finished.standardError));
    QVERIFY2(!finished.standardError.contains(QStringLiteral("qt."), Qt::CaseInsensitive),
             qPrintable(finished.standardError));
}

void WindowProgramTest::displaySwitchWithoutADisplayRunsWithoutTheWindow() {
    // A command carried over from a desktop to a scheduler: it must not fail for want of a screen.
    const Finished finished = runProgram({QStringLiteral("/nonexistent/kunden.def"), QStringLiteral("/d")});
    QCOMPARE(finished.exitCode, 1);
    // SkipEmptyParts drops the empty piece after the final newline, so only real lines are
    // counted.
    const QStringList lines = finished.standardError.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // At least two lines: first the notice that the run goes on without the window, then the file
    // error.
    QVERIFY2(lines.size() >= 2, qPrintable(finished.standardError));
    QVERIFY2(lines.front().contains(QStringLiteral("without the window")), qPrintable(finished.standardError));
    QVERIFY2(finished.standardError.contains(QStringLiteral("kunden.def")), qPrintable(finished.standardError));
}

// The test process itself needs no display; only the programs it starts meet one.
QTEST_GUILESS_MAIN(WindowProgramTest)
#include "WindowProgramTest.moc"
