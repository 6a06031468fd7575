#pragma once

#include <QTranslator>

#include <string>

namespace korvex::ui {

// Qt's own texts (message box and file dialog buttons, the edit menu of text boxes) in the window's
// language. Installed on the application for as long as it lives; without Qt's translation files
// they stay English.
class QtOwnTexts {
public:
    explicit QtOwnTexts(const std::string& language);
    ~QtOwnTexts();
    QtOwnTexts(const QtOwnTexts&) = delete;
    QtOwnTexts& operator=(const QtOwnTexts&) = delete;

    // "ENGLISH" is Qt's own; any other language is German, as the window's captions are.
    void follow(const std::string& language);

private:
    QTranslator m_german;
    bool m_installed = false;
};

} // namespace korvex::ui
