#include "ui/WindowProgram.h"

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

bool isSet(const core::EnvironmentLookup& environment, const char* name) {
    const auto value = environment(name);
    return value && !value->empty();
}

} // namespace

std::optional<std::string> missingDisplay(const core::EnvironmentLookup& environment) {
    if (isSet(environment, "DISPLAY") || isSet(environment, "WAYLAND_DISPLAY") ||
        isSet(environment, "QT_QPA_PLATFORM")) {
        return std::nullopt;
    }
    return "korvex: cannot open the window: no display server (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "run a definition file with korvex FILE";
}

void prepareApplicationStyle() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    initProgramIcon();
    // The desktop's installed icon where it has one, so that the window matches the menu entry.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("korvex"), QIcon(QStringLiteral(":/icons/korvex.png"))));
}

int runWindow(int argc, char** argv, WindowContext context, const std::string& batchDefinitionPath) {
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
    if (!batchDefinitionPath.empty()) {
        QTimer::singleShot(0, &window, [&window, &batchDefinitionPath] { window.runBatch(batchDefinitionPath); });
    }
    const int status = QApplication::exec();
    return window.exitStatus() != 0 ? window.exitStatus() : status;
}

} // namespace korvex::ui
