#pragma once

#include "os/Environment.h"

#include <QDialog>

#include <functional>
#include <string>

namespace korvex::core {
class Error;
}

namespace korvex::archive {
class Server;
}

namespace korvex::ui {

// "Systeminformation", always in German: the program's version and what the David server says of
// itself and of the user it logs on; for an address book on a CardDAV server also what that server
// says it is. It does not block the main window.
class SystemInfoDialog : public QDialog {
    Q_OBJECT

public:
    using ReportError = std::function<void(const core::Error&)>;

    // `archive` is the destination archive; its server, when it is on one, is asked what it is.
    SystemInfoDialog(archive::Server& api, const std::string& archive, const ReportError& report, QWidget* parent);
};

} // namespace korvex::ui
