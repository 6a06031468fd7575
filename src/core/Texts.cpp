#include "core/Texts.h"

#include <array>

namespace korvex::core {

namespace {

struct Entry {
    TextKey key;
    std::string_view german;
    std::string_view english;
};

constexpr Entry kTexts[] = {
    {TextKey::TablesLabel, "Tabellen:", "Tables"},
    {TextKey::FieldsLabel, "Felder:", "Fields"},
    {TextKey::AddressFieldsLabel, "Tobit - Adressfelder:", "Tobit - Addressfields"},
    {TextKey::LinkedFieldsLabel, "Verknüpfte Felder:", "Linked Fields"},
    {TextKey::DataSourceLabel, "Datenquelle(DSN)", "Datasource(DSN)"},
    {TextKey::UserNameLabel, "Benutzername", "Username"},
    {TextKey::PasswordLabel, "Passwort", "Password"},
    {TextKey::StatusNotConnected, "Datenbank nicht verbunden", "Database not connected"},
    {TextKey::StatusConnected, "Datenbank verbunden", "Database connected"},
    {TextKey::PreferredAddressLabel, "Bevorzugte Adresse im TAS", "Preferred address TAS"},
    {TextKey::ArchiveLabel, "Zielarchive im TAS", "Destination Archive"},
    {TextKey::ConnectButton, "Verbindung herstellen", "Connect"},
    {TextKey::DisconnectButton, "Verbindung trennen", "Disconnect"},
    {TextKey::LinkButton, "Verknüpfen", "Link"},
    {TextKey::UnlinkButton, "Verknüpfung löschen", "Linkage delete"},
    {TextKey::RunButton, "Datentransfer", "Run"},
    {TextKey::CategoriesAssignButton, "Kategorien zuordnen", "Categories assign"},
    {TextKey::PreviewButton, "Vorschau", "Preview"},
    {TextKey::CombinationButton, "Kombifeld", "Combination field"},
    {TextKey::OptionsFrame, "Optionen", "Options"},
    {TextKey::OptionUpdateKeep, "Adressen aktualisieren(nicht verknüpfte Felder erhalten)",
     "Address update(not linked Fields receive)"},
    {TextKey::OptionUpdateClear, "Adressen aktualisieren(nicht verknüpfte Felder löschen)",
     "Adress update(not linked Fields delete)"},
    {TextKey::OptionDeleteExisting, "vorhandene Adressen löschen", "existing Addresses delete"},
    {TextKey::MenuDefinitionNew, "Definition neu", "Definition new"},
    {TextKey::MenuDefinitionNewAtStart, "Definition neu", "Defination new"},
    {TextKey::MenuDefinitionSave, "Definition speichern", "Definition save"},
    {TextKey::MenuDefinitionSaveAtStart, "Definition speichern", "Defination save"},
    {TextKey::MenuDefinitionLoad, "Definition laden", "Definition load"},
    {TextKey::MenuDefinitionLoadAtStart, "Definition laden", "Defination load"},
    {TextKey::MenuDefinitionClose, "Definition schliessen", "Definition close"},
    {TextKey::MenuDefinitionCloseAtStart, "Definition schliessen", "Defination close"},
    {TextKey::MenuFile, "Datei", "File"},
    {TextKey::MenuCategories, "Kategorien", "Categories"},
    {TextKey::MenuExit, "Programm beenden", "Exit"},
    {TextKey::MenuOdbc, "ODBC-Verwaltung", "ODBC-Administration"},
    {TextKey::MenuOdbcFromLanguageDialog, "ODBC-Administration", "ODBC-Administration"},
    {TextKey::MenuLog, "Protokoll im TIC", "Log-File in TIC"},
    {TextKey::MenuOptions, "Optionen", "Options"},
    {TextKey::MenuLanguage, "Sprache", "Language"},
    {TextKey::MenuTestRun, "Probelauf", "Test run"},
    {TextKey::MenuLastReport, "Bericht des letzten Laufs", "Report of the last run"},
    {TextKey::DefinitionWarningsLead, "Die Definitionsdatei enthält Werte, die übergangen werden:",
     "The definition file holds values that are ignored:"},
    {TextKey::OpenDefinitionTitle, "Öffnen ODBC-Definition", "Open ODBC-Definition"},
    {TextKey::SaveDefinitionTitle, "Speichern ODBC-Definition", "Save ODBC-Definition"},
    {TextKey::DefinitionFilter, "*.def (Korvex-Definitionsdateien)|*.def", "*.def (Korvex-Definitionsfiles)|*.def"},
    {TextKey::ErrorCaptionPrefix, "Fehler ", "Error "},
    {TextKey::ErrorPermissionDenied, "Access Systemtabelle, kein Lesezugriff möglich",
     "ACCESS system table, no read access possible"},
    {TextKey::ErrorDataSourceNotFound, "Datenquellenname nicht gefunden", "Data source name not found"},
    {TextKey::ErrorParameterWithoutValue, "unzugültiger Parameter in SQL-Anweisung",
     "invalid parameter in SQL instruction"},
    {TextKey::ErrorSyntax, "unzulässige SQL-Anweisung", "inadmissible SQL instruction"},
    {TextKey::ErrorUnknownTable, "ungültige Datenbank in SQL-Anweisung", "invalid data base in SQL instruction"},
    {TextKey::ErrorLoginRejected, "Benutzername oder Passwort falsch", "User name or password wrongly"},
    {TextKey::ErrorMissingCategory, "Kategorie nicht vorhanden.", "Categorie not available."},
    // 380 never had an English text of its own.
    {TextKey::ErrorEmptyResult, "SQL-Anweisung ergibt leere Ergebnismenge", "Unknown Error."},
    {TextKey::ErrorNoDataSelected, "Keine Daten selektiert. Bitte überprüfen Sie das SQL Statement.",
     "No data selects.  Please you examine the SQL statement."},
    {TextKey::ErrorColumnNotFound,
     "Keine Verknüpfung mit Angezeigter_Name vorhanden oder ein Datenbank-Feld ist nicht mehr vorhanden.",
     "No linkage with Dislay_Name available or a data base field is missing any longer."},
    {TextKey::ErrorUnknown, "Es trat ein unbekannter Fehler auf.", "Unknown Error."},
    {TextKey::TransferDeleting, " wird gelöscht.", " wird gelöscht."},
    {TextKey::TransferWritten, " übertragen.", " übertragen."},
    {TextKey::EndMessageStart, "Datenübertragung beendet. ", "Data Transmission completely."},
    {TextKey::EndMessageEnd, " Datensätze übertragen.", " Data records transfer."},
    {TextKey::LogSubject, "Protokoll Korvex", "Protokoll Korvex"},
    {TextKey::LogDefinitionLine, "ODBC-Definition: ", "ODBC-Definition: "},
    {TextKey::LogCountLine, " Datensätze übertragen.", " Datensätze übertragen."},
    {TextKey::LogArchiveLine, "Zielarchiv TIC: ", "Zielarchiv TIC: "},
};

constexpr std::size_t kTextCount = static_cast<std::size_t>(TextKey::LogArchiveLine) + 1;

// The table is in key order, so a key is its own index; checked once, at compile time.
constexpr bool inKeyOrder() {
    if (std::size(kTexts) != kTextCount) {
        return false;
    }
    for (std::size_t i = 0; i < kTextCount; ++i) {
        if (static_cast<std::size_t>(kTexts[i].key) != i) {
            return false;
        }
    }
    return true;
}
static_assert(inKeyOrder(), "kTexts must list every TextKey once, in declaration order");

} // namespace

std::string_view text(TextKey key, std::string_view language) {
    const Entry& entry = kTexts[static_cast<std::size_t>(key)];
    return language == kEnglish ? entry.english : entry.german;
}

std::string endMessage(std::int64_t count, std::string_view language) {
    if (language != kGerman && language != kEnglish) {
        return {};
    }
    std::string message(text(TextKey::EndMessageStart, language));
    message += std::to_string(count);
    message += text(TextKey::EndMessageEnd, language);
    return message;
}

} // namespace korvex::core
