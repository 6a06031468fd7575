#pragma once

#include "runs/RunReport.h"

#include <QDialog>

#include <string>
#include <string_view>

namespace korvex::ui {

// A run's report: a summary line, and one row per record (what was or would be done, the display
// name, and for a test run the fields an update would change). It does not block the main window.
class RunReportDialog : public QDialog {
    Q_OBJECT

public:
    // `categoryNames`: the catalogue's names by category bit, for naming a change of categories.
    RunReportDialog(runs::RunReport report, const std::string& language, std::vector<std::string> categoryNames,
                    QWidget* parent);

    // "3 created, 2 updated, ..." in the language; public for tests.
    static QString summary(const runs::RunReport& report, std::string_view language);
};

} // namespace korvex::ui
