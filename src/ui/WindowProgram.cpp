#include "ui/WindowProgram.h"

#include "ui/MainWindow.h"

#include <QApplication>
#include <QStyleFactory>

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
}

int runWindow(int argc, char** argv, const std::string& language) {
    QApplication application(argc, argv);
    prepareApplicationStyle();
    MainWindow window(language);
    window.show();
    return QApplication::exec();
}

} // namespace korvex::ui
