#pragma once

#include "core/Texts.h"

#include <QColor>
#include <QString>

#include <string_view>

class QWidget;

namespace korvex::ui {

// The English file menu reads "Defination" when set at start and "Definition" when set by the
// language dialog; "ODBC-Verwaltung" becomes "ODBC-Administration" from the language dialog on.
enum class CaptionForms { AtStart, FromLanguageDialog };

// Sets every caption of the main window `window` that changes with the language; the status label
// is not among them (statusText).
void applyCaptions(QWidget& window, std::string_view language, CaptionForms forms);

// The status label's text for the connection state; empty when the language is neither
// "DEUTSCH" nor "ENGLISH" on connecting, which leaves the label as it was.
QString connectedText(std::string_view language);
// The disconnect says "Datenbank nicht verbunden" for every language other than "ENGLISH".
QString notConnectedText(std::string_view language);

// The status colours: red is the colour value 255, green 32768 (only the green component, at 128).
inline const QColor kStatusRed{255, 0, 0};
inline const QColor kStatusGreen{0, 128, 0};

QString fromUtf8(std::string_view text);

// The catalogue's text of `key` in `language`.
QString uiText(core::TextKey key, std::string_view language);

} // namespace korvex::ui
