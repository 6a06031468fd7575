/*
 * Checks the DBMS rule table kRuleRows and the functions built on it. identifyDbms matches a row's
 * identification text exactly against the DBMS name or the version, and otherwise falls back to
 * row 20, or to row 21 for DEDAZUD. Each row also carries flags for quoting, system tables, empty
 * table names and scan progress, and a column statement. findTableId searches a large catalogue
 * for a table's id.
 */
#include "source/DbmsRules.h"
#include "source/ColumnCatalogue.h"
#include "source/TableCatalogue.h"

#include <gtest/gtest.h>

using namespace korvex::source;

TEST(DbmsRules, EachIdentificationTextPicksItsRowByNameOrVersion) {
    // Rows without an identification text can only be reached by the fallback, so they are skipped
    // here.
    for (const RuleRow& row : kRuleRows) {
        if (row.identification.empty()) {
            continue;
        }
        // The same text must pick the row whether it arrives as the name or as the version.
        EXPECT_EQ(identifyDbms(row.identification, "1.0", "Kunden").number, row.number) << row.identification;
        EXPECT_EQ(identifyDbms("Some DBMS", row.identification, "Kunden").number, row.number) << row.identification;
    }
}

TEST(DbmsRules, ComparesExactlyAndFallsBackByDataSourceName) {
    struct Case {
        const char* name;
        const char* version;
        const char* dsn;
        int row;
    };
    // Row 20 is the fallback for any source name except DEDAZUD. That name reaches row 21 only
    // when spelled exactly and only when neither the name nor the version matches a row.
    const Case cases[] = {
        {"InterBase", "", "x", 6},
        {"INTERBASE", "", "x", 7},
        {"Interbase", "", "x", 20},         // letter case counts
        {"ACCESS ", "", "x", 20},           // whole text only
        {"SQLite", "3.39.3", "Kunden", 20}, // reachable here
        {"PostgreSQL", "15.0.18", "Kunden", 20},
        {"SQLite", "3.39.3", "DEDAZUD", 21},
        {"SQLite", "3.39.3", "dedazud", 20}, // the name is compared exactly too
        {"ACCESS", "", "DEDAZUD", 1},        // a known system wins over the name
        {"EXCEL", "04.00.0000", "x", 2},     // the first row in table order wins
        {"Other", "04.00.0000", "x", 18},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(identifyDbms(c.name, c.version, c.dsn).number, c.row) << c.name << " / " << c.version;
    }
}

TEST(DbmsRules, PerRowBehaviour) {
    for (const RuleRow& row : kRuleRows) {
        EXPECT_EQ(row.quotesTableNames, row.number == 11) << row.number;
        // Rows 3, 4, 9 and 21 list every table. The rest hide system tables and tables of unknown
        // type, while TABLE and VIEW always show.
        const bool listsAll = row.number == 3 || row.number == 4 || row.number == 9 || row.number == 21;
        EXPECT_EQ(showsTable(row, "SYSTEM TABLE"), listsAll) << row.number;
        EXPECT_EQ(showsTable(row, std::nullopt), listsAll) << row.number; // a null type is not "not system"
        EXPECT_TRUE(showsTable(row, "TABLE")) << row.number;
        EXPECT_TRUE(showsTable(row, "VIEW")) << row.number;
        EXPECT_EQ(row.passesEmptyTableName, row.number == 6) << row.number;
        EXPECT_EQ(row.showsTableScanProgress, row.number == 19) << row.number;
    }
}

TEST(DbmsRules, ColumnStatementPerRow) {
    for (const RuleRow& row : kRuleRows) {
        const std::string statement = columnStatement(row, "Kunden 2024 \"alt\"", {"`", IdentifierCase::Mixed});
        // Rows up to 10, plus 18 and 20, quote with the source's backtick and leave the inner
        // double quotes alone. Row 21 reads syscolumn by table id through a parameter. All other
        // rows use double quotes and double the inner ones.
        if (row.number <= 10 || row.number == 20 || row.number == 18) {
            EXPECT_EQ(statement, "select * from `Kunden 2024 \"alt\"`") << row.number;
        } else if (row.number == 21) {
            EXPECT_EQ(statement, "select * from syscolumn where table_id=?") << row.number;
        } else {
            EXPECT_EQ(statement, "select * from \"Kunden 2024 \"\"alt\"\"\"") << row.number;
        }
    }
}

TEST(DbmsRules, TableIdSearchCoversTheWholeCatalogueAndTheLastMatchWins) {
    TableCatalogue catalogue;
    // Five thousand rows before the two duplicates show that the search does not stop early. The
    // last duplicate's id wins, and the match respects letter case.
    for (int i = 0; i < 5000; ++i) {
        const std::string number = std::to_string(i);
        catalogue.rows.emplace_back("T" + number, number);
    }
    catalogue.rows.emplace_back("FK_Kunde", "9001");
    catalogue.rows.emplace_back("FK_Kunde", "9002");
    EXPECT_EQ(findTableId(catalogue, "FK_Kunde"), "9002");
    EXPECT_EQ(findTableId(catalogue, "T4999"), "4999");
    EXPECT_EQ(findTableId(catalogue, "fk_kunde"), std::nullopt);
}
