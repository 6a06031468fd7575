#pragma once

#include <QDialog>

#include <functional>

namespace korvex::core {
class Error;
}

namespace korvex::david {
class DavidApi;
}

namespace korvex::ui {

// "Systeminformation", always in German: the program's version and what the David server says of
// itself and of the user it logs on. It does not block the main window.
class SystemInfoDialog : public QDialog {
    Q_OBJECT

public:
    using ReportError = std::function<void(const core::Error&)>;

    SystemInfoDialog(david::DavidApi& api, const ReportError& report, QWidget* parent);
};

} // namespace korvex::ui
