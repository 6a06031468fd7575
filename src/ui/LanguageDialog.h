#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;

namespace korvex::ui {

// "Sprache": chooses the program's language, always in German. It does not block the main window.
class LanguageDialog : public QDialog {
    Q_OBJECT

public:
    // `apply` stores and shows the chosen language and says whether it could; when it could not (it
    // has reported why), the dialog stays open.
    using Apply = std::function<bool(const std::string& language)>;

    LanguageDialog(const std::string& storedLanguage, Apply apply, QWidget* parent);

private:
    void accept() override;

    Apply m_apply;
    QComboBox* m_combo;
};

} // namespace korvex::ui
