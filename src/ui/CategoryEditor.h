#pragma once

#include <QDialog>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

class QLineEdit;

namespace korvex::core {
class Error;
}

namespace korvex::ui {

// "Kategorien bearbeiten": the 32 category names of the server's catalogue, in two columns. It does
// not block the main window. Opening never creates the catalogue; OK replaces it whole, after every
// name was checked, and Cancel leaves it byte for byte.
class CategoryEditor : public QDialog {
    Q_OBJECT

public:
    using ReportError = std::function<void(const core::Error&)>;

    CategoryEditor(std::filesystem::path catalogue, const std::string& language, ReportError report, QWidget* parent);

private:
    void accept() override;

    std::filesystem::path m_catalogue;
    ReportError m_report;
    std::array<QLineEdit*, 32> m_boxes{};
};

} // namespace korvex::ui
