/*
 * Tests the user-visible texts. text picks a string for a TextKey in German or English, and
 * endMessage builds the closing line of a transfer. formatText fills numbered placeholders, and
 * detailText turns error details that Korvex writes in English into German. Every text must exist
 * in both languages with the same placeholders, since formatText fills them by number whichever
 * language is chosen.
 */
#include "core/Texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace korvex::core;

TEST(Texts, LanguageChoosesTheText) {
    struct Case {
        TextKey key;
        std::string_view language;
        std::string_view text;
    };
    // Only the exact "ENGLISH" selects English and anything else gives German. Some keys differ
    // only in where the menu is shown, and status and log texts stay German in both languages.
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
    // The count is written as plain digits with no grouping.
    EXPECT_EQ(endMessage(12, "DEUTSCH"), "Datenübertragung beendet. 12 Datensätze übertragen.");
    EXPECT_EQ(endMessage(12, "ENGLISH"), "Data Transmission completely.12 Data records transfer.");
    EXPECT_EQ(endMessage(1234567, "DEUTSCH"), "Datenübertragung beendet. 1234567 Datensätze übertragen.");
    // Unlike text, endMessage has no German fallback: a language it does not know gives an empty
    // string.
    EXPECT_EQ(endMessage(12, "FRANCAIS"), "");
}

namespace {

// The placeholders a text uses, as a sorted string of their digits.
std::string placeholders(std::string_view text) {
    std::string digits;
    // Stopping at i + 1 < size keeps a trailing % from reading past the end. Only %1 to %9 count,
    // and duplicates are kept. The digits are sorted, so "%2 vor %1" gives "12" and the order in
    // the sentence may differ between languages.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') {
            digits += text[i + 1];
        }
    }
    std::sort(digits.begin(), digits.end());
    return digits;
}

} // namespace

TEST(Texts, EveryKeyHasBothLanguagesWithTheSamePlaceholders) {
    // Every key from 0 to kTextKeyCount - 1 is reached by a cast, so the keys must stay numbered
    // from zero without gaps.
    for (std::size_t k = 0; k < kTextKeyCount; ++k) {
        const auto key = static_cast<TextKey>(k);
        const std::string_view german = text(key, kGerman);
        const std::string_view english = text(key, kEnglish);
        EXPECT_FALSE(german.empty()) << "key " << k;
        EXPECT_FALSE(english.empty()) << "key " << k;
        EXPECT_EQ(placeholders(german), placeholders(english)) << "key " << k << ": " << german << " / " << english;
    }
}

TEST(Texts, FormatFillsNumberedPlaceholders) {
    // %2 takes the second argument and %1 the first, giving "b vor a".
    EXPECT_EQ(formatText("%2 vor %1", {"a", "b"}), "b vor a");
    // In "%1%%3" the %1 becomes 50 and the lone % stays. %3 has no argument, so it stays as
    // written, giving "50%%3": a doubled % is not an escape.
    EXPECT_EQ(formatText("%1%%3", {"50"}), "50%%3") << "a number without an argument stays";
    // A filled-in "%2" is not scanned again, so arguments that contain placeholders come out
    // unchanged.
    EXPECT_EQ(formatText("%1", {"%2"}), "%2") << "what is filled in is not read again";
}

TEST(Texts, DetailsKorvexWritesFollowTheLanguage) {
    struct Case {
        std::string_view detail;
        std::string_view german;
    };
    // Only Korvex's own sentences are translated, with paths, names, addresses and the driver's
    // reason in brackets carried over. The same sentence with a trailing full stop is not
    // recognised, and empty text stays empty.
    const Case cases[] = {
        {"the archive /d/ARCHIVE/kunden does not exist: there is no folder /d/ARCHIVE; create it with: "
         "korvex-archive create /d/ARCHIVE/kunden",
         "das Archiv /d/ARCHIVE/kunden existiert nicht: es gibt keinen Ordner /d/ARCHIVE; anlegen mit: "
         "korvex-archive create /d/ARCHIVE/kunden"},
        {"archive kunden: the archive folder is read-only", "Archiv kunden: der Archivordner ist schreibgeschützt"},
        {"archive kunden: /d/a/items.db is read-only", "Archiv kunden: /d/a/items.db ist schreibgeschützt"},
        {"archive kunden: /d/a/items.db: the disk is full (database or disk is full)",
         "Archiv kunden: /d/a/items.db: der Datenträger ist voll (database or disk is full)"},
        {"the connection is not open", "die Verbindung ist nicht geöffnet"},
        {"the table \"A: B\" is not among the tables of the data source \"x\"",
         "die Tabelle \"A: B\" ist nicht unter den Tabellen der Datenquelle \"x\""},
        {"The server dav.example.org rejected the login at https://dav.example.org/a/ (HTTP 401); the user name "
         "and password for dav.example.org are looked up in ~/.netrc; the server offers the login schemes Digest",
         "Der Server dav.example.org hat die Anmeldung bei https://dav.example.org/a/ abgelehnt (HTTP 401); "
         "Benutzername und Passwort für dav.example.org werden in ~/.netrc gesucht; der Server bietet diese "
         "Anmeldeverfahren an: Digest"},
        {"https://dav.example.org/ is not an address book: it is a collection of address books (these are inside: "
         "https://dav.example.org/a/, https://dav.example.org/b/); nothing was written. Give the address of one of "
         "them",
         "https://dav.example.org/ ist kein Adressbuch, sondern eine Sammlung von Adressbüchern (darin: "
         "https://dav.example.org/a/, https://dav.example.org/b/); nichts wurde geschrieben. Die Adresse eines "
         "davon angeben"},
        {"https://dav.example.org/a/ does not exist on the server (HTTP 404)",
         "https://dav.example.org/a/ gibt es auf dem Server nicht (HTTP 404)"},
        // What a driver or the system says stays in its own words.
        {"[SQLite]no such table: kunden (1)", "[SQLite]no such table: kunden (1)"},
        {"the connection is not open.", "the connection is not open."},
        {"", ""},
    };
    // In English the detail is returned unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(detailText(c.detail, kGerman), c.german) << c.detail;
        EXPECT_EQ(detailText(c.detail, kEnglish), c.detail);
    }
    // A 100000-character tail after a known opening is carried over whole behind the German
    // opening.
    const std::string statement(100000, 'x');
    EXPECT_EQ(detailText("the statement selects no records: " + statement, kGerman),
              "die Anweisung selektiert keine Datensätze: " + statement);
}
