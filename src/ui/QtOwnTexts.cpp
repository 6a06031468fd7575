#include "ui/QtOwnTexts.h"

#include "core/Texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace korvex::ui {

QtOwnTexts::QtOwnTexts(const std::string& language) {
    // A missing file leaves the texts English, which is no reason to keep the window from opening.
    static_cast<void>(m_german.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    follow(language);
}

QtOwnTexts::~QtOwnTexts() {
    if (m_installed) {
        QCoreApplication::removeTranslator(&m_german);
    }
}

void QtOwnTexts::follow(const std::string& language) {
    const bool german = language != core::kEnglish;
    if (german && !m_installed && !m_german.isEmpty()) {
        m_installed = QCoreApplication::installTranslator(&m_german);
    } else if (!german && m_installed) {
        QCoreApplication::removeTranslator(&m_german);
        m_installed = false;
    }
}

} // namespace korvex::ui
