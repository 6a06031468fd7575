/*
 * Tests ReportError, which turns an error number and a language into a message. The title is
 * "Fehler" or "Error" followed by the number as signed decimal, and the text comes from a fixed
 * table. Only "DEUTSCH" and "ENGLISH" are recognised, and every other language string gives the
 * German result. Numbers the table does not hold get the general unknown-error text.
 */
#include "core/ReportError.h"

#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>

using namespace korvex::core;

TEST(ReportError, MessageTable) {
    struct Case {
        std::int32_t number;
        std::string_view number_text;
        std::string_view german;
        std::string_view english;
    };
    // The named constants are checked against their numbers written as text, so a constant that
    // changes value fails here. 9, 0 and DataSourceError all get the unknown-error text.
    const Case cases[] = {
        {errors::PermissionDenied, "-2147217911", "Access Systemtabelle, kein Lesezugriff möglich",
         "ACCESS system table, no read access possible"},
        {errors::DataSourceNotFound, "-2147467259", "Datenquellenname nicht gefunden", "Data source name not found"},
        {errors::ParameterWithoutValue, "-2147217904", "unzugültiger Parameter in SQL-Anweisung",
         "invalid parameter in SQL instruction"},
        {errors::SyntaxError, "-2147217900", "unzulässige SQL-Anweisung", "inadmissible SQL instruction"},
        {errors::UnknownTable, "-2147217865", "ungültige Datenbank in SQL-Anweisung",
         "invalid data base in SQL instruction"},
        {errors::LoginRejected, "-2147217843", "Benutzername oder Passwort falsch", "User name or password wrongly"},
        {340, "340", "Kategorie nicht vorhanden.", "Categorie not available."},
        {380, "380", "SQL-Anweisung ergibt leere Ergebnismenge", "Unknown Error."},
        {3021, "3021", "Keine Daten selektiert. Bitte überprüfen Sie das SQL Statement.",
         "No data selects.  Please you examine the SQL statement."},
        {3265, "3265",
         "Keine Verknüpfung mit Angezeigter_Name vorhanden oder ein Datenbank-Feld ist nicht mehr vorhanden.",
         "No linkage with Dislay_Name available or a data base field is missing any longer."},
        {9, "9", "Es trat ein unbekannter Fehler auf.", "Unknown Error."},
        {0, "0", "Es trat ein unbekannter Fehler auf.", "Unknown Error."},
        // Korvex's own refusals say what happened in their first words.
        {errors::RemovalRefused, "1001", "Das Entfernen wurde abgelehnt; nichts wurde gelöscht.",
         "The removal was refused; nothing was deleted."},
        {errors::RemovalNeedsKey, "1002", "Entfernen (ENTFERNEN=1) braucht eine Schlüsselspalte (SCHLUESSEL).",
         "Removal (ENTFERNEN=1) needs a key column (SCHLUESSEL)."},
        {errors::PasswordUnavailable, "1003", "Das Passwort ist nicht verfügbar.", "The password is not available."},
        {errors::NothingToUndo, "1004", "Es gibt keinen Lauf, der rückgängig gemacht werden kann.",
         "There is no run to undo."},
        {errors::DataSourceError, "-2147217887", "Es trat ein unbekannter Fehler auf.", "Unknown Error."},
    };
    // Each case is checked in both languages, with the title built from the number text so that
    // negative numbers keep their minus sign.
    for (const auto& c : cases) {
        const std::string number(c.number_text);
        EXPECT_EQ(ReportError(c.number, "DEUTSCH"), (ErrorMessage{"Fehler " + number, std::string(c.german)}));
        EXPECT_EQ(ReportError(c.number, "ENGLISH"), (ErrorMessage{"Error " + number, std::string(c.english)}));
        // Any other language still shows the error, in German.
        for (std::string_view other : {"", "english", "FRANCAIS"}) {
            EXPECT_EQ(ReportError(c.number, other), ReportError(c.number, "DEUTSCH")) << other;
        }
    }
}
