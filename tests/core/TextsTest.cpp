#include "core/Texts.h"

#include <gtest/gtest.h>

using namespace korvex::core;

TEST(Texts, LanguageChoosesTheText) {
    struct Case {
        TextKey key;
        std::string_view language;
        std::string_view text;
    };
    const Case cases[] = {
        {TextKey::MenuDefinitionNewAtStart, "ENGLISH", "Defination new"},
        {TextKey::MenuDefinitionCloseAtStart, "ENGLISH", "Defination close"},
        {TextKey::MenuDefinitionNew, "ENGLISH", "Definition new"},
        {TextKey::MenuDefinitionNewAtStart, "DEUTSCH", "Definition neu"},
        {TextKey::MenuOdbc, "DEUTSCH", "ODBC-Verwaltung"},
        {TextKey::MenuOdbcFromLanguageDialog, "DEUTSCH", "ODBC-Administration"},
        {TextKey::StatusConnected, "ENGLISH", "Database connected"},
        {TextKey::StatusNotConnected, "DEUTSCH", "Datenbank nicht verbunden"},
        {TextKey::OpenDefinitionTitle, "ENGLISH", "Open ODBC-Definition"},
        {TextKey::DefinitionFilter, "DEUTSCH", "*.def (Korvex-Definitionsdateien)|*.def"},
        // Only the exact "ENGLISH" is English.
        {TextKey::RunButton, "english", "Datentransfer"},
        {TextKey::RunButton, "", "Datentransfer"},
        // The status and log texts are German in both languages.
        {TextKey::TransferDeleting, "ENGLISH", " wird gelöscht."},
        {TextKey::LogCountLine, "ENGLISH", " Datensätze übertragen."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.key, c.language), c.text);
    }
}

TEST(Texts, EndMessage) {
    EXPECT_EQ(endMessage(12, "DEUTSCH"), "Datenübertragung beendet. 12 Datensätze übertragen.");
    EXPECT_EQ(endMessage(12, "ENGLISH"), "Data Transmission completely.12 Data records transfer.");
    EXPECT_EQ(endMessage(1234567, "DEUTSCH"), "Datenübertragung beendet. 1234567 Datensätze übertragen.");
    EXPECT_EQ(endMessage(12, "FRANCAIS"), "");
}
