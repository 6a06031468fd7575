#include "ui/WindowProgram.h"

#include "ui/DisplayProbe.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>

// The icon is among the static library's resources, which may not be loaded before the first window.
static void initProgramIcon() {
    Q_INIT_RESOURCE(icons);
}

namespace korvex::ui {

namespace {

bool isSet(const os::EnvironmentLookup& environment, const char* name) {
    const auto value = environment(name);
    return value && !value->empty();
}

} // namespace

std::optional<std::string> missingDisplay(const os::EnvironmentLookup& environment) {
    // A platform of Qt's own (offscreen, vnc) needs no display server.
    if (const auto platform = environment("QT_QPA_PLATFORM");
        platform && !platform->empty() && !platform->starts_with("xcb") && !platform->starts_with("wayland")) {
        return std::nullopt;
    }
    if (const auto silent = silentDisplay(environment)) {
        return "korvex: cannot open the window: the display server of " + *silent +
               " does not answer; run a definition file with korvex FILE";
    }
    if (isSet(environment, "DISPLAY") || isSet(environment, "WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    return "korvex: cannot open the window: no display server (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "run a definition file with korvex FILE";
}

void prepareApplicationStyle() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Menus and dialogs are windows of their own and do not take the main window's font: one font
    // for the whole program.
    QApplication::setFont(MainWindow::captionFont());
    initProgramIcon();
    // The desktop's installed icon where it has one, so that the window matches the menu entry.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("korvex"), QIcon(QStringLiteral(":/icons/korvex.png"))));
}

int runWindow(int argc, char** argv, WindowContext context, const runs::RunOptions& batch) {
    QApplication application(argc, argv);
    prepareApplicationStyle();
    const std::function<int()> stopSignal = context.stopSignal;
    MainWindow window(std::move(context));
    window.show();

    // A stop signal outside a run closes the window; during a run the run asks for it itself.
    QTimer signalWatch;
    if (stopSignal) {
        QObject::connect(&signalWatch, &QTimer::timeout, &window, [&window, &stopSignal] {
            if (const int signal = stopSignal(); signal != 0) {
                window.stopBySignal(signal);
            }
        });
        signalWatch.start(200);
    }
    if (!batch.definitionPath.empty()) {
        QTimer::singleShot(0, &window, [&window, &batch] { window.runBatch(batch); });
    }
    const int status = QApplication::exec();
    return window.exitStatus() != 0 ? window.exitStatus() : status;
}

} // namespace korvex::ui
