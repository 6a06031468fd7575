/*
 * Builds the SQL text and the definition for a synthetic address table in SQLite or PostgreSQL.
 * wordTables creates five small lookup tables keyed from 0 up; addressTable then creates the
 * address table and fills it with one insert-select that numbers the records 1 to `records` and
 * joins each number, by its remainder, to one row of every lookup table, computing the columns
 * from columnExpressions. The word tables must exist before that insert runs. kColumns sets the
 * shared order of the table's columns, the select list and the definition's links.
 */
#include "BenchAddresses.h"

#include "linking/LinkEntry.h"

#include <array>
#include <utility>

namespace korvex::bench {

namespace {

// Source column and the German label of the field it is linked to, in table order.
constexpr std::array<std::pair<const char*, const char*>, 24> kColumns = {{
    {"ANZEIGENAME", "Angezeigter_Name"},
    {"VORNAME", "Vorname"},
    {"ZWEITERNAME", "2.Vorname"},
    {"NACHNAME", "Nachname"},
    {"ANREDE", "Anrede"},
    {"TITEL", "Titel"},
    {"GEBDAT", "Geburtsdatum"},
    {"FIRMA", "Firma"},
    {"STRASSE", "Strasse"},
    {"PLZ", "PLZ"},
    {"ORT", "Ort"},
    {"LAND", "Land"},
    {"BUNDESLAND", "Bundesland"},
    {"HOMEPAGE", "Homepage"},
    {"TEL_GESCH", "Telefon_Geschäftlich"},
    {"TEL_PRIVAT", "Telefon_Privat"},
    {"TEL_MOBIL", "Telefon_Mobil"},
    {"EMAIL", "eMail"},
    {"EMAIL2", "2.eMail"},
    {"FAX", "Fax"},
    {"FAX2", "2.Fax"},
    {"VOICEBOX", "Voice-Box"},
    {"SMS", "SMS/Pager"},
    {"NOTIZ", "Zusatz"},
}};

// One expression per column of kColumns, over n.i (the record number) and the word tables.
std::vector<std::string> columnExpressions(Dialect dialect) {
    // SQLite adds days through a '+N days' modifier, PostgreSQL by adding an integer to a date;
    // record 25 gets 25 × 37 % 22000 = 925 days after the first of January 1940.
    const std::string birthday = dialect == Dialect::Sqlite ? "date('1940-01-01', '+' || (n.i * 37 % 22000) || ' days')"
                                                            : "date '1940-01-01' + (n.i * 37 % 22000)";
    // The display name ends in 100000 + n.i, which keeps it unique and gives its last digit the
    // parity of the record number, since 100000 is even: record 25 ends in - K100025. A case
    // without else is Null for the other records; the middle initial goes to every fifth record,
    // record 25 taking letter 25 % 18 + 1 = 8, H. A record divisible by both 7 and 23 gets Dr.,
    // because the first branch wins.
    return {
        "nn.v || ', ' || vn.v || ' - K' || (100000 + n.i)",
        "vn.v",
        "case when n.i % 5 = 0 then substr('ABCDEFGHJKLMNPRSTW', n.i % 18 + 1, 1) || '.' end",
        "nn.v",
        "vn.anrede",
        "case when n.i % 7 = 0 then 'Dr.' when n.i % 23 = 0 then 'Prof. Dr.' end",
        birthday,
        "fi.v",
        "st.v || ' ' || (1 + n.i % 140)",
        "o.plz",
        "o.ort",
        "'Deutschland'",
        "o.land",
        "'www.' || fi.domain",
        "'+49 ' || o.vorwahl || ' ' || (200000 + n.i * 13 % 800000)",
        "case when n.i % 3 <> 0 then '0' || o.vorwahl || ' ' || (300000 + n.i * 17 % 700000) end",
        "'+49 17' || (n.i % 10) || ' ' || (1000000 + n.i * 7 % 9000000)",
        "lower(substr(vn.ascii, 1, 1)) || '.' || nn.ascii || '@' || fi.domain",
        "case when n.i % 4 = 0 then 'privat.' || (100000 + n.i) || '@web.de' end",
        "'+49 ' || o.vorwahl || ' ' || (200000 + n.i * 13 % 800000) || '-99'",
        "case when n.i % 11 = 0 then '+49 ' || o.vorwahl || ' ' || (500000 + n.i % 1000) end",
        "case when n.i % 13 = 0 then '+49 ' || o.vorwahl || ' 55' || (n.i % 1000) end",
        "case when n.i % 2 = 0 then '+49 17' || (n.i % 10) || ' ' || (1000000 + n.i * 7 % 9000000) end",
        "'Kunde seit ' || (1995 + n.i % 29) || case when n.i % 9 = 0 then ', Rechnung per Post' else '' end",
    };
}

} // namespace

// The tables hold 20 first names, 23 last names, 17 streets, 13 places and 11 firms, keyed 0 to
// size less one, each size matching the modulus addressTable joins it by; the ascii columns are
// the umlaut-free spellings used for email addresses.
std::vector<std::string> wordTables() {
    return {
        "create table vornamen (i integer primary key, v text, ascii text, anrede text)",
        "insert into vornamen values (0, 'Anna', 'anna', 'Frau'), (1, 'Jürgen', 'juergen', 'Herr'), "
        "(2, 'Sabine', 'sabine', 'Frau'), (3, 'Klaus', 'klaus', 'Herr'), (4, 'Monika', 'monika', 'Frau'), "
        "(5, 'Stefan', 'stefan', 'Herr'), (6, 'Petra', 'petra', 'Frau'), (7, 'Thomas', 'thomas', 'Herr'), "
        "(8, 'Ursula', 'ursula', 'Frau'), (9, 'Michael', 'michael', 'Herr'), (10, 'Birgit', 'birgit', 'Frau'), "
        "(11, 'Andreas', 'andreas', 'Herr'), (12, 'Renate', 'renate', 'Frau'), (13, 'Jörg', 'joerg', 'Herr'), "
        "(14, 'Claudia', 'claudia', 'Frau'), (15, 'Matthias', 'matthias', 'Herr'), "
        "(16, 'Gabriele', 'gabriele', 'Frau'), (17, 'Björn', 'bjoern', 'Herr'), (18, 'Heike', 'heike', 'Frau'), "
        "(19, 'Günter', 'guenter', 'Herr')",
        "create table nachnamen (i integer primary key, v text, ascii text)",
        "insert into nachnamen values (0, 'Müller', 'mueller'), (1, 'Schmidt', 'schmidt'), "
        "(2, 'Schneider', 'schneider'), (3, 'Fischer', 'fischer'), (4, 'Weber', 'weber'), (5, 'Meyer', 'meyer'), "
        "(6, 'Wagner', 'wagner'), (7, 'Becker', 'becker'), (8, 'Schulz', 'schulz'), (9, 'Hoffmann', 'hoffmann'), "
        "(10, 'Schäfer', 'schaefer'), (11, 'Koch', 'koch'), (12, 'Bauer', 'bauer'), (13, 'Richter', 'richter'), "
        "(14, 'Klein', 'klein'), (15, 'Wolf', 'wolf'), (16, 'Schröder', 'schroeder'), (17, 'Neumann', 'neumann'), "
        "(18, 'Schwarz', 'schwarz'), (19, 'Zimmermann', 'zimmermann'), (20, 'Braun', 'braun'), "
        "(21, 'Krüger', 'krueger'), (22, 'Hofmann', 'hofmann')",
        "create table strassen (i integer primary key, v text)",
        "insert into strassen values (0, 'Hauptstraße'), (1, 'Bahnhofstraße'), (2, 'Gartenweg'), (3, 'Schulstraße'), "
        "(4, 'Lindenallee'), (5, 'Kirchplatz'), (6, 'Am Markt'), (7, 'Goethestraße'), (8, 'Schillerstraße'), "
        "(9, 'Bergstraße'), (10, 'Waldweg'), (11, 'Mühlenweg'), (12, 'Rosenstraße'), (13, 'Königsallee'), "
        "(14, 'Friedrichstraße'), (15, 'Industriestraße'), (16, 'Ringstraße')",
        "create table orte (i integer primary key, plz text, ort text, land text, vorwahl text)",
        "insert into orte values (0, '50667', 'Köln', 'Nordrhein-Westfalen', '221'), "
        "(1, '80331', 'München', 'Bayern', '89'), (2, '10115', 'Berlin', 'Berlin', '30'), "
        "(3, '20095', 'Hamburg', 'Hamburg', '40'), (4, '60311', 'Frankfurt am Main', 'Hessen', '69'), "
        "(5, '70173', 'Stuttgart', 'Baden-Württemberg', '711'), (6, '04109', 'Leipzig', 'Sachsen', '341'), "
        "(7, '01067', 'Dresden', 'Sachsen', '351'), (8, '30159', 'Hannover', 'Niedersachsen', '511'), "
        "(9, '28195', 'Bremen', 'Bremen', '421'), (10, '90402', 'Nürnberg', 'Bayern', '911'), "
        "(11, '40213', 'Düsseldorf', 'Nordrhein-Westfalen', '211'), "
        "(12, '24103', 'Kiel', 'Schleswig-Holstein', '431')",
        "create table firmen (i integer primary key, v text, domain text)",
        "insert into firmen values (0, 'Müller & Söhne GmbH', 'mueller-soehne.de'), "
        "(1, 'Brandt Logistik AG', 'brandt-logistik.de'), (2, 'Nordlicht Software GmbH', 'nordlicht.de'), "
        "(3, 'Bäckerei Schäfer KG', 'baeckerei-schaefer.de'), (4, 'Elektro Wagner e.K.', 'elektro-wagner.de'), "
        "(5, 'Rheinland Versicherung AG', 'rheinland-vers.de'), (6, 'Grünwald Immobilien GmbH', 'gruenwald.de'), "
        "(7, 'Hansa Maschinenbau GmbH & Co. KG', 'hansa-mb.de'), (8, 'Kaiser Steuerberatung', 'kaiser-stb.de'), "
        "(9, 'Sonnenschein Reisen GmbH', 'sonnenschein.de'), (10, 'Alpen Medizintechnik AG', 'alpen-med.de')",
    };
}

std::vector<std::string> addressTable(Dialect dialect, const std::string& table, int records) {
    std::string create = "create table " + table + " (";
    std::string select = "select ";
    const std::vector<std::string> expressions = columnExpressions(dialect);
    // c walks kColumns and the expressions together, so both lists must keep 24 entries in the
    // same order.
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        create += std::string(c > 0 ? ", " : "") + kColumns[c].first + (c == 6 ? " date" : " text");
        select += std::string(c > 0 ? ", " : "") + expressions[c];
    }
    const std::string count = std::to_string(records);
    // SQLite generates the numbers with a recursive query placed ahead of the select; PostgreSQL
    // needs no prefix and takes them from generate_series, named n(i) so the expressions read n.i
    // in both.
    const std::string numbers =
        dialect == Dialect::Sqlite
            ? "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + count + ") "
            : "";
    const std::string from = dialect == Dialect::Sqlite ? " from n" : " from generate_series(1, " + count + ") n(i)";
    // Each join takes the record number modulo its table's size, so every record meets exactly one
    // row of each table and none drops out of the inner joins: record 25 takes first name 5, last
    // name 2, street 8, place 12 and firm 3.
    return {
        create + ")",
        "insert into " + table + " " + numbers + select + from +
            " join vornamen vn on vn.i = n.i % 20 join nachnamen nn on nn.i = n.i % 23"
            " join strassen st on st.i = n.i % 17 join orte o on o.i = n.i % 13 join firmen fi on fi.i = n.i % 11"
            " order by n.i",
    };
}

// Tests the last character of the display name, the last digit of 100000 + n.i, so only
// even-numbered records match; substr and length exist in both dialects.
std::string evenDisplayNames(const std::string& table) {
    return "select ANZEIGENAME from " + table +
           " where substr(ANZEIGENAME, length(ANZEIGENAME), 1) in "
           "('0', '2', '4', '6', '8')";
}

definition::Definition addressDefinition(const std::string& dsn, const std::string& table, const std::string& archive,
                                         definition::TransferMode mode) {
    definition::Definition definition;
    definition.dsn = dsn;
    definition.table = table;
    definition.archive = archive;
    definition.transferMode = mode;
    // One link per column, in kColumns order, tying the source column to its label.
    for (const auto& [column, label] : kColumns) {
        definition.links.push_back(linking::makeLinkEntry(column, label));
    }
    return definition;
}

} // namespace korvex::bench
