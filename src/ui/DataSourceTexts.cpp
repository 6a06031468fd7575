#include "ui/DataSourceTexts.h"

namespace korvex::ui {

namespace {

DataSourceTexts english() {
    return {
        QStringLiteral("ODBC-Administration"),
        QStringLiteral("Data source"),
        QStringLiteral("Driver"),
        QStringLiteral("Kind"),
        QStringLiteral("User"),
        QStringLiteral("System"),
        QStringLiteral("System (read-only)"),
        QStringLiteral("Add..."),
        QStringLiteral("Edit..."),
        QStringLiteral("Remove"),
        QStringLiteral("Test"),
        QStringLiteral("Close"),
        QStringLiteral("User name:"),
        QStringLiteral("Password:"),
        QStringLiteral("Remove the data source \"%1\"?"),
        QStringLiteral("Connected to \"%1\": %2 %3."),
        QStringLiteral("New data source"),
        QStringLiteral("Data source \"%1\""),
        QStringLiteral("Name:"),
        QStringLiteral("Driver:"),
        QStringLiteral("Keys:"),
        QStringLiteral("Key"),
        QStringLiteral("Value"),
        QStringLiteral("Add key"),
        QStringLiteral("Remove key"),
        QStringLiteral("OK"),
        QStringLiteral("Cancel"),
    };
}

DataSourceTexts german() {
    return {
        QStringLiteral("ODBC-Verwaltung"),
        QStringLiteral("Datenquelle"),
        QStringLiteral("Treiber"),
        QStringLiteral("Art"),
        QStringLiteral("Benutzer"),
        QStringLiteral("System"),
        QStringLiteral("System (schreibgeschützt)"),
        QStringLiteral("Hinzufügen..."),
        QStringLiteral("Bearbeiten..."),
        QStringLiteral("Entfernen"),
        QStringLiteral("Testen"),
        QStringLiteral("Schließen"),
        QStringLiteral("Benutzername:"),
        QStringLiteral("Passwort:"),
        QStringLiteral("Die Datenquelle \"%1\" entfernen?"),
        QStringLiteral("Verbindung zu \"%1\" hergestellt: %2 %3."),
        QStringLiteral("Neue Datenquelle"),
        QStringLiteral("Datenquelle \"%1\""),
        QStringLiteral("Name:"),
        QStringLiteral("Treiber:"),
        QStringLiteral("Schlüssel:"),
        QStringLiteral("Schlüssel"),
        QStringLiteral("Wert"),
        QStringLiteral("Schlüssel hinzufügen"),
        QStringLiteral("Schlüssel entfernen"),
        QStringLiteral("OK"),
        QStringLiteral("Abbruch"),
    };
}

} // namespace

DataSourceTexts dataSourceTexts(std::string_view language) {
    return language == "ENGLISH" ? english() : german();
}

} // namespace korvex::ui
