#pragma once

// The source the dry-run and the window benchmarks read: a SQLite table ADRESSEN of 8 text columns,
// each linked to an address field, and the definition file that transfers it.
#include <cstddef>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace korvex::bench {

inline constexpr const char* kEightColumns[] = {"NAME", "VORNAME", "FIRMA",   "STRASSE",
                                                "PLZ",  "ORT",     "TELEFON", "EMAIL"};
inline constexpr const char* kEightColumnFields[] = {
    "Nachname", "Vorname", "Firma", "Strasse", "PLZ", "Ort", "Telefon_Geschäftlich", "eMail"};
inline constexpr std::size_t kEightColumnCount = std::size(kEightColumns);

// The statements that make and fill the table with `records` rows; the display name of row i is
// "Name i, Vorname i % 97".
inline std::vector<std::string> eightColumnTable(int records) {
    std::ostringstream select;
    select << "insert into ADRESSEN with recursive n(i) as (select 1 union all select i + 1 from n where i < "
           << records << ") select 'Name ' || i, 'Vorname ' || (i % 97), 'Firma ' || (i % 1013), "
           << "'Strasse ' || (i % 500), printf('%05d', i % 99999), 'Ort ' || (i % 211), '030 ' || i, "
           << "'adresse' || i || '@example.org' from n";
    return {"create table ADRESSEN(NAME text, VORNAME text, FIRMA text, STRASSE text, PLZ text, ORT text, "
            "TELEFON text, EMAIL text)",
            select.str()};
}

// A definition file's text (CRLF lines) that transfers the table from `dsn` into
// `archive` in TransferMode 2, without a log item.
inline std::string eightColumnDefinition(const std::string& dsn, const std::string& archive) {
    std::string text = "DSN=" + dsn + "\r\nUSER=\r\nPASSWORT=\r\nTABELLE=ADRESSEN\r\n";
    text += "TABVERKN=(NAME), (VORNAME)>(Angezeigter_Name)\r\n";
    for (std::size_t i = 0; i < kEightColumnCount; ++i) {
        text += std::string("TABVERKN=(") + kEightColumns[i] + ")>(" + kEightColumnFields[i] + ")\r\n";
    }
    return text + "SQL=\r\nTAS=" + archive + "\r\nPreferredType=0\r\nOPTION=2\r\nPROTOKOLL=0\r\n";
}

} // namespace korvex::bench
